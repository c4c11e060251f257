/*
 * Builds the accessible table of a list view and keeps screen readers told of its changes. The
 * view's column signal, its model property and, through watch_model, its model's row signals all
 * drop the cached cells before the matching table signal, so that cells handed out earlier
 * describe no stale row. Cursor moves are gathered into one idle callback that moves the focused
 * cell. The table, selection and component parts map a child index to a row and column as (row +
 * 1) * columns + column, and they fetch cells through ref_cell. ListState is made in init and
 * freed in finalize after release_table.
 */
#include "ui/list/list_accessible.h"

#include <algorithm>

namespace brenvik::ui::list_a11y {
namespace {

// --- the table: what it tells of changes

void focus_cursor(BrenvikListAccessible* table) {
    // ref_cursor_cell returns a new reference; when it is the same cell as before, that reference
    // is only released and nothing is told.
    BrenvikListCell* cell = ref_cursor_cell(table);
    ListState& state = *table->state;
    if (cell == state.focused) {
        if (cell) {
            g_object_unref(cell);
        }
        return;
    }
    // The old cell loses its focused state even when the new cursor has no cell.
    if (state.focused) {
        atk_object_notify_state_change(ATK_OBJECT(state.focused), ATK_STATE_FOCUSED, FALSE);
    }
    state.focused = cell;  // the cache holds it
    if (cell) {
        g_signal_emit_by_name(table, "active-descendant-changed", cell);
        // Focused is only claimed while the view itself has keyboard focus, which matches
        // cell_has_focus.
        if (gtk_widget_has_focus(GTK_WIDGET(view_of(table)))) {
            atk_object_notify_state_change(ATK_OBJECT(cell), ATK_STATE_FOCUSED, TRUE);
        }
        // The reference from ref_cursor_cell goes here, so `focused` stays valid only while the
        // cache keeps the cell; this is why drop_cells also clears it.
        g_object_unref(cell);
    }
}

void on_row_inserted(GtkTreeModel*, GtkTreePath* path, GtkTreeIter*, gpointer data) {
    BrenvikListAccessible* table = as_table(data);
    // Cells are dropped before the signal, so a reader that asks again during it gets cells for
    // the new rows. One row is reported at the path's index, or at -1 for a path that is not
    // top-level.
    drop_cells(table);
    g_signal_emit_by_name(table, "row-inserted", row_of(path), 1);
}

void on_row_deleted(GtkTreeModel*, GtkTreePath* path, gpointer data) {
    BrenvikListAccessible* table = as_table(data);
    drop_cells(table);
    g_signal_emit_by_name(table, "row-deleted", row_of(path), 1);
}

void on_rows_reordered(GtkTreeModel*, GtkTreePath*, GtkTreeIter*, gpointer, gpointer data) {
    BrenvikListAccessible* table = as_table(data);
    drop_cells(table);
    // The whole order changed, so no row index goes with the signal.
    g_signal_emit_by_name(table, "row-reordered");
}

void unwatch_model(ListState& state) {
    // Handlers are disconnected while the held reference still keeps the model alive; with no
    // model, nothing is connected.
    if (state.model) {
        for (const gulong handler : state.model_handlers) {
            g_signal_handler_disconnect(state.model, handler);
        }
        state.model_handlers.clear();
        g_clear_object(&state.model);
    }
}

// Follows the rows of the view's model from now on (none without one).
void watch_model(BrenvikListAccessible* table) {
    ListState& state = *table->state;
    // Letting go of the old model first means that switching models never leaves handlers on the
    // old one pointing at this table.
    unwatch_model(state);
    GtkTreeView* view = view_of(table);
    GtkTreeModel* model = view ? gtk_tree_view_get_model(view) : nullptr;
    if (model) {
        // A reference of its own keeps the model alive for the later disconnects, even after the
        // view lets it go.
        state.model = GTK_TREE_MODEL(g_object_ref(model));
        state.model_handlers = {
            g_signal_connect(model, "row-inserted", G_CALLBACK(on_row_inserted), table),
            g_signal_connect(model, "row-deleted", G_CALLBACK(on_row_deleted), table),
            g_signal_connect(model, "rows-reordered", G_CALLBACK(on_rows_reordered), table),
        };
    }
}

// The view's properties as they change: a new model (or none) is a new table.
void table_notify_gtk(GObject* object, GParamSpec* pspec) {
    auto* table = as_table(gtk_widget_get_accessible(GTK_WIDGET(object)));
    // The cells belong to the old rows, so they go before the new model is watched and
    // model-changed is sent.
    if (g_strcmp0(pspec->name, "model") == 0) {
        drop_cells(table);
        watch_model(table);
        g_signal_emit_by_name(table, "model-changed");
    } else {
        // Every other property is left to the toolkit's tree view accessible.
        parent_class_of<GtkWidgetAccessibleClass>(brenvik_list_accessible_get_type())
            ->notify_gtk(object, pspec);
    }
}

void on_columns_changed(GtkTreeView*, gpointer data) {
    BrenvikListAccessible* table = as_table(data);
    drop_cells(table);
    g_signal_emit_by_name(table, "model-changed");
}

// The view moves its cursor first and its focus column after, so the focused cell is looked at
// once both are in place.
void on_cursor_moved(gpointer data) {
    ListState& state = *as_table(data)->state;
    // Only one idle source exists at a time, so several cursor-changed signals before it runs lead
    // to a single focus_cursor call.
    if (state.focus_update == 0) {
        state.focus_update = g_idle_add(
            [](gpointer data) {
                // Cleared before focus_cursor, so a cursor move during that call can schedule
                // again.
                as_table(data)->state->focus_update = 0;
                focus_cursor(as_table(data));
                return G_SOURCE_REMOVE;
            },
            data);
    }
}

// Only tells of the change; the cells stay, since no row moved.
void on_selection_changed(GtkTreeSelection*, gpointer data) {
    g_signal_emit_by_name(data, "selection-changed");
}

// --- the table's interfaces

gint table_get_n_children(AtkObject* object) {
    GtkTreeView* view = view_of(as_table(object));
    // The header row plus the rows, each with one child per visible column: 3 rows and 2 columns
    // give 8 children, where 0-1 are the headers and 2-7 the cells. No columns gives 0.
    return view ? (row_count(view) + 1) * column_count(view) : 0;
}

AtkObject* table_ref_child(AtkObject* object, gint index) {
    BrenvikListAccessible* table = as_table(object);
    GtkTreeView* view = view_of(table);
    const int columns = column_count(view);
    if (!view || columns == 0 || index < 0) {
        return nullptr;
    }
    // The first `columns` indices are the headers; the header gets a reference here because
    // ref_child hands out a new one.
    if (index < columns) {
        AtkObject* header = header_of(column_at(view, index));
        return header ? ATK_OBJECT(g_object_ref(header)) : nullptr;
    }
    // For example, index 5 with 2 columns is row 5 / 2 - 1 = 1, column 1; ref_cell returns null
    // past the last row.
    return ATK_OBJECT(ref_cell(table, index / columns - 1, index % columns));
}

void table_initialize(AtkObject* object, gpointer data) {
    parent_class_of<AtkObjectClass>(brenvik_list_accessible_get_type())->initialize(object, data);
    BrenvikListAccessible* table = as_table(object);
    GtkTreeView* view = GTK_TREE_VIEW(data);
    // g_signal_connect_object ties each handler's life to the table, so no handler outlives it.
    // cursor-changed is swapped, which gives on_cursor_moved the table as its only argument.
    g_signal_connect_object(view, "columns-changed", G_CALLBACK(on_columns_changed), table, GConnectFlags(0));
    g_signal_connect_object(view, "cursor-changed", G_CALLBACK(on_cursor_moved), table, G_CONNECT_SWAPPED);
    g_signal_connect_object(gtk_tree_view_get_selection(view), "changed", G_CALLBACK(on_selection_changed),
                            table, GConnectFlags(0));
    watch_model(table);
    object->role = ATK_ROLE_TABLE;
}

AtkObject* table_ref_at(AtkTable* table, gint row, gint column) {
    return ATK_OBJECT(ref_cell(as_table(table), row, column));
}

gint table_get_index_at(AtkTable* table, gint row, gint column) {
    GtkTreeView* view = view_of(as_table(table));
    const int columns = column_count(view);
    if (!view || row < 0 || row >= row_count(view) || column < 0 || column >= columns) {
        return -1;
    }
    // The inverse of ref_child: row 1, column 1 with 2 columns gives 5. Out-of-range rows or
    // columns give -1.
    return (row + 1) * columns + column;
}

gint table_get_column_at_index(AtkTable* table, gint index) {
    const int columns = column_count(view_of(as_table(table)));
    return columns > 0 && index >= 0 ? index % columns : -1;
}

gint table_get_row_at_index(AtkTable* table, gint index) {
    const int columns = column_count(view_of(as_table(table)));
    // Header indices give -1: with 2 columns, indices 0 and 1 come out as row -1.
    return columns > 0 && index >= 0 ? index / columns - 1 : -1;
}

gint table_get_n_columns(AtkTable* table) {
    return column_count(view_of(as_table(table)));
}

gint table_get_n_rows(AtkTable* table) {
    GtkTreeView* view = view_of(as_table(table));
    return view ? row_count(view) : 0;
}

AtkObject* table_get_column_header(AtkTable* table, gint column) {
    GtkTreeView* view = view_of(as_table(table));
    // The header is returned without a new reference, unlike in ref_child.
    return view ? header_of(column_at(view, column)) : nullptr;
}

const gchar* table_get_column_description(AtkTable* table, gint column) {
    GtkTreeView* view = view_of(as_table(table));
    GtkTreeViewColumn* found = view ? column_at(view, column) : nullptr;
    return found ? gtk_tree_view_column_get_title(found) : nullptr;
}

gboolean table_is_row_selected(AtkTable* table, gint row) {
    GtkTreeView* view = view_of(as_table(table));
    return view && row >= 0 && row < row_count(view) && row_selected(view, row);
}

gboolean table_is_selected(AtkTable* table, gint row, gint) {
    // Selection is by rows, so the column does not matter.
    return table_is_row_selected(table, row);
}

gint table_get_selected_rows(AtkTable* table, gint** selected) {
    GtkTreeView* view = view_of(as_table(table));
    const auto rows = view ? selected_rows(view) : std::vector<int>{};
    if (selected) {
        *selected = rows.empty() ? nullptr : g_new(gint, rows.size());
        std::copy(rows.begin(), rows.end(), *selected ? *selected : nullptr);
    }
    return static_cast<gint>(rows.size());
}

gboolean select_row(GtkTreeView* view, gint row, bool select) {
    if (!view || row < 0 || row >= row_count(view)) {
        return FALSE;
    }
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    // Selecting is refused when the view allows no selection; unselecting is always tried for a
    // row in range.
    if (select && gtk_tree_selection_get_mode(selection) == GTK_SELECTION_NONE) {
        return FALSE;
    }
    GtkTreePath* path = path_of(row);
    if (select) {
        gtk_tree_selection_select_path(selection, path);
    } else {
        gtk_tree_selection_unselect_path(selection, path);
    }
    gtk_tree_path_free(path);
    return TRUE;
}

gboolean table_add_row_selection(AtkTable* table, gint row) {
    return select_row(view_of(as_table(table)), row, true);
}

gboolean table_remove_row_selection(AtkTable* table, gint row) {
    return select_row(view_of(as_table(table)), row, false);
}

void table_table_init(AtkTableIface* iface) {
    iface->ref_at = table_ref_at;
    iface->get_index_at = table_get_index_at;
    iface->get_column_at_index = table_get_column_at_index;
    iface->get_row_at_index = table_get_row_at_index;
    iface->get_n_columns = table_get_n_columns;
    iface->get_n_rows = table_get_n_rows;
    iface->get_column_header = table_get_column_header;
    iface->get_column_description = table_get_column_description;
    iface->is_row_selected = table_is_row_selected;
    iface->is_selected = table_is_selected;
    iface->get_selected_rows = table_get_selected_rows;
    iface->add_row_selection = table_add_row_selection;
    iface->remove_row_selection = table_remove_row_selection;
}

gboolean selection_add(AtkSelection* selection, gint index) {
    // The child index becomes a row first; a header index gives row -1, which select_row refuses.
    return table_add_row_selection(ATK_TABLE(selection), table_get_row_at_index(ATK_TABLE(selection), index));
}

gboolean selection_remove(AtkSelection* selection, gint index) {
    // The index counts selected children (rows) as ref_selection does.
    GtkTreeView* view = view_of(as_table(selection));
    const auto rows = view ? selected_rows(view) : std::vector<int>{};
    // For example, with rows 2 and 5 selected, index 1 unselects row 5.
    return index >= 0 && index < static_cast<int>(rows.size()) && select_row(view, rows[index], false);
}

gboolean selection_clear(AtkSelection* selection) {
    GtkTreeView* view = view_of(as_table(selection));
    if (!view) {
        return FALSE;
    }
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(view));
    return TRUE;
}

gboolean selection_select_all(AtkSelection* selection) {
    GtkTreeView* view = view_of(as_table(selection));
    // Works only in multiple mode; any other mode reports failure and changes nothing.
    if (!view || gtk_tree_selection_get_mode(gtk_tree_view_get_selection(view)) != GTK_SELECTION_MULTIPLE) {
        return FALSE;
    }
    gtk_tree_selection_select_all(gtk_tree_view_get_selection(view));
    return TRUE;
}

// The selected children are the first cells of the selected rows.
AtkObject* selection_ref(AtkSelection* selection, gint index) {
    BrenvikListAccessible* table = as_table(selection);
    GtkTreeView* view = view_of(table);
    const auto rows = view ? selected_rows(view) : std::vector<int>{};
    if (index < 0 || index >= static_cast<int>(rows.size())) {
        return nullptr;
    }
    // Column 0 stands for the row, so each selected row counts as one selected child.
    return ATK_OBJECT(ref_cell(table, rows[index], 0));
}

gint selection_count(AtkSelection* selection) {
    GtkTreeView* view = view_of(as_table(selection));
    // Counted in rows, the same unit that ref_selection indexes by.
    return view ? gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(view)) : 0;
}

gboolean selection_is_child_selected(AtkSelection* selection, gint index) {
    // Header indices map to row -1, which is never selected.
    return table_is_row_selected(ATK_TABLE(selection), table_get_row_at_index(ATK_TABLE(selection), index));
}

void table_selection_init(AtkSelectionIface* iface) {
    iface->add_selection = selection_add;
    iface->remove_selection = selection_remove;
    iface->clear_selection = selection_clear;
    iface->select_all_selection = selection_select_all;
    iface->ref_selection = selection_ref;
    iface->get_selection_count = selection_count;
    iface->is_child_selected = selection_is_child_selected;
}

AtkObject* table_ref_accessible_at_point(AtkComponent* component, gint x, gint y, AtkCoordType coord_type) {
    BrenvikListAccessible* table = as_table(component);
    GtkTreeView* view = view_of(table);
    if (!view) {
        return nullptr;
    }
    gint view_x = 0;
    gint view_y = 0;
    gint width = 0;
    gint height = 0;
    // The point is made relative to the table's own extents in the same coordinate type, then
    // moved into the view's bin window, where the rows are laid out.
    atk_component_get_extents(component, &view_x, &view_y, &width, &height, coord_type);
    gint bin_x = 0;
    gint bin_y = 0;
    gtk_tree_view_convert_widget_to_bin_window_coords(view, x - view_x, y - view_y, &bin_x, &bin_y);
    GtkTreePath* path = nullptr;
    GtkTreeViewColumn* column = nullptr;
    // Null when the point is off every row.
    if (!gtk_tree_view_get_path_at_pos(view, bin_x, bin_y, &path, &column, nullptr, nullptr)) {
        return nullptr;
    }
    const int row = row_of(path);
    gtk_tree_path_free(path);
    // A column that is not among the visible ones gives index -1, which ref_cell refuses.
    return ATK_OBJECT(ref_cell(table, row, column_index(view, column)));
}

// The widget's extents and the rest stay the toolkit's; the point is looked up in our cells.
void table_component_init(AtkComponentIface* iface) {
    const auto* parent = static_cast<const AtkComponentIface*>(g_type_interface_peek_parent(iface));
    // The header holds this interface's own type ids. Copying the parent's whole table over it
    // would lose them, so the header is saved and put back.
    const GTypeInterface header = iface->parent;
    *iface = *parent;
    iface->parent = header;
    // Only hit testing is replaced, so it finds cells through ref_cell rather than the toolkit's.
    iface->ref_accessible_at_point = table_ref_accessible_at_point;
}

}  // namespace

// Derived from the toolkit's tree view accessible, whose type the toolkit's own code expects of
// every tree view's accessible (a changed row casts it and looks in its cache of cells, which
// stays empty here; ListViewTest.AChangedRowIsToldThroughTheToolkitsType), with every part that
// reads rows or cells replaced: the toolkit's cells would hold on to the view's rows, of whose
// going this accessible is not told.
G_DEFINE_TYPE_WITH_CODE(BrenvikListAccessible, brenvik_list_accessible, GTK_TYPE_TREE_VIEW_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE, table_table_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, table_selection_init)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, table_component_init))

void brenvik_list_accessible_init(BrenvikListAccessible* table) {
    // ListState has C++ members that GObject allocation does not construct, so it lives on the
    // heap and finalize deletes it.
    table->state = new ListState;
}

// The view is going: no more cells, no more model.
void release_table(BrenvikListAccessible* table) {
    // Each step leaves the state empty, so a second call, as from finalize after the view has
    // gone, changes nothing.
    drop_cells(table);
    ListState& state = *table->state;
    if (state.focus_update != 0) {
        // The idle callback reads `state`, so it must not run after the table is gone.
        g_source_remove(state.focus_update);
        state.focus_update = 0;
    }
    unwatch_model(state);
}

void brenvik_list_accessible_finalize(GObject* object) {
    BrenvikListAccessible* table = as_table(object);
    release_table(table);
    // Deleted only after release_table, which still reads the state.
    delete table->state;
    G_OBJECT_CLASS(brenvik_list_accessible_parent_class)->finalize(object);
}

void brenvik_list_accessible_class_init(BrenvikListAccessibleClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = brenvik_list_accessible_finalize;
    // Only initialize, the child count and child lookup, and the widget notifications are
    // replaced; the rest of AtkObject stays the toolkit's.
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = table_initialize;
    atk->get_n_children = table_get_n_children;
    atk->ref_child = table_ref_child;
    GTK_WIDGET_ACCESSIBLE_CLASS(klass)->notify_gtk = table_notify_gtk;
}

}  // namespace brenvik::ui::list_a11y
