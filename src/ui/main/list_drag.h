#pragma once

#include <gtkmm/treeview.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/drop.h"

namespace brenvik::ui {

// The toolkit's side of drag and drop in the lists: sources and targets, the drag icon, and
// decoding `drag-data-received` for the receiver, which decides what a drop does
// (`MainLists::receive_drop`). Each list adds its own view as a source and a target. Our own
// models are tree drag sources but not destinations; every handler that replaces the tree
// view's own stops its emission (the default one would insert GTK's row data).
class ListDrag {
public:
    // A drop on a list as the toolkit hands it over, decoded: the text (empty for none), the URIs
    // and the row under the pointer. Whether it did something.
    using Receiver = std::function<bool(document::DropTarget target, const std::string& text,
                                        const std::vector<std::string>& uris,
                                        const std::optional<Gtk::TreeModel::Path>& row)>;

    ListDrag(std::function<void(const std::string&)> show_error, Receiver receiver)
        : show_error_(std::move(show_error)), receiver_(std::move(receiver)) {}
    ListDrag(const ListDrag&) = delete;
    ListDrag& operator=(const ListDrag&) = delete;

    // The toolkit's text targets, and file lists for the lists that take files.
    static std::vector<Gtk::TargetEntry> text_targets(bool uris);

    // Rows of `view` are dragged as the text `text` gives (empty: nothing to drag); the icon
    // shows the names and types of the columns given.
    void add_source(Gtk::TreeView& view, int name_column, int type_column, Gdk::DragAction actions,
                    std::function<std::string()> text);
    // A press on a selected row of `view` keeps a multiple selection for the drag that may follow.
    void keep_selection(Gtk::TreeView& view);
    // Called on every press in a view that keeps its selection.
    void on_press(Gtk::TreeView& view, const GdkEventButton& event);
    // Drops on `view` (of rows, and of files with `uris`) go to the receiver as `target`. A view
    // whose model is not a tree drag destination asks for the drag's data itself (`own_model`):
    // the toolkit's drop handling would refuse the drop.
    void add_target(Gtk::TreeView& view, document::DropTarget target, bool uris, bool own_model);
    // Drops of files and rows on a widget that is no list.
    void add_panel_target(Gtk::Widget& widget, document::DropTarget target);

private:
    void on_drag_data_received(Gtk::Widget& widget, document::DropTarget target,
                               const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                               const Gtk::SelectionData& data, guint time);

    std::function<void(const std::string&)> show_error_;
    Receiver receiver_;
    // False from a press on a selected row to its release or the drag's end: the selection
    // stays as it is for the drag. One for all the views.
    bool select_enabled_ = true;
};

// The row of a tree path, as the selection texts name it.
document::RowPath row_path(const Gtk::TreeModel::Path& path);

}  // namespace brenvik::ui
