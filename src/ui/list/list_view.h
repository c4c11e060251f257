#pragma once

#include <glib-object.h>

namespace brenvik::ui {

// "BrenvikListView": a GtkTreeView for flat lists of many rows (the services list, a bouquet's
// contents). UI files name it as the class of such views; code takes it as a Gtk::TreeView.
//
// It differs from GtkTreeView in its accessible only. The toolkit's accessible of a tree view
// announces every cell of every row the view is given or loses, one signal per cell: a filter that
// brings back 80,000 rows of ten columns sends 800,000 signals, which cost more than the rest of
// the change. This one reads the rows from the view when a screen reader asks for them (a table
// whose cells are made on demand), and tells of a change in one signal: "model-changed" for a new
// or detached model and reordered rows, "row-inserted" or "row-deleted" for a row. It follows the
// cursor ("active-descendant-changed", the focused cell) and the selection ("selection-changed")
// as the toolkit's does. Rows must not have children.
GType list_view_get_type();

}  // namespace brenvik::ui
