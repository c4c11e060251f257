#pragma once

#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brenvik::test {

// Driving the real window in UI tests. Everything here runs on the main loop, inside the body
// of run_app.

// Waits, iterating the main loop, until `done` holds; records a failure naming `what` when the
// limit passes first. Returns whether it holds.
bool wait_until(const std::function<bool()>& done, const std::string& what,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

// Iterates the main loop until every callback scheduled at idle before the call has run (an
// answer given by the dialog script, a deferred move): the quiet that proves nothing else came.
void idle_round();
// Iterates the main loop until the widget's window has painted a frame begun after the call and
// an idle round has followed it: whatever the frame laid out (sizes, scroll positions) is settled.
void frame_round(Gtk::Widget& widget);

// The texts of one column of a view's rows, in the order shown, through whatever model the view
// has (numbers as decimal text, images and absent values as "").
std::vector<std::string> column_texts(Gtk::TreeView& view, int column);
// The same for the children of one row of a tree, or for the top rows with an empty path.
std::vector<std::string> child_texts(Gtk::TreeView& view, const Gtk::TreeModel::Path& parent, int column);
int row_count(Gtk::TreeView& view);

// Makes a row the view's cursor and only selected row, and activates it as a double click would.
void activate_row(Gtk::TreeView& view, const Gtk::TreeModel::Path& path);

// Clicks a column's header, as the user sorts by it.
void click_header(Gtk::TreeView& view, int column_index);

// Presses a mouse button (1 primary, 3 secondary) on a row of a view, in its first column, as a
// click there would; the press only, as a secondary click that opens a menu.
void press_button(Gtk::TreeView& view, const Gtk::TreeModel::Path& path, guint button);

// Focuses a widget and sends a key press and release to its window by the key's hardware
// keycode, which stays the same whatever the keyboard layout; `state` holds the modifiers. The
// window resolves the keys of commands first, as it does for the keyboard.
void send_key(Gtk::Widget& widget, int hardware_keycode, GdkModifierType state = GdkModifierType(0));
// Only the press of a key, with the modifiers held then (a quick chord's modifier may be up again
// by the key's release), and the key value and group another layout gives (0: the layout's own).
void press_key(Gtk::Widget& widget, int hardware_keycode, GdkModifierType state, guint keyval = 0,
               int group = 0);
// The hardware code of a key that is the same in every layout (Escape) on the widget's display.
int keycode_of(Gtk::Widget& widget, guint keyval);

// Drag and drop as the toolkit delivers it. The text the source widget hands over for a drag of
// its selection (what its drag-data-get gives; "" for none).
std::string drag_data_text(Gtk::Widget& source);
// Delivers a drop to a widget through its drag-data-received: the text, or without text the
// URIs, at the middle of `row` of a view (at its top-left corner without a row).
void drop_on(Gtk::Widget& target, const std::string& text, const std::vector<std::string>& uris = {},
             const std::optional<Gtk::TreeModel::Path>& row = std::nullopt);

// A visible top-level window by its id in its UI file; null when there is none. Windows of their
// own are found this way, as the user finds them on the screen.
Gtk::Window* find_window(const std::string& id);
// Waits until the window of that id is shown (a command opened it) and returns it; null, with a
// failure recorded, when it does not come.
Gtk::Window* wait_for_window(const std::string& id);

// A widget inside `root` (internal children too) by its id in the UI file; null when there is
// none.
Gtk::Widget* find_widget(Gtk::Widget& root, const std::string& id);

// find_widget of a given type; a failure when it is missing or of another type.
template <class T>
T& widget_in(Gtk::Widget& root, const std::string& id) {
    auto* found = dynamic_cast<T*>(find_widget(root, id));
    if (!found) {
        throw std::runtime_error("No widget " + id + " of the asked type");
    }
    return *found;
}

}  // namespace brenvik::test
