/*
 * Drives a GTK window from tests by running the main loop and feeding it made-up input. Every wait
 * goes through wait_until, which pumps the loop until a condition holds and records a gtest
 * failure if it does not. Tree views are read straight from whatever model they show, through the
 * C API. Clicks, keys and drops are built as GdkEvents or signal emissions marked as sent events.
 * Widgets and windows are found by their builder ids, and drag data gets its target from a private
 * clipboard that this process serves and reads back itself.
 */
#include "driver.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>

#include "main_loop_helpers.h"

namespace brenvik::test {

// The pumping is left to pump_until. This adds only the failure report, and the caller still gets
// false and decides whether to go on.
bool wait_until(const std::function<bool()>& done, const std::string& what, std::chrono::milliseconds limit) {
    if (pump_until(done, limit)) {
        return true;
    }
    // ADD_FAILURE does not stop the test, so a caller that needs the condition must check the
    // returned value, as the tests do with ASSERT_TRUE.
    ADD_FAILURE() << "Timed out waiting for " << what;
    return false;
}

void idle_round() {
    // Sources of one priority run in the order they were added: this one comes after them.
    bool ran = false;
    // connect_once drops the source after its single run. At G_PRIORITY_DEFAULT_IDLE it is queued
    // behind the idle sources of that priority already added.
    Glib::signal_idle().connect_once([&ran] { ran = true; }, G_PRIORITY_DEFAULT_IDLE);
    wait_until([&ran] { return ran; }, "an idle round");
}

void frame_round(Gtk::Widget& widget) {
    bool painted = false;
    // The tick callback fires when the frame clock starts a frame for this widget. Returning false
    // removes it after that first tick.
    widget.add_tick_callback([&painted](const Glib::RefPtr<Gdk::FrameClock>&) {
        painted = true;
        return false;
    });
    // queue_draw makes sure a frame is requested even when nothing else changed; without it the
    // tick might never come.
    widget.queue_draw();
    wait_until([&painted] { return painted; }, "a frame of the window");
    // The idle round lets work that the frame pushed to idle run before the caller reads sizes or
    // scroll positions.
    idle_round();
}

namespace {

// Strings (a null one as ""), ints as decimal text (42 gives "42"), and any other type, such as a
// pixbuf, as "". The GValue is unset to release what gtk_tree_model_get_value copied into it.
std::string cell_text(GtkTreeModel* model, GtkTreeIter* iter, int column) {
    GValue value = G_VALUE_INIT;
    gtk_tree_model_get_value(model, iter, column, &value);
    std::string text;
    if (G_VALUE_HOLDS_STRING(&value)) {
        text = g_value_get_string(&value) ? g_value_get_string(&value) : "";
    } else if (G_VALUE_HOLDS_INT(&value)) {
        text = std::to_string(g_value_get_int(&value));
    }
    g_value_unset(&value);
    return text;
}

}  // namespace

// A view without a model, a path the model lacks, or a row without children all give an empty
// vector. Rows come in the order of the model the view shows, so a sort model gives them as
// sorted.
std::vector<std::string> child_texts(Gtk::TreeView& view, const Gtk::TreeModel::Path& parent, int column) {
    std::vector<std::string> texts;
    GtkTreeModel* model = gtk_tree_view_get_model(view.gobj());
    if (!model) {
        return texts;
    }
    GtkTreeIter parent_iter;
    GtkTreeIter iter;
    bool valid = false;
    if (parent.empty()) {
        valid = gtk_tree_model_get_iter_first(model, &iter);
    } else if (gtk_tree_model_get_iter(model, &parent_iter, const_cast<GtkTreePath*>(parent.gobj()))) {
        valid = gtk_tree_model_iter_children(model, &iter, &parent_iter);
    }
    for (; valid; valid = gtk_tree_model_iter_next(model, &iter)) {
        texts.push_back(cell_text(model, &iter, column));
    }
    return texts;
}

std::vector<std::string> column_texts(Gtk::TreeView& view, int column) {
    return child_texts(view, Gtk::TreeModel::Path(), column);
}

// Counts only top-level rows (parent nullptr), not children of tree rows; 0 without a model.
int row_count(Gtk::TreeView& view) {
    GtkTreeModel* model = gtk_tree_view_get_model(view.gobj());
    return model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}

// The cursor is set first. unselect_all then select leave this row as the only selected one,
// whatever set_cursor left. row_activated emits the signal with the first column, as a double
// click would.
void activate_row(Gtk::TreeView& view, const Gtk::TreeModel::Path& path) {
    view.set_cursor(path);
    view.get_selection()->unselect_all();
    view.get_selection()->select(path);
    view.row_activated(path, *view.get_column(0));
}

void click_header(Gtk::TreeView& view, int column_index) {
    // Emitting the column's clicked signal is what a sortable column answers by changing its sort.
    // column_index must name an existing column.
    gtk_tree_view_column_clicked(view.get_column(column_index)->gobj());
}

void press_button(Gtk::TreeView& view, const Gtk::TreeModel::Path& path, guint button) {
    Gdk::Rectangle cell;
    // The view lays its rows out after it is given them; the row must be there to be pointed at.
    wait_until(
        [&] {
            // cell is in bin window coordinates, and its height stays 0 until the row has been
            // laid out.
            view.get_cell_area(path, *view.get_column(0), cell);
            Gtk::TreeModel::Path at;
            Gtk::TreeViewColumn* column = nullptr;
            int x = 0;
            int y = 0;
            // The probe point, 4 pixels in and at half the height, must map back to this same
            // path: this proves the event will land on the row. For a cell at y 40 with height 24,
            // the probe is at y 52.
            return cell.get_height() > 0 &&
                   view.get_path_at_pos(cell.get_x() + 4, cell.get_y() + cell.get_height() / 2, at, column, x,
                                        y) &&
                   at == path;
        },
        "row " + path.to_string() + " laid out");
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(view.gobj()));
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    // The event holds its own reference to the window, which gdk_event_free releases. The bin
    // window is used because the cell coordinates are relative to it.
    event->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(view.gobj())));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = cell.get_x() + 4;
    event->button.y = cell.get_y() + cell.get_height() / 2.0;
    event->button.button = button;
    // A pointer device from the display's default seat is attached, because handlers can read the
    // device from the event.
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    // The event is delivered to the view itself, and freed once its handlers have returned.
    gtk_widget_event(GTK_WIDGET(view.gobj()), event);
    gdk_event_free(event);
}

namespace {

// A key event as the keyboard delivers it: to the toplevel, which resolves accelerators from the
// focused widget before that widget sees the key.
void deliver_key(Gtk::Widget& widget, GdkEventType type, int hardware_keycode, GdkModifierType state,
                 guint keyval, int group) {
    GdkDisplay* display = gtk_widget_get_display(widget.gobj());
    // A keyval of 0 asks the keymap for the value this code gives under the given modifiers in
    // group 0.
    if (keyval == 0) {
        gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(display), hardware_keycode, state, 0,
                                            &keyval, nullptr, nullptr, nullptr);
    }
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget.gobj());
    GdkEvent* event = gdk_event_new(type);
    // The toplevel's window is the target, so the toplevel handles the key first. The extra
    // reference belongs to the event.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = state;
    event->key.keyval = keyval;
    event->key.group = static_cast<guint8>(group);
    event->key.hardware_keycode = static_cast<guint16>(hardware_keycode);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // gtk_main_do_event routes the event as one from the device would be, honouring grabs.
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// A modal dialog on the screen (the wait dialog of a load that just ended is hidden at idle) holds
// the keyboard, as it holds the user's: the keys wait until it is gone.
void wait_for_keyboard(Gtk::Widget& widget) {
    wait_until(
        [&widget] {
            GtkWidget* grab = gtk_grab_get_current();
            // Keys may go once no grab exists, or once the grabbing widget is this widget or one
            // of its ancestors.
            return !grab || gtk_widget_is_ancestor(widget.gobj(), grab) || grab == widget.gobj();
        },
        "a modal dialog to let the keyboard go");
}

}  // namespace

void send_key(Gtk::Widget& widget, int hardware_keycode, GdkModifierType state) {
    wait_for_keyboard(widget);
    // Focus comes first because the toplevel hands unhandled keys to its focus widget.
    widget.grab_focus();
    deliver_key(widget, GDK_KEY_PRESS, hardware_keycode, state, 0, 0);
    // The release carries the same modifiers as the press.
    deliver_key(widget, GDK_KEY_RELEASE, hardware_keycode, state, 0, 0);
}

void press_key(Gtk::Widget& widget, int hardware_keycode, GdkModifierType state, guint keyval, int group) {
    wait_for_keyboard(widget);
    widget.grab_focus();
    // No release follows, so the caller decides what comes after the press.
    deliver_key(widget, GDK_KEY_PRESS, hardware_keycode, state, keyval, group);
}

int keycode_of(Gtk::Widget& widget, guint keyval) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget.gobj()));
    // Throws when the display has no key for the value.
    if (!gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) || count == 0) {
        throw std::runtime_error("No key on this display gives " + std::string(gdk_keyval_name(keyval)));
    }
    // The first entry is taken when several keys give the value. The array belongs to the caller,
    // so it is freed after the code is copied out.
    const int code = static_cast<int>(keys[0].keycode);
    g_free(keys);
    return code;
}

namespace {

// The id a builder set; null for widgets no builder named.
const char* id_of(GtkWidget* widget) {
    return gtk_buildable_get_name(GTK_BUILDABLE(widget));
}

// Depth-first and pre-order: the widget itself, then its children in forall order, which includes
// internal children. The first match wins.
GtkWidget* find_in(GtkWidget* widget, const std::string& id) {
    if (const char* name = id_of(widget); name && id == name) {
        return widget;
    }
    if (!GTK_IS_CONTAINER(widget)) {
        return nullptr;
    }
    // The id and the result travel through the gpointer, since the callback is a captureless
    // lambda turned into a C function pointer.
    struct Search {
        const std::string* id;
        GtkWidget* found;
    } search{&id, nullptr};
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            auto* s = static_cast<Search*>(data);
            // forall cannot stop early, so once a match is found, the remaining children are
            // visited but not searched.
            if (!s->found) {
                s->found = find_in(child, *s->id);
            }
        },
        &search);
    return search.found;
}

}  // namespace

Gtk::Window* find_window(const std::string& id) {
    GList* toplevels = gtk_window_list_toplevels();
    Gtk::Window* found = nullptr;
    // The loop ends at the first visible window with the id; hidden windows with that id are
    // skipped.
    for (GList* l = toplevels; l && !found; l = l->next) {
        const char* name = id_of(GTK_WIDGET(l->data));
        if (name && id == name && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            found = Glib::wrap(GTK_WINDOW(l->data));
        }
    }
    // Only the list is freed; the windows in it are not unreferenced here.
    g_list_free(toplevels);
    return found;
}

Gtk::Widget* find_widget(Gtk::Widget& root, const std::string& id) {
    GtkWidget* found = find_in(root.gobj(), id);
    return found ? Glib::wrap(found) : nullptr;
}

Gtk::Window* wait_for_window(const std::string& id) {
    Gtk::Window* window = nullptr;
    // The assignment in the condition keeps the last lookup, so window is null after a timeout.
    wait_until([&] { return (window = find_window(id)) != nullptr; }, "the window " + id);
    return window;
}

namespace {

// Selection data as a drag delivers it, of the given target, made by a private selection of this
// process (the toolkit offers no other way to give selection data a target).
struct ClipboardPayload {
    std::string text;
    std::vector<std::string> uris;
};

GtkSelectionData* selection_data(const char* target, const ClipboardPayload& payload) {
    // gtk_clipboard_set_with_data offers a single target. The get callback fills URIs when there
    // are any, otherwise the text.
    GtkClipboard* clipboard = gtk_clipboard_get(gdk_atom_intern_static_string("BRENVIK_TEST_DRAG"));
    GtkTargetEntry entry{const_cast<char*>(target), 0, 0};
    // The clipboard keeps this copy until it is cleared, and the clear callback deletes it.
    auto* held = new ClipboardPayload(payload);
    gtk_clipboard_set_with_data(
        clipboard, &entry, 1,
        [](GtkClipboard*, GtkSelectionData* data, guint, gpointer user) {
            const auto* payload = static_cast<ClipboardPayload*>(user);
            if (!payload->uris.empty()) {
                std::vector<gchar*> uris;
                for (const auto& uri : payload->uris) {
                    uris.push_back(const_cast<gchar*>(uri.c_str()));
                }
                // gtk_selection_data_set_uris needs a null-terminated array.
                uris.push_back(nullptr);
                gtk_selection_data_set_uris(data, uris.data());
            } else {
                gtk_selection_data_set_text(data, payload->text.c_str(), -1);
            }
        },
        [](GtkClipboard*, gpointer user) { delete static_cast<ClipboardPayload*>(user); }, held);
    // This waits while the clipboard, owned by this same process, answers through the get
    // callback. The result belongs to the caller.
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(target, FALSE));
    // Clearing runs the clear callback and so deletes held. The returned data does not depend on
    // it.
    gtk_clipboard_clear(clipboard);
    return data;
}

}  // namespace

std::string drag_data_text(Gtk::Widget& source) {
    // The " " payload only serves to get data whose target is UTF8_STRING; the next step empties
    // it.
    GtkSelectionData* data = selection_data("UTF8_STRING", {" ", {}});
    if (!data) {
        ADD_FAILURE() << "No selection data";
        return {};
    }
    // Cleared as a fresh drag request is, then filled by the source.
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, nullptr, -1);
    // Emitted with no drag context, info 0 and time 0.
    g_signal_emit_by_name(source.gobj(), "drag-data-get", nullptr, data, 0u, 0u);
    guchar* text = gtk_selection_data_get_text(data);
    // Data that is not text gives null here, hence "".
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    g_free(text);
    gtk_selection_data_free(data);
    return out;
}

void drop_on(Gtk::Widget& target, const std::string& text, const std::vector<std::string>& uris,
             const std::optional<Gtk::TreeModel::Path>& row) {
    // URIs go only when the text is empty and URIs are given; otherwise the text goes with target
    // UTF8_STRING.
    GtkSelectionData* data = text.empty() && !uris.empty() ? selection_data("text/uri-list", {"", uris})
                                                           : selection_data("UTF8_STRING", {text, {}});
    if (!data) {
        ADD_FAILURE() << "No selection data";
        return;
    }
    int x = 1;
    int y = 1;
    // Targets that are not views, or calls without a row, keep the point (1, 1).
    auto* view = dynamic_cast<Gtk::TreeView*>(&target);
    if (view && row) {
        // Rows are measured when the view is next drawn. (The lists of the tests fit the window:
        // a row is dropped on where it is, without scrolling.)
        view->expand_to_path(*row);
        wait_until(
            [&] {
                if (!view->get_mapped()) {
                    return false;
                }
                Gdk::Rectangle area;
                view->get_background_area(*row, *view->get_column(0), area);
                // The background area is in bin window coordinates while drop positions are widget
                // coordinates, so the probe is converted. An area at y 48 with height 24 gives bin
                // y 60, moved down by whatever lies above the bin window.
                view->convert_bin_window_to_widget_coords(area.get_x() + 4,
                                                          area.get_y() + area.get_height() / 2, x, y);
                Gtk::TreeModel::Path found;
                Gtk::TreeViewDropPosition position;
                // get_dest_row_at_pos must find this same row at the converted point before the
                // drop is sent.
                return area.get_height() > 0 && view->get_dest_row_at_pos(x, y, found, position) &&
                       found == *row;
            },
            "the row laid out");
    }
    // Emitted with no drag context, info 0 and time 0, at the point found. The data is freed after
    // the handlers return.
    g_signal_emit_by_name(target.gobj(), "drag-data-received", nullptr, x, y, data, 0u, 0u);
    gtk_selection_data_free(data);
}

}  // namespace brenvik::test
