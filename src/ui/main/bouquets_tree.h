#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/label.h>
#include <gtkmm/treestore.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/drop.h"
#include "document/editing.h"
#include "ui/main/fav_controller.h"
#include "ui/main/list_controller.h"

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

// The bouquets tree: the groups of the document (tv, radio...) with their bouquets, in the store
// of the UI file (a few rows). A bouquet activated is shown in the fav list. Its commands (new,
// rename, copy, cut, paste, remove), the moves of its rows by keys and by drops, its menu, and
// the import of a bouquet file dropped on it.
class BouquetsTree : public ListController {
public:
    // `bouquet_shown` gets the name of the bouquet shown, empty for none.
    BouquetsTree(ListShared& shared, const Glib::RefPtr<Gtk::Builder>& builder, FavController& fav,
                 std::function<void(const std::string&)> bouquet_shown);

    static const BouquetsColumns& columns();
    Glib::RefPtr<Gtk::TreeStore> model() const { return store_; }

    // Fills the tree from the document, every group expanded.
    void fill();
    void clear();
    void changed(const document::Change& change);
    void update_count();

    // Shows the bouquet of a row in the fav list (a group row shows none).
    void activate(const Gtk::TreeModel::Path& path);
    // Selects and shows the bouquet of this name, when there is one; true when it did.
    bool show_bouquet_named(const std::string& name);

    // The commands; each acts on the selected rows, a refused edit shown as an error.
    void new_bouquet();
    void rename_bouquet();
    void copy_selected(bool cut);
    void paste();
    void delete_selected();
    bool has_copies() const { return !copies_.empty(); }
    void move_selected(document::Move move, const std::vector<Gtk::TreeModel::Path>& rows);
    // Selects `count` rows from `first` of a group's bouquets (of the groups without one).
    void select_rows(std::optional<size_t> group, size_t first, size_t count);

    // Drops: rows of the tree moved to the row under the pointer, and a bouquet file imported
    // into the group of the row under the pointer (of the selected row without one). Whether
    // they did something.
    bool drop_rows(const document::DragSelection& selection, const std::optional<Gtk::TreeModel::Path>& row);
    bool import_bouquet_file(const std::string& path, const std::optional<Gtk::TreeModel::Path>& row);

private:
    // The keys that are not commands: moves of the selected rows, Left and Right ending the
    // selection.
    bool on_key_press(GdkEventKey* event);
    // The keys of the selected bouquet rows (not groups, not sub-bouquets).
    std::vector<std::string> selected_keys() const;
    // Asks for the name of a new bouquet at `position` of `group`, again while the name is taken.
    void ask_bouquet_name(size_t group, size_t position, const std::string& proposal);

    FavController& fav_;
    std::function<void(const std::string&)> bouquet_shown_;
    Glib::RefPtr<Gtk::TreeStore> store_;
    Gtk::Label& count_label_;
    // Bouquets copied or cut, waiting to be pasted into the tree.
    std::vector<document::DocBouquet> copies_;
    Lifeline lifeline_;
};

}  // namespace brenvik::ui
