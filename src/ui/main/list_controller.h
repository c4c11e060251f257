#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/menu.h>
#include <gtkmm/tooltip.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <string>
#include <vector>

#include "document/document.h"
#include "ui/enums.h"
#include "ui/list/rows_model.h"
#include "ui/main/list_context.h"
#include "ui/main/list_drag.h"
#include "ui/main/list_questions.h"
#include "ui/main/lists_storage.h"
#include "ui/main/menu_rules.h"

namespace brenvik::ui {

// What the controllers of the lists share, given to each by reference: the window's context,
// the document they edit (and whether a load runs), the questions, the drag and drop; and what
// they tell the owner of the lists (`MainLists`), which spans them.
struct ListShared {
    ListContext& context;
    ListsStorage& storage;
    ListQuestions& questions;
    ListDrag& drag;
    // The user turned to this list (a press, its menu): the other lists' selections end, so that
    // a command never acts on rows the user no longer sees chosen.
    std::function<void(ListRole)> clear_other_selections;
    // This list took the focus.
    std::function<void(ListRole)> focused;
    // What the commands act on changed outside an edit (a buffer filled, a bouquet shown): their
    // enabled state follows; with the list, the tool buttons follow that list too.
    std::function<void()> update_commands;
    std::function<void(ListRole)> update_sensitivity;
    // Picons changed: the lists draw their rows again.
    std::function<void()> redraw;
};

// What each of the services list, the fav list and the bouquets tree is as a controller: its
// view carries the list's action group, whose actions are its commands (list_commands.h), and
// its popup menu, bound to them. A press or the menu key in the list ends the selection of the
// others; a secondary press selects the row under the pointer and opens the menu; a press on a
// selected row keeps the selection for a drag.
class ListController {
public:
    ListController(const ListController&) = delete;
    ListController& operator=(const ListController&) = delete;

    ListRole role() const { return role_; }
    Gtk::TreeView& view() const { return view_; }
    Gtk::Menu& popup_menu() const { return menu_; }
    // The list's action group ("services", "fav", "bouquets"), inserted on its view.
    const Glib::RefPtr<Gio::SimpleActionGroup>& commands() const { return commands_; }
    // The text naming the selected rows, for copying and dragging: their row paths joined by ",",
    // "::::" and the list's name ("3,7::::services_list_store"); empty when none.
    std::string selection_text() const;
    void show_popup(const GdkEvent* event);

protected:
    ListController(ListShared& shared, ListRole role, Gtk::TreeView& view, Gtk::Menu& menu);
    ~ListController() = default;

    const document::Document* document() const { return shared_.storage.document(); }
    // Runs an edit of the document; a refused edit is shown as an error.
    void edit(const std::function<void(document::Document&)>& change) { shared_.storage.edit(change); }
    // Left and Right end the list's selection: whether `key` is one of them (then it did).
    bool unselects(KeyboardKey key);

    ListShared& shared_;
    ListContext& context_;

private:
    bool on_button_press(GdkEventButton* event);

    ListRole role_;
    Gtk::TreeView& view_;
    Gtk::Menu& menu_;
    Glib::RefPtr<Gio::SimpleActionGroup> commands_;
};

// The items of the selected rows of a list of the project's row model, in the order shown.
std::vector<RowsModel::Item> selected_items(Gtk::TreeView& view, RowsModel& model);

// Shows the picon and the hint of the service under the pointer as the view's tooltip (the
// detailed hint of the fav list with `detailed`); `service_of` gives the service of a row's
// item, null for none. Whether there is one.
bool show_service_tooltip(Gtk::TreeView& view, RowsModel& model, const Settings& settings, int x, int y,
                          bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip, bool detailed,
                          const std::function<const Service*(RowsModel::Item)>& service_of);

}  // namespace brenvik::ui
