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

// The list model under a view's sort and filter models (a sort model over a filter model is
// unwrapped twice; any other model is returned as it is).
Glib::RefPtr<Gtk::TreeModel> get_base_model(const Glib::RefPtr<Gtk::TreeModel>& model);

// Rows or paths of `model` (possibly sorted and filtered) as rows or paths of its base model.
std::vector<Gtk::TreeModel::Path> get_base_paths(const std::vector<Gtk::TreeModel::Path>& paths,
                                                 const Glib::RefPtr<Gtk::TreeModel>& model);
std::vector<Gtk::TreeModel::iterator> get_base_itrs(const std::vector<Gtk::TreeModel::iterator>& rows,
                                                    const Glib::RefPtr<Gtk::TreeModel>& model);

// The UI id of a view's base model (empty without a model) and the base model. Models are told
// apart by their id, never by identity.
std::pair<std::string, Glib::RefPtr<Gtk::TreeModel>> get_model_data(Gtk::TreeView& view);

// True for exactly one selected path; otherwise tells the user why and returns false.
bool is_only_one_item_selected(const std::vector<Gtk::TreeModel::Path>& paths, Gtk::Window* window);

// Scrolls a row into view and makes it the only selected one; with `expand`, opens that row
// first (a bouquet group). For the coming lists' moves and searches.
void scroll_to(const Gtk::TreeModel::Path& path, Gtk::TreeView& view,
               const std::optional<Gtk::TreeModel::Path>& expand = std::nullopt);

// Pops the menu up at the pointer on a secondary-button press; true when it did. For the
// coming lists' popup menus.
bool on_popup_menu(Gtk::Menu& menu, GdkEventButton* event);
// The same for a list: a row pressed outside the selection becomes the selection first, as a
// primary press would make it, so that the menu acts on the row under the pointer.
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
