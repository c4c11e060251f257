#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/label.h>
#include <gtkmm/treeviewcolumn.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/editing.h"
#include "ui/main/alt_list.h"
#include "ui/main/fav_list.h"
#include "ui/main/list_controller.h"
#include "ui/main/search_provider.h"
#include "ui/main/services_controller.h"

namespace brenvik::ui {

// The fav list as a controller: the entries of the bouquet shown (`FavList`) under its name, the
// entries copied or cut waiting to be pasted, its commands (copy, cut, paste, remove, rename,
// markers and spaces, the names of entries of their own, the editor of an entry), the sort by a
// header, its keys (moves of the selected entries), search, tooltips, menu and drag handling,
// and the alternatives of the entry activated.
class FavController : public ListController {
public:
    // An entry's service is edited in the services list's details dialog.
    FavController(ListShared& shared, const Glib::RefPtr<Gtk::Builder>& builder, ServicesController& services,
                  AltList& alternatives);

    FavList& list() { return list_; }
    RowsModel& model() { return list_.model(); }
    const std::string& bouquet_key() const { return list_.bouquet_key(); }
    SearchProvider& search() { return *search_; }

    // Shows the entries of the bouquet of `key` under the title `name`; without a key (a group
    // chosen) the rows stay and the title goes. The sort marks and the alternatives go.
    void show_bouquet(const std::optional<std::string>& key, const std::string& name);
    void clear();
    // Shows the bouquet again after an edit that names it, or none when it went.
    void changed(const document::Change& change);
    void redraw() { list_.redraw(); }
    void update_count();

    // Entries copied or cut, or services copied as entries, waiting to be pasted into a bouquet.
    void add_copies(const std::vector<document::EntryCopy>& copies);
    bool has_copies() const { return !copies_.empty(); }
    // The shown bouquet, for an edit of its entries; reported and empty when none is shown.
    std::string checked_bouquet() const;
    // Shows the entries again after an edit, the given entries selected.
    void select_entries(const std::vector<size_t>& positions);

    // The commands; each acts on the selected entries of the bouquet shown, a refused edit shown
    // as an error.
    void copy_selected(bool cut);
    void paste();
    void delete_selected();
    // Enigma2: a marker (its text asked for) or a space before the first selected entry.
    void insert_marker();
    void insert_space();
    // The name of the selected entry, asked for.
    void rename_selected();
    // Enigma2: the selected entry's own name in the shown bouquet, and back to the service's.
    void rename_for_bouquet();
    void set_default_name();
    // The editor of the selected entry: the service details dialog for its service (selected in
    // the services list first), a rename for a marker or a space.
    void edit_selected();
    // Colours the entries whose name another entry of the bouquet shows too.
    void mark_duplicates();
    // Selects the selected entry's service in the services list and scrolls to it, when the
    // filter shows it.
    void locate_in_services();
    // Enigma2: the selected service entry made an alternatives entry, shown in the panel.
    void add_alternatives();
    void start_search();
    // Sorts the shown bouquet by a column, after asking; a second click reverses the order.
    void sort_bouquet(Gtk::TreeViewColumn& column, document::SortBy by);
    void move_selected(document::Move move, const std::vector<RowsModel::Item>& items);

    std::vector<RowsModel::Item> selected_items() { return ui::selected_items(view(), model()); }
    // The picon names of the services of the selected entries.
    std::vector<std::string> selected_picon_ids();

private:
    // The keys that are not commands: moves of the selected entries, Left and Right ending the
    // selection; F is not typed into the view's own search.
    bool on_key_press(GdkEventKey* event);
    // Shows the alternatives of the entry when it is an alternatives entry, else hides them.
    void activate_entry(const Gtk::TreeModel::Path& path);
    void show_alternatives(size_t position);
    // The service of an entry of the bouquet shown; null for none.
    const Service* service_of(RowsModel::Item item) const;
    // The selected rows as entry positions, in bouquet order.
    std::vector<size_t> selected_entries();
    // The entry of a single selected row; reported when not exactly one is selected.
    std::optional<size_t> single_selected_entry(bool report_none);
    // The same within the shown bouquet, reported when none is shown.
    struct ChosenEntry {
        std::string key;
        size_t position = 0;
        const document::DocBouquet* bouquet = nullptr;
    };
    std::optional<ChosenEntry> single_entry_of_shown_bouquet();

    ServicesController& services_;
    AltList& alternatives_;
    FavList list_;
    std::unique_ptr<SearchProvider> search_;
    Gtk::Label& name_label_;
    Gtk::Label& count_label_;
    std::vector<document::EntryCopy> copies_;
    // The column the shown bouquet was last sorted by, and in which direction.
    Gtk::TreeViewColumn* sort_column_ = nullptr;
    bool sort_descending_ = false;
    Lifeline lifeline_;
};

}  // namespace brenvik::ui
