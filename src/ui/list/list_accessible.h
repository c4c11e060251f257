#pragma once

// The accessible of a list view (ui/list_view.h) and of its cells, for the three files that make
// them: a table of (rows + 1) x columns children, the column headers, then the cells row by row, as
// the toolkit's own tree view accessible counts them. A cell knows its table, row and column; any
// change of the rows or columns makes the cells given out so far defunct, and a screen reader asks
// again.

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace brenvik::ui::list_a11y {

struct BrenvikListAccessible;

struct BrenvikListCell {
    AtkObject parent_instance;
    BrenvikListAccessible* table;  // null once defunct
    int row;
    int column;         // among the visible columns
    std::string* text;  // the text last given out, kept alive for the caller
};
struct BrenvikListCellClass {
    AtkObjectClass parent_class;
};

struct ListState {
    GtkTreeModel* model = nullptr;
    std::vector<gulong> model_handlers;
    std::unordered_map<int, BrenvikListCell*> cells;  // by child index, each with a reference
    BrenvikListCell* focused = nullptr;               // also in `cells`
    guint focus_update = 0;                           // an idle source
};

struct BrenvikListAccessible {
    GtkTreeViewAccessible parent_instance;
    ListState* state;
};
struct BrenvikListAccessibleClass {
    GtkTreeViewAccessibleClass parent_class;
};

GType brenvik_list_cell_get_type();
GType brenvik_list_accessible_get_type();

// The class a type's functions chain up to.
template <class Class>
Class* parent_class_of(GType type) {
    return static_cast<Class*>(g_type_class_peek(g_type_parent(type)));
}

inline BrenvikListCell* as_cell(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, brenvik_list_cell_get_type(), BrenvikListCell);
}
inline BrenvikListAccessible* as_table(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, brenvik_list_accessible_get_type(), BrenvikListAccessible);
}

// What the table reads from its view (list_cell_accessible.cpp).
GtkTreeView* view_of(BrenvikListAccessible* table);
int column_count(GtkTreeView* view);  // visible ones; 0 without a view
GtkTreeViewColumn* column_at(GtkTreeView* view, int index);
int column_index(GtkTreeView* view, GtkTreeViewColumn* column);
int row_count(GtkTreeView* view);
int row_of(GtkTreePath* path);  // -1 for a path that is not a row of a flat list
GtkTreePath* path_of(int row);
bool row_selected(GtkTreeView* view, int row);
std::vector<int> selected_rows(GtkTreeView* view);
AtkObject* header_of(GtkTreeViewColumn* column);

// The table's cells (list_cell_accessible.cpp).
void drop_cells(BrenvikListAccessible* table);
BrenvikListCell* ref_cell(BrenvikListAccessible* table, int row, int column);
BrenvikListCell* ref_cursor_cell(BrenvikListAccessible* table);

// The view is going: no more cells, no more model (list_accessible.cpp).
void release_table(BrenvikListAccessible* table);

}  // namespace brenvik::ui::list_a11y
