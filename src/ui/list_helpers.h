#pragma once

#include <gtkmm/menu.h>
#include <gtkmm/textview.h>
#include <gtkmm/treemodel.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brenvik::ui {

// Pops a list's menu up at the pointer on a secondary-button press; true when it did. A row
// pressed outside the selection becomes the selection first, as a primary press would make it,
// so that the menu acts on the row under the pointer.
bool on_row_popup_menu(Gtk::TreeView& view, Gtk::Menu& menu, GdkEventButton* event);

// Inserts text at the cursor and keeps the cursor line in view at the bottom: the transfers'
// output.
void append_text_to_tview(const std::string& text, Gtk::TextView& view);

// The image scaled to fit size x size with its aspect kept; null when it cannot be loaded.
Glib::RefPtr<Gdk::Pixbuf> get_picon_pixbuf(const std::string& path, int size = 32);

// The image a drag of rows shows: a line of name and type for each row (at most 25, then an arrow),
// and under more than one row their count. The columns are text columns of `model`.
Glib::RefPtr<Gdk::Pixbuf> get_drag_icon_pixbuf(const Glib::RefPtr<Gtk::TreeModel>& model,
                                               const std::vector<Gtk::TreeModel::Path>& paths,
                                               int name_column, int type_column);

}  // namespace brenvik::ui
