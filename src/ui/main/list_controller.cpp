/*
 * Wires one main list's view to its commands, popup menu, focus tracking and drag handling, and
 * adds free helpers the lists share for selected items and service tooltips. The constructor
 * installs the list's action group on its view under the name `group_of` gives and attaches the
 * popup menu so its items find those actions. It then connects the press, popup-key and focus
 * signals. Every way into the popup first clears the other lists' selections and updates the
 * enabled states through the shared `ListShared`.
 */
#include "ui/main/list_controller.h"

#include "settings/settings.h"
#include "ui/list_helpers.h"
#include "ui/main/hints.h"
#include "ui/main/list_commands.h"

namespace brenvik::ui {

ListController::ListController(ListShared& shared, ListRole role, Gtk::TreeView& view, Gtk::Menu& menu)
    : shared_(shared),
      context_(shared.context),
      role_(role),
      view_(view),
      menu_(menu),
      commands_(Gio::SimpleActionGroup::create()) {
    view_.insert_action_group(std::string(group_of(role_)), commands_);
    // Attached, the menu finds the actions of its list's view.
    menu_.attach_to_widget(view_);
    // Connected before the default handler, so a secondary press can be consumed before the view
    // acts on it.
    view_.signal_button_press_event().connect(sigc::mem_fun(*this, &ListController::on_button_press), false);
    // The menu key and Shift+F10.
    view_.signal_popup_menu().connect([this] {
        show_popup(nullptr);
        return true;
    });
    view_.signal_focus_in_event().connect([this](GdkEventFocus*) {
        shared_.focused(role_);
        return false;
    });
    shared_.drag.keep_selection(view_);
}

// Roles not matched earlier count as bouquets. Each selected row's path becomes a row of the
// selection, and no selection gives an empty string rather than an encoded empty selection.
std::string ListController::selection_text() const {
    document::DragSelection selection;
    selection.source = role_ == ListRole::SERVICES       ? document::DragSource::SERVICES
                       : role_ == ListRole::FAV          ? document::DragSource::FAV
                       : role_ == ListRole::ALTERNATIVES ? document::DragSource::ALTERNATIVES
                                                         : document::DragSource::BOUQUETS;
    for (const auto& path : view_.get_selection()->get_selected_rows()) {
        selection.rows.push_back(row_path(path));
    }
    return selection.rows.empty() ? std::string() : document::selection_text(selection);
}

// Left and Right clear this list's selection and report the key as handled; any other key is left
// to other handlers.
bool ListController::unselects(KeyboardKey key) {
    if (key != KeyboardKey::LEFT && key != KeyboardKey::RIGHT) {
        return false;
    }
    view_.get_selection()->unselect_all();
    return true;
}

bool ListController::on_button_press(GdkEventButton* event) {
    // Only single presses count; double and triple presses pass on unhandled.
    if (event->type != GDK_BUTTON_PRESS) {
        return false;
    }
    // Every single press, of any button, clears the other lists' selections and gives the drag
    // helper its start point.
    shared_.clear_other_selections(role_);
    shared_.drag.on_press(view_, *event);
    if (event->button != GDK_BUTTON_SECONDARY) {
        return false;
    }
    // A row that is not selected becomes the selection, as the user points at it.
    Gtk::TreeModel::Path path;
    Gtk::TreeViewColumn* column = nullptr;
    int cell_x = 0;
    int cell_y = 0;
    // A click on an already selected row keeps a selection of several rows, so the popup acts on
    // all of them; a click below the rows leaves the selection unchanged.
    if (view_.get_path_at_pos(static_cast<int>(event->x), static_cast<int>(event->y), path, column, cell_x,
                              cell_y) &&
        !view_.get_selection()->is_selected(path)) {
        view_.set_cursor(path);
    }
    show_popup(reinterpret_cast<const GdkEvent*>(event));
    return true;
}

void ListController::show_popup(const GdkEvent* event) {
    shared_.clear_other_selections(role_);
    shared_.update_sensitivity(role_);
    if (event) {
        menu_.popup_at_pointer(event);
    } else {
        // Opened by key there is no pointer event, so the menu is placed against the view itself.
        menu_.popup_at_widget(&view_, Gdk::GRAVITY_CENTER, Gdk::GRAVITY_NORTH_WEST, nullptr);
    }
}

// Rows the model cannot map to an item are skipped, so the result may be shorter than the
// selection.
std::vector<RowsModel::Item> selected_items(Gtk::TreeView& view, RowsModel& model) {
    std::vector<RowsModel::Item> items;
    for (const auto& path : view.get_selection()->get_selected_rows()) {
        if (const auto item = model.item_at(path)) {
            items.push_back(*item);
        }
    }
    return items;
}

bool show_service_tooltip(Gtk::TreeView& view, RowsModel& model, const Settings& settings, int x, int y,
                          bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip, bool detailed,
                          const std::function<const Service*(RowsModel::Item)>& service_of) {
    GtkTreeModel* base = nullptr;
    GtkTreePath* found = nullptr;
    GtkTreeIter iter;
    // Turns pointer or keyboard coordinates into the row under them; with no row there is no
    // tooltip.
    if (!gtk_tree_view_get_tooltip_context(view.gobj(), &x, &y, keyboard, &base, &found, &iter)) {
        return false;
    }
    // Wraps the found path without copying it, so the wrapper frees it.
    const Gtk::TreeModel::Path path(found, false);
    const auto item = model.item_at(&iter);
    const Service* service = item ? service_of(*item) : nullptr;
    // Rows without a service, or whose service has no picon id, show no tooltip at all.
    if (!service || service->picon_id().empty()) {
        return false;
    }
    const int size = settings.tooltip_logo_size();
    // The icon is loaded from the file at the tooltip size, not taken from the lists' picon cache.
    tooltip->set_icon(
        get_picon_pixbuf(settings.profile_picons_path() + std::string(service->picon_id()), size));
    tooltip->set_text(detailed ? detailed_hint(*service) : short_hint(*service));
    view.set_tooltip_row(tooltip, path);
    return true;
}

}  // namespace brenvik::ui
