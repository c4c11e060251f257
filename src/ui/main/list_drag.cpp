// Drag and drop in the main lists. What a drop does is decided and done by the document
// (document/drop.h); here the toolkit's data is decoded and handed to the receiver.
#include "ui/main/list_drag.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "ui/list_helpers.h"
#include "ui/report.h"

namespace brenvik::ui {

using document::DropTarget;

// Order matters: a view that requests its data itself asks for the first of these that the drag
// offers, so the text kinds win over the file list, which is always appended last.
std::vector<Gtk::TargetEntry> ListDrag::text_targets(bool uris) {
    std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry("UTF8_STRING"), Gtk::TargetEntry("TEXT"),
                                          Gtk::TargetEntry("text/plain"), Gtk::TargetEntry("STRING")};
    if (uris) {
        targets.emplace_back("text/uri-list");
    }
    return targets;
}

// Copies each index of the tree path, so the path "2:5" gives {2, 5}; a negative index becomes 0
// instead of wrapping round to a huge size_t.
document::RowPath row_path(const Gtk::TreeModel::Path& path) {
    document::RowPath row;
    for (const int index : path) {
        row.push_back(static_cast<size_t>(std::max(index, 0)));
    }
    return row;
}

void ListDrag::add_source(Gtk::TreeView& view, int name_column, int type_column, Gdk::DragAction actions,
                          std::function<std::string()> text) {
    // Drags start only with the primary button and offer text only, never a file list.
    view.enable_model_drag_source(text_targets(false), Gdk::BUTTON1_MASK, actions);
    // The handlers below are connected on this view's own signals, so they capture the view by
    // pointer.
    Gtk::TreeView* source = &view;
    // After the toolkit's own handler, so that this icon replaces its default one.
    view.signal_drag_begin().connect(
        [source, name_column, type_column](const Glib::RefPtr<Gdk::DragContext>& context) {
            const auto paths = source->get_selection()->get_selected_rows();
            // With nothing selected the toolkit's default icon stays.
            if (!paths.empty()) {
                context->set_icon(get_drag_icon_pixbuf(source->get_model(), paths, name_column, type_column),
                                  0, 0);
            }
        },
        true);
    view.signal_drag_data_get().connect(
        [source, text = std::move(text)](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data,
                                         guint, guint) {
            // An empty text leaves the selection data unset, so the drop has no rows to decode.
            const std::string rows = text();
            if (!rows.empty()) {
                data.set_text(rows);
            }
            // The rows travel as text only, not as the tree view's own row data.
            g_signal_stop_emission_by_name(source->gobj(), "drag-data-get");
        },
        false);
    // A target that takes a move would have the view delete its source row from its model
    // behind the document's back: every change goes through a drop handler instead.
    view.signal_drag_data_delete().connect(
        [source](const Glib::RefPtr<Gdk::DragContext>&) {
            g_signal_stop_emission_by_name(source->gobj(), "drag-data-delete");
        },
        false);
    // Every drag, dropped or not, ends with selection allowed again and the source's rows
    // unselected.
    view.signal_drag_end().connect([this, source](const Glib::RefPtr<Gdk::DragContext>&) {
        select_enabled_ = true;
        source->get_selection()->unselect_all();
    });
}

void ListDrag::keep_selection(Gtk::TreeView& view) {
    // While `select_enabled_` is false this refuses every change to the view's selection, so a
    // press on a selected row keeps the multiple selection.
    view.get_selection()->set_select_function([this](const Glib::RefPtr<Gtk::TreeModel>&,
                                                     const Gtk::TreeModel::Path&,
                                                     bool) { return select_enabled_; });
    // Connected before the view's own handler, so selection is allowed again by the time the
    // toolkit handles the release: a click without a drag still narrows the selection to the
    // clicked row.
    view.signal_button_release_event().connect(
        [this](GdkEventButton*) {
            select_enabled_ = true;
            return false;
        },
        false);
}

void ListDrag::on_press(Gtk::TreeView& view, const GdkEventButton& event) {
    // Ctrl and Shift presses leave the flag as it is, so extending the selection works as usual.
    if (event.button == GDK_BUTTON_PRIMARY && !(event.state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK))) {
        Gtk::TreeModel::Path path;
        // A press on a selected row sets false; a press on an unselected row or on empty space
        // sets true.
        select_enabled_ =
            !(view.get_path_at_pos(static_cast<int>(event.x), static_cast<int>(event.y), path) &&
              view.get_selection()->is_selected(path));
    }
}

void ListDrag::add_target(Gtk::TreeView& view, DropTarget target, bool uris, bool own_model) {
    view.enable_model_drag_dest(text_targets(uris), Gdk::ACTION_DEFAULT | Gdk::ACTION_MOVE);
    Gtk::TreeView* widget = &view;
    if (own_model) {
        // Asks for the data in the first of the view's targets the drag offers.
        view.signal_drag_drop().connect(
            [widget](const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
                // Stopped first so that the view's default drop handling never runs.
                g_signal_stop_emission_by_name(widget->gobj(), "drag-drop");
                const auto found = widget->drag_dest_find_target(context);
                // The toolkit gives "NONE" when no target matches; returning false refuses the
                // drop.
                if (found.empty() || found == "NONE") {
                    return false;
                }
                // The data then arrives through `drag-data-received` below.
                widget->drag_get_data(context, found, time);
                return true;
            },
            false);
    }
    view.signal_drag_data_received().connect(
        [this, widget, target](const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                               const Gtk::SelectionData& data, guint, guint time) {
            // The tree view's own handling would insert rows of its model.
            g_signal_stop_emission_by_name(widget->gobj(), "drag-data-received");
            on_drag_data_received(*widget, target, context, x, y, data, time);
        },
        false);
}

void ListDrag::add_panel_target(Gtk::Widget& widget, DropTarget target) {
    // With `DEST_DEFAULT_ALL` the toolkit itself highlights the widget, requests the data and
    // answers the drop, so only the received data needs handling here.
    widget.drag_dest_set(text_targets(true), Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_COPY);
    widget.signal_drag_data_received().connect(
        [this, &widget, target](const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                const Gtk::SelectionData& data, guint, guint time) {
            on_drag_data_received(widget, target, context, x, y, data, time);
        },
        false);
}

void ListDrag::on_drag_data_received(Gtk::Widget& widget, DropTarget target,
                                     const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                     const Gtk::SelectionData& data, guint time) {
    std::string text;
    std::vector<std::string> uris;
    // With no data (null or a negative length), text and URIs stay empty, and the receiver is
    // still asked.
    if (data.gobj() && data.get_length() >= 0) {
        text = data.get_text();
        for (const auto& uri : data.get_uris()) {
            uris.push_back(uri);
        }
    }
    std::optional<Gtk::TreeModel::Path> row;
    // Only a tree view can name a row; a panel widget, or a drop below the last row, gives no row.
    if (auto* view = dynamic_cast<Gtk::TreeView*>(&widget)) {
        Gtk::TreeModel::Path path;
        Gtk::TreeViewDropPosition position;
        if (view->get_dest_row_at_pos(x, y, path, position)) {
            row = path;
        }
    }
    bool done = false;
    // If the receiver throws, the error is shown and `done` stays false, so the drop is reported
    // as failed.
    guard([&] { done = receiver_(target, text, uris, row); }, show_error_);
    if (context) {
        // The second argument is always false: the source is never asked to delete its rows.
        context->drag_finish(done, false, time);
    }
}

}  // namespace brenvik::ui
