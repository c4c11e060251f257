/*
 * Small GTK helpers for list and text widgets. One handler makes a secondary-button press on a row
 * that is not selected move the cursor to it before the menu pops up. Others append text to a text
 * view and scroll to it, or load a scaled image that comes back null on failure. The drag icon is
 * built as an offscreen widget tree: a framed list of name and type lines, plus an optional count
 * footer. It is laid out by showing the offscreen window, drawn into a Cairo image surface and
 * turned into a pixbuf. The two helpers in the anonymous namespace serve only that rendering.
 */
#include "ui/list_helpers.h"

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/separator.h>

namespace brenvik::ui {

bool on_row_popup_menu(Gtk::TreeView& view, Gtk::Menu& menu, GdkEventButton* event) {
    // Double presses arrive with another event type, so only a single secondary-button press gets
    // past this check. Returning false leaves every other event to the view's own handlers.
    if (!event || event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY) {
        return false;
    }
    Gtk::TreeModel::Path path;
    Gtk::TreeViewColumn* column = nullptr;
    int x = 0;
    int y = 0;
    // A press on empty space, or on a row already in the selection, leaves the selection as it is.
    // A multi-row selection therefore survives a right-click on one of its rows.
    if (view.get_path_at_pos(static_cast<int>(event->x), static_cast<int>(event->y), path, column, x, y) &&
        !view.get_selection()->is_selected(path)) {
        view.set_cursor(path);
    }
    // GdkEvent is a union that contains GdkEventButton, so the cast passes the press itself. The
    // menu uses it to place itself at the pointer.
    menu.popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
    return true;
}

void append_text_to_tview(const std::string& text, Gtk::TextView& view) {
    auto buffer = view.get_buffer();
    buffer->insert_at_cursor(text);
    // insert_at_cursor leaves the insert mark after the new text. A yalign of 1.0 puts that line
    // at the bottom edge of the visible area.
    view.scroll_to(buffer->get_insert(), 0.0, 0.0, 1.0);
}

Glib::RefPtr<Gdk::Pixbuf> get_picon_pixbuf(const std::string& path, int size) {
    try {
        // The final true keeps the aspect ratio, so a 64x32 image at size 32 comes back as 32x16.
        return Gdk::Pixbuf::create_from_file(path, size, size, true);
    } catch (const Glib::Error&) {
        // A missing or unreadable file raises Glib::Error, and the caller gets an empty RefPtr
        // instead.
        return {};
    }
}

namespace {

// Reads one column of a row through the C API. It gives an empty string for a non-string column or
// a null value. The GValue is unset on every path, so its copy of the string is freed.
std::string cell_text(GtkTreeModel* model, GtkTreeIter* iter, int column) {
    GValue value = G_VALUE_INIT;
    gtk_tree_model_get_value(model, iter, column, &value);
    std::string text;
    if (G_VALUE_HOLDS_STRING(&value) && g_value_get_string(&value)) {
        text = g_value_get_string(&value);
    }
    g_value_unset(&value);
    return text;
}

Gtk::Label* padded_label(const std::string& text, Gtk::Align align) {
    // The label is managed, so the container it is packed into owns and frees it.
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_halign(align);
    label->set_margin_start(10);
    label->set_margin_end(10);
    label->set_margin_top(2);
    label->set_margin_bottom(2);
    return label;
}

}  // namespace

Glib::RefPtr<Gdk::Pixbuf> get_drag_icon_pixbuf(const Glib::RefPtr<Gtk::TreeModel>& model,
                                               const std::vector<Gtk::TreeModel::Path>& paths,
                                               int name_column, int type_column) {
    // Counts only rows that resolved. With 26 or more valid paths, 25 lines are shown and an arrow
    // stands for the rest.
    constexpr size_t MAX_LINES = 25;
    // The window lives on the stack and is never shown on screen. It only gives the widgets a size
    // and something to draw from, and it is destroyed with them on return, after the pixbuf has
    // been made.
    Gtk::OffscreenWindow window;
    // The dnd style class lets a theme give the icon its own look apart from ordinary windows.
    window.get_style_context()->add_class("dnd");
    auto* frame = Gtk::make_managed<Gtk::Frame>();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    auto* list = Gtk::make_managed<Gtk::ListBox>();
    list->set_selection_mode(Gtk::SELECTION_NONE);
    size_t lines = 0;
    for (const auto& path : paths) {
        if (lines == MAX_LINES) {
            auto* arrow = Gtk::make_managed<Gtk::Image>();
            arrow->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
            list->append(*arrow);
            break;
        }
        GtkTreeIter iter;
        // A path that no longer resolves in the model is skipped and does not count toward the
        // line limit.
        if (!gtk_tree_model_get_iter(model->gobj(), &iter, const_cast<GtkTreePath*>(path.gobj()))) {
            continue;
        }
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
        line->pack_start(*padded_label(cell_text(model->gobj(), &iter, name_column), Gtk::ALIGN_START), true,
                         true);
        line->pack_end(*padded_label(cell_text(model->gobj(), &iter, type_column), Gtk::ALIGN_END), false,
                       false);
        list->append(*line);
        ++lines;
    }
    box->pack_start(*list, false, false);
    // The count is taken from all paths, including skipped and cut-off ones. Forty dragged rows
    // show 25 lines, an arrow and the number 40.
    if (paths.size() > 1) {
        box->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
        auto* count = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
        count->set_margin_start(10);
        count->set_margin_top(2);
        count->set_margin_bottom(5);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name("document-properties", Gtk::ICON_SIZE_BUTTON);
        count->pack_start(*icon, false, false);
        count->pack_start(*Gtk::make_managed<Gtk::Label>(std::to_string(paths.size())), false, false);
        box->pack_start(*count, false, false);
    }
    frame->add(*box);
    window.add(*frame);
    // show_all on the offscreen window runs layout, so the frame's allocation read next is its
    // real size.
    window.show_all();
    // A zero allocation is raised to 1, so the surface and pixbuf are never created with an empty
    // size.
    const int width = std::max(frame->get_allocated_width(), 1);
    const int height = std::max(frame->get_allocated_height(), 1);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    auto cr = Cairo::Context::create(surface);
    // Only the frame is drawn, not the window around it, so the image holds just the frame and its
    // contents.
    gtk_widget_draw(GTK_WIDGET(frame->gobj()), cr->cobj());
    return Gdk::Pixbuf::create(Cairo::RefPtr<Cairo::Surface>(surface), 0, 0, width, height);
}

}  // namespace brenvik::ui
