#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/menu.h>
#include <gtkmm/treeview.h>

#include <any>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/main_loop.h"
#include "document/document.h"
#include "document/drop.h"
#include "ui/main/alt_list.h"
#include "ui/main/bouquets_tree.h"
#include "ui/main/fav_controller.h"
#include "ui/main/list_context.h"
#include "ui/main/list_controller.h"
#include "ui/main/list_drag.h"
#include "ui/main/list_questions.h"
#include "ui/main/lists_storage.h"
#include "ui/main/menu_rules.h"
#include "ui/main/services_controller.h"

namespace brenvik::ui {

// The main window's lists over the loaded document: the services list, the fav list, the
// bouquets tree and the alternatives, each a controller of its own, and their loading and saving
// (`ListsStorage`). What spans the lists stays here: the selection texts and the rows they carry
// from one list into another (copies, drags and drops), the list that has the focus, the enabled
// state of the list commands and of the tool buttons that follow the focused list.
class MainLists {
public:
    // What the frame does around a load and a save (`storage`), when the bouquet shown changes
    // and when a folder is dropped.
    struct Frame {
        ListsStorage::Frame storage;
        // The name of the bouquet shown changed (empty for none).
        std::function<void(const std::string&)> bouquet_shown;
        // A folder or archive dropped to be opened instead of the lists shown (after the
        // question about unsaved changes); opened at once without it.
        std::function<void(const std::string&)> open_dropped;
    };

    MainLists(ListContext& context, const Glib::RefPtr<Gtk::Builder>& builder, Frame frame);
    MainLists(const MainLists&) = delete;
    MainLists& operator=(const MainLists&) = delete;

    // Undo and redo of the edits of the lists: see ListsStorage. `changed` is told whenever
    // whether there is something to undo or redo may have changed.
    void undo() { storage_.undo(); }
    void redo() { storage_.redo(); }
    bool can_undo() const { return storage_.can_undo(); }
    bool can_redo() const { return storage_.can_redo(); }
    void set_history_changed(std::function<void()> changed) { history_changed_ = std::move(changed); }
    void apply_undo_limit() { storage_.apply_undo_limit(); }

    // Loading and saving: see ListsStorage.
    void open_data(const std::optional<std::string>& path = std::nullopt,
                   std::function<void()> done = nullptr) {
        storage_.open_data(path, std::move(done));
    }
    void new_configuration() { storage_.new_configuration(); }
    bool loading() const { return storage_.loading(); }
    void save(const std::optional<std::string>& folder = std::nullopt,
              std::function<void(bool)> done = nullptr) {
        storage_.save(folder, std::move(done));
    }
    bool saving() const { return storage_.saving(); }
    bool has_unsaved_changes() const { return storage_.has_unsaved_changes(); }
    const document::Document* document() const { return storage_.document(); }
    // Empties the lists and drops the document.
    void clear() { storage_.clear(); }
    void redraw();

    // Selects and shows the bouquet of this name, when there is one; true when it did.
    bool show_bouquet_named(const std::string& name) { return bouquets_.show_bouquet_named(name); }
    // The editor of the focused list's selected row: the service details dialog for a service or
    // the service of a fav entry, a rename for a marker, a space or a bouquet.
    void edit_focused();
    // The parental lock (`Flag::LOCK`) or the hidden flag (`Flag::HIDE`) of the selection of the
    // focused list switched: Enigma2 services and entries, the selected bouquet in Neutrino lists.
    void toggle_focused(Flag flag);

    // Bouquets of the services the services list shows, by position, package or type: for the
    // selected service's value, or for each value.
    void create_bouquets(BqGenType type);

    // ---- Picons (list_picons.cpp) ----
    // Loads the profile's picon folder for the lists anew, off the main loop.
    void update_picons();
    // The picons the lists draw: which are held.
    const PiconCache& picons() const { return context_.picons; }
    // Whether the picons of the lists shown are still to come: the folder's refresh is waiting
    // for the lists' first frame or under way.
    bool picons_loading() const { return picons_pending_ || context_.picons.refreshing(); }
    // A png chosen in a file chooser copied in as the picon of the selected services or entries.
    void assign_picon(ListRole list);
    // The picons of the selected services or entries moved into the backup's "picons" folder.
    void remove_picons(ListRole list);
    // The selected service's picon name without ".png", on the clipboard.
    void copy_picon_reference(ListRole list);
    // After a question, the picons no service or stream names moved into the backup folder;
    // refused while no list is loaded.
    void remove_unused_picons();

    // The selected services into the shown bouquet: at the top, or after its last entry.
    void copy_services_to_fav(bool to_end);
    // The selected services as entries waiting to be pasted into a bouquet.
    void copy_services_as_entries();

    // The text naming the selected rows of a list, for copying and dragging: their row paths
    // joined by ",", "::::" and the list's name ("3,7::::services_list_store"); empty when none.
    std::string get_selection(ListRole list) { return controller(list).selection_text(); }
    // Inserts the rows a selection text names into the shown bouquet: services after the fav
    // row `drop_row` (at the top without one), entries of the bouquet moved before it (to the
    // end without one). Returns the entry positions the rows have now.
    std::vector<size_t> receive_selection(std::optional<size_t> drop_row, const std::string& text);

    // A drop on a list, decoded (ListDrag): rows of the lists move or are copied, a dropped
    // folder is opened or combined with the lists (after asking), a bouquet file imported, a
    // picon assigned; anything else is ignored. Whether it did something.
    bool receive_drop(document::DropTarget target, const std::string& text,
                      const std::vector<std::string>& uris, const std::optional<Gtk::TreeModel::Path>& row);
    // Picon files written by drops, for the picon manager.
    const std::vector<std::string>& picons_buffer() const { return picons_buffer_; }

    // Sets the enabled state of every list command, and the sensitivity of the tool buttons for a
    // list that takes the focus or is edited.
    void update_sensitivity(ListRole list);
    Gtk::Menu& popup_menu(ListRole list) { return controller(list).popup_menu(); }

    ServicesController& services() { return services_; }
    FavController& fav() { return fav_; }
    BouquetsTree& bouquets() { return bouquets_; }
    AltList& alternatives() { return alternatives_; }
    ListController& controller(ListRole list);

private:
    // The list commands' actions, in their lists' groups, and their popup items bound to them.
    void init_commands(const Glib::RefPtr<Gtk::Builder>& builder);
    // Enables each list command as its list's state allows.
    void update_commands();
    MenuState menu_state(ListRole list);
    // What the lists do when the document goes, comes or changes.
    void clear_lists();
    void show_document(ListsStorage::Prepared prepared);
    void on_document_changed(const document::Change& change);
    void update_counts();
    void clear_other_selections(ListRole list);
    void open_dropped(const std::string& path);
    // Services or fav rows dropped on the alternatives shown are appended to them.
    bool add_alternatives(const document::DragSelection& selection);
    bool assign_dropped_picon(ListRole list, const std::string& image, const std::string& folder);

    // What the lists show around an edit: the bouquet shown (its uid), each list's selected rows
    // and scroll place, the focused list. Plain values: a document is freed on a worker, with
    // the states its history keeps.
    struct ListView {
        std::vector<std::vector<int>> selected;
        double scroll = 0.0;
    };
    struct ViewState {
        uint64_t bouquet = 0;
        std::array<ListView, 4> lists;
        ListRole focused = ListRole::SERVICES;
    };
    ViewState view_state();
    void show_view_state(const ViewState& state);

    ListContext& context_;
    std::function<void()> history_changed_;
    std::function<void(const std::string&)> open_dropped_;
    ListQuestions questions_;
    ListsStorage storage_;
    ListDrag drag_;
    ListShared shared_;
    AltList alternatives_;
    ServicesController services_;
    FavController fav_;
    BouquetsTree bouquets_;
    // Tool buttons and boxes whose sensitivity follows the focused list, by id.
    std::map<std::string, Gtk::Widget*, std::less<>> items_;
    std::vector<std::string> picons_buffer_;
    // The list that last had the focus: the one the edit command acts on.
    // The list that holds the window's focus, also while the window itself is not focused (a
    // command may come over D-Bus); else the one that had it last.
    ListRole focused_list();
    // The picon names of the selected rows of the services or the fav list, empty ones left out.
    std::vector<std::string> selected_picon_ids(ListRole list);
    void forget_picons(const std::vector<std::string>& ids);
    std::string picon_backup_folder() const;

    ListRole focused_list_ = ListRole::SERVICES;
    bool picons_pending_ = false;
    Lifeline lifeline_;
};

}  // namespace brenvik::ui
