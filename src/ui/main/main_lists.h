#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/label.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/main_loop.h"
#include "document/document.h"
#include "document/editing.h"
#include "ui/main/alt_list.h"
#include "ui/main/fav_list.h"
#include "ui/main/list_context.h"
#include "ui/main/services_list.h"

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
    };

    MainLists(ListContext& context, const Glib::RefPtr<Gtk::Builder>& builder, Frame frame);

    // Loads the folder or archive `path` (default: the profile's data folder); `done` runs after
    // a successful load.
    void open_data(const std::optional<std::string>& path = std::nullopt,
                   std::function<void()> done = nullptr);
    // Replaces the lists with the empty ones of the profile's receiver kind.
    void new_configuration();
    bool loading() const { return loading_; }

    const document::Document* document() const { return document_.get(); }
    void clear();
    void redraw();

    // Shows the bouquet of a row of the bouquets tree in the fav list (a group row shows none).
    void activate_bouquet(const Gtk::TreeModel::Path& path);
    // Selects and shows the bouquet of this name, when there is one; true when it did.
    bool show_bouquet_named(const std::string& name);

    // Shows the alternatives of the fav row's entry when it is an alternatives entry.
    void activate_entry(const Gtk::TreeModel::Path& path);

    // Editing by keys (main_lists_keys.cpp).
    bool on_services_key_press(GdkEventKey* event);
    bool on_services_key_release(GdkEventKey* event);
    bool on_fav_key_press(GdkEventKey* event);
    bool on_bouquets_key_release(GdkEventKey* event);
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

    ServicesList& services() { return services_; }
    AltList& alternatives() { return alternatives_; }
    FavList& fav() { return fav_; }
    Gtk::TreeView& bouquets_view() { return bouquets_view_; }
    Glib::RefPtr<Gtk::TreeStore> bouquets_model() const { return bouquets_; }
    static const BouquetsColumns& bouquets_columns();

private:
    void set_document(std::shared_ptr<document::Document> document);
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
    std::shared_ptr<document::Document> document_;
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
    // The fav column the shown bouquet was last sorted by, and in which direction.
    Gtk::TreeViewColumn* fav_sort_column_ = nullptr;
    bool fav_sort_descending_ = false;
    bool loading_ = false;
    Lifeline lifeline_;
};

}  // namespace brenvik::ui
