#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/builder.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menu.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/main_loop.h"
#include "document/document.h"
#include "document/drop.h"
#include "document/editing.h"
#include "document/service_filter.h"
#include "ui/main/alt_list.h"
#include "ui/main/fav_list.h"
#include "ui/main/list_context.h"
#include "ui/main/menu_rules.h"
#include "ui/main/search_provider.h"
#include "ui/main/services_list.h"
#include "ui/service_details/service_details_dialog.h"

namespace brenvik::ui {

// The typed columns of the bouquets tree (the bouquets columns of Column, in order).
class BouquetsColumns : public Gtk::TreeModelColumnRecord {
public:
    BouquetsColumns() {
        add(name);
        add(locked);
        add(hidden);
        add(type);
    }
    Gtk::TreeModelColumn<Glib::ustring> name;
    Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> locked;
    Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> hidden;
    Gtk::TreeModelColumn<Glib::ustring> type;
};

// The main window's lists over the loaded document: the services list, the bouquets tree and
// the fav list, and the loading of a folder or an archive into them. Loading reads on a worker;
// the window keeps painting, and the lists change only on the main loop.
class MainLists {
public:
    // What the frame does around a load: before it starts (lock the profile selector, show the
    // wait dialog) and after it ends, whatever happened (unlock, hide, tell the listeners).
    struct Frame {
        std::function<void()> load_started;
        std::function<void()> load_finished;
        // Lists were filled: the data area shows instead of the information panel.
        std::function<void()> data_shown;
        // The name of the bouquet shown changed (empty for none).
        std::function<void(const std::string&)> bouquet_shown;
        // Around a save (the save button is off meanwhile).
        std::function<void()> save_started;
        std::function<void()> save_finished;
        // A folder or archive dropped to be opened instead of the lists shown (after the
        // question about unsaved changes); opened at once without it.
        std::function<void(const std::string&)> open_dropped;
    };

    // What a load works out for the lists on its worker, so that showing a big set leaves the
    // main loop free: the filter's positions, and the filter texts while the bar is open.
    struct Prepared {
        std::optional<std::vector<std::string>> positions;
        std::optional<document::FilterTexts> filter_texts;
    };

    MainLists(ListContext& context, const Glib::RefPtr<Gtk::Builder>& builder, Frame frame);

    // Loads the folder or archive `path` (default: the profile's data folder); `done` runs after
    // a successful load.
    void open_data(const std::optional<std::string>& path = std::nullopt,
                   std::function<void()> done = nullptr);
    // Replaces the lists with the empty ones of the profile's receiver kind.
    void new_configuration();
    bool loading() const { return loading_; }

    // Saving (main_lists_save.cpp). Writes the lists into `folder`, by default the profile's
    // folder (packing its files into a backup first when the settings say so); `done` gets
    // whether the files were written. A failure is shown and leaves the folder as it was.
    void save(const std::optional<std::string>& folder = std::nullopt,
              std::function<void(bool)> done = nullptr);
    bool saving() const { return saving_; }
    // Whether a save would write something else than what was last loaded or saved.
    bool has_unsaved_changes() const;

    const document::Document* document() const { return document_.get(); }
    void clear();
    void redraw();

    // Shows the bouquet of a row of the bouquets tree in the fav list (a group row shows none).
    void activate_bouquet(const Gtk::TreeModel::Path& path);
    // Selects and shows the bouquet of this name, when there is one; true when it did.
    bool show_bouquet_named(const std::string& name);

    // Shows the alternatives of the fav row's entry when it is an alternatives entry.
    void activate_entry(const Gtk::TreeModel::Path& path);

    // The keys that are not commands (main_lists_keys.cpp): moves of the selected rows, Left and
    // Right ending a list's selection. Commands and their keys are in main_lists_commands.cpp.
    bool on_services_key_press(GdkEventKey* event);
    bool on_fav_key_press(GdkEventKey* event);
    bool on_bouquets_key_press(GdkEventKey* event);
    // Turns on the search bar of the services or fav list.
    void start_search(ListRole list);

    // The commands of the lists' keys and popup menus. Each acts on the selection of its list;
    // a refused edit is shown as an error and changes nothing.
    // Selected services as entries waiting to be pasted into a bouquet.
    void copy_selected_services_as_entries();
    void copy_selected_entries(bool cut);
    void paste_entries();
    void new_bouquet();
    // Sorts the shown bouquet by a fav column, after asking; a second click reverses the order.
    void sort_bouquet(Gtk::TreeViewColumn& column, document::SortBy by);
    void rename_bouquet();
    // The selected services, in the order shown.
    std::vector<RowsModel::Item> selected_items(Gtk::TreeView& view, RowsModel& model) const;
    void delete_selected_services();
    void delete_selected_entries();
    void copy_selected_services(bool to_end);
    void move_selected_entries(document::Move move, const std::vector<RowsModel::Item>& items);
    // Shows the entries again after an edit, the given entries selected.
    void select_entries(const std::vector<size_t>& positions);
    // Enigma2: a marker (its text asked for) or a space before the first selected entry.
    void insert_marker();
    void insert_space();
    // The name of the selected service or entry, asked for.
    void rename_selected(ListRole list);
    // Enigma2: the selected entry's own name in the shown bouquet, and back to the service's.
    void rename_for_bouquet();
    void set_default_name();
    void delete_selected_bouquets();
    // The editor of the focused list's selected row (main_lists_details.cpp): the service details
    // dialog for a service or the service of a fav entry, a rename for a marker, a space or a
    // bouquet. A fav entry's service is selected in the services list first.
    void edit_focused();
    void edit_selected(ListRole list);
    // The service details dialog for a new service.
    void add_service();
    void copy_selected_bouquets(bool cut);
    void paste_bouquets();
    void move_selected_bouquets(document::Move move, const std::vector<Gtk::TreeModel::Path>& rows);
    // Selects `count` rows from `first` of a group's bouquets (of the groups without one).
    void select_bouquet_rows(std::optional<size_t> group, size_t first, size_t count);

    // The text naming the selected rows of a list, for copying and dragging: their row paths
    // joined by ",", "::::" and the list's name ("3,7::::services_list_store"); empty when none.
    std::string get_selection(ListRole list) const;
    // Inserts the rows a selection text names into the shown bouquet: services after the fav
    // row `drop_row` (at the top without one), entries of the bouquet moved before it (to the
    // end without one). Returns the entry positions the rows have now.
    std::vector<size_t> receive_selection(std::optional<size_t> drop_row, const std::string& text);

    // Drag and drop (main_lists_drag.cpp). A drop on a list as the toolkit hands it over, decoded:
    // the text (empty for none), the URIs and the row under the pointer. Rows of the lists move or
    // are copied, a dropped folder is opened or combined with the lists (after asking), a bouquet
    // file imported, a picon assigned; anything else is ignored. Whether it did something.
    bool receive_drop(document::DropTarget target, const std::string& text,
                      const std::vector<std::string>& uris, const std::optional<Gtk::TreeModel::Path>& row);
    // Imports the bouquets of a folder or archive and the services they need into the lists.
    void import_data(const std::string& path);
    // Picon files written by drops, for the picon manager.
    const std::vector<std::string>& picons_buffer() const { return picons_buffer_; }

    // Menus (main_lists_menus.cpp): sets the enabled state of every list command, and the
    // sensitivity of the tool buttons for a list that takes the focus or is edited.
    void update_sensitivity(ListRole list);
    Gtk::Menu& popup_menu(ListRole list);

    // The services filter (main_lists_filter.cpp). The bar's button opens and closes it (each
    // time with every toggle on and no text); a change of its text, toggles or free-only switch
    // re-filters once the typing stopped for a moment.
    void on_services_filter_toggled();
    void on_filter_changed();
    void on_filter_type_toggled(const std::string& path);
    void on_filter_satellite_toggled(const std::string& path);
    // Re-filters now, without waiting (what the delay calls).
    void refilter();

    SearchProvider& services_search() { return *services_search_; }
    SearchProvider& fav_search() { return *fav_search_; }
    ServicesList& services() { return services_; }
    AltList& alternatives() { return alternatives_; }
    FavList& fav() { return fav_; }
    Gtk::TreeView& bouquets_view() { return bouquets_view_; }
    Glib::RefPtr<Gtk::TreeStore> bouquets_model() const { return bouquets_; }
    static const BouquetsColumns& bouquets_columns();

private:
    void init_menus(const Glib::RefPtr<Gtk::Builder>& builder);
    // The list commands' actions, on their views, and their popup items bound to them.
    void init_commands(const Glib::RefPtr<Gtk::Builder>& builder);
    // Enables each list command as its list's state allows.
    void update_commands();
    MenuState menu_state(ListRole list) const;
    // Asks for the name of a new bouquet at `position` of `group`, again while the name is taken.
    void ask_bouquet_name(size_t group, size_t position, const std::string& proposal);
    void open_service_details(document::RecordId id, Action action);
    // Selects and shows a service's row when the filter shows it.
    void select_service(document::RecordId id);
    void init_drag_and_drop(Gtk::Widget& info_panel);
    // The text a drag of the view's selected rows carries.
    std::string drag_text(Gtk::TreeView& view) const;
    void on_drag_data_received(Gtk::Widget& widget, document::DropTarget target,
                               const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                               const Gtk::SelectionData& data, guint time);
    void open_dropped(const std::string& path);
    bool drop_bouquet_rows(const document::DragSelection& selection,
                           const std::optional<Gtk::TreeModel::Path>& row);
    bool import_bouquet_file(const std::string& path, const std::optional<Gtk::TreeModel::Path>& row);
    bool assign_dropped_picon(ListRole list, const std::string& image, const std::string& folder);
    void init_filter(const Glib::RefPtr<Gtk::Builder>& builder);
    // Every toggle on, no text, free-only off; the positions those of the document (`positions`
    // when they were worked out already).
    void filter_set_default(const std::vector<std::string>* positions = nullptr);
    // The filter the bar asks for; none while it is closed.
    std::optional<document::ServiceFilter> filter_from_bar() const;
    void fill_toggles(Gtk::ListStore& store, const document::ToggleList& toggles);
    bool on_view_button_press(ListRole list, GdkEventButton* event);
    void show_popup(ListRole list, const GdkEvent* event);
    void clear_other_selections(ListRole list);
    Gtk::TreeView& view_of(ListRole list);
    // The selected fav rows as entry positions, in bouquet order.
    std::vector<size_t> selected_entries() const;
    // The shown bouquet, for an edit of its entries; reported and empty when none is shown.
    std::string checked_bouquet() const;
    // The entry of a single selected fav row; reported when not exactly one is selected.
    std::optional<size_t> single_selected_entry(bool report_none) const;
    // The same within the shown bouquet, reported when none is shown.
    struct ChosenEntry {
        std::string key;
        size_t position = 0;
        const document::DocBouquet* bouquet = nullptr;
    };
    std::optional<ChosenEntry> single_entry_of_shown_bouquet() const;
    void set_document(std::shared_ptr<document::Document> document, Prepared prepared = {});
    // Questions never wait in a main loop of their own: a background load may replace the
    // document, or an edit change it, while one is open. An answer acts only when the lists still
    // hold the document in the state it was asked about (a revision names one state of one
    // document), so ids, keys and positions taken before the question still mean the same rows.
    // Asks for a text starting with `text`; `entered` gets what was entered on OK.
    void ask_text(const std::string& text, std::function<void(const std::string&)> entered);
    // Asks the question `text`; `confirmed` runs on OK.
    void confirm(const std::string& text, std::function<void()> confirmed);
    // Wraps an answer so that it runs only while the document is as it is now.
    template <class F>
    auto while_unchanged(F answer) {
        return lifeline_.bind([this, revision = document_ ? document_->revision() : 0,
                               answer = std::move(answer)](auto&&... args) {
            if (document_ && document_->revision() == revision) {
                answer(std::forward<decltype(args)>(args)...);
            }
        });
    }
    // An error message, shown without waiting.
    void show_error_dialog(const std::string& message) const;
    void on_document_changed(const document::Change& change);
    // Runs an edit of the document; a refused edit is shown as an error.
    void edit(const std::function<void(document::Document&)>& change);
    // The record of the row under the pointer, for the tooltips; null for none.
    const Service* record_at(Gtk::TreeView& view, RowsModel& model, int x, int y, bool keyboard,
                             Gtk::TreeModel::Path& path) const;
    bool on_query_tooltip(Gtk::TreeView& view, RowsModel& model, int x, int y, bool keyboard,
                          const Glib::RefPtr<Gtk::Tooltip>& tooltip, bool detailed);
    void fill_bouquets();
    void update_counts();
    void update_fav_count();
    void show_load_error(const std::exception_ptr& error);
    void finish_load();

    ListContext& context_;
    Frame frame_;
    struct FilterBar {
        Gtk::ToggleButton* button = nullptr;
        Gtk::Widget* box = nullptr;
        Gtk::Entry* entry = nullptr;
        Gtk::ToggleButton* only_free = nullptr;
        Glib::RefPtr<Gtk::ListStore> types_store;
        Glib::RefPtr<Gtk::ListStore> positions_store;
        document::ToggleList types;
        document::ToggleList positions;
        std::unique_ptr<DelayedCall<>> delay;
        bool resetting = false;
    } filter_;
    std::unique_ptr<SearchProvider> services_search_;
    std::unique_ptr<SearchProvider> fav_search_;
    std::shared_ptr<document::Document> document_;
    // The profile that was current when the document was read or made.
    std::string document_profile_;
    ServicesList services_;
    FavList fav_;
    AltList alternatives_;
    Gtk::TreeView& bouquets_view_;
    Glib::RefPtr<Gtk::TreeStore> bouquets_;
    Gtk::Label& bq_name_label_;
    Gtk::Label& tv_count_label_;
    Gtk::Label& radio_count_label_;
    Gtk::Label& data_count_label_;
    Gtk::Label& bouquets_count_label_;
    Gtk::Label& fav_count_label_;
    // Entries copied or cut, waiting to be pasted into a bouquet.
    std::vector<document::EntryCopy> rows_buffer_;
    // Bouquets copied or cut, waiting to be pasted into the tree.
    std::vector<document::DocBouquet> bouquets_buffer_;
    // Tool buttons and boxes whose sensitivity follows the focused list, by id.
    std::map<std::string, Gtk::Widget*, std::less<>> items_;
    // The action groups of the services list, the fav list and the bouquets tree, by ListRole.
    std::array<Glib::RefPtr<Gio::SimpleActionGroup>, 3> command_groups_;
    Gtk::Menu* services_menu_ = nullptr;
    Gtk::Menu* fav_menu_ = nullptr;
    Gtk::Menu* bouquets_menu_ = nullptr;
    // The fav column the shown bouquet was last sorted by, and in which direction.
    Gtk::TreeViewColumn* fav_sort_column_ = nullptr;
    bool fav_sort_descending_ = false;
    bool loading_ = false;
    bool saving_ = false;
    // False from a press on a selected row to its release or the drag's end: the selection
    // stays as it is for the drag.
    bool select_enabled_ = true;
    std::vector<std::string> picons_buffer_;
    // The list that last had the focus: the one the edit command acts on.
    ListRole focused_list_ = ListRole::SERVICES;
    std::unique_ptr<ServiceDetailsDialog> details_dialog_;
    Lifeline lifeline_;
};

}  // namespace brenvik::ui
