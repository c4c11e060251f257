/*
 * Reads from the tree view what the table accessible needs, and makes the cell objects it hands
 * out. ref_cell creates cells on first request and caches them in the table's state by child
 * index, with the cache holding one reference to each. drop_cells marks them defunct, cuts them
 * from the table and lets that reference go. A live cell keeps only its row and visible column,
 * and reads its name, states, extents and actions from the view at each call. A defunct cell,
 * whose table is null, reads nothing from the view.
 */
#include <algorithm>

#include "ui/list/list_accessible.h"

namespace brenvik::ui::list_a11y {
namespace {

// Hidden columns are skipped, so indices shift: with A hidden, B is 0 and C is 1.
std::vector<GtkTreeViewColumn*> visible_columns(GtkTreeView* view) {
    std::vector<GtkTreeViewColumn*> columns;
    const int count = static_cast<int>(gtk_tree_view_get_n_columns(view));
    for (int i = 0; i < count; ++i) {
        GtkTreeViewColumn* column = gtk_tree_view_get_column(view, i);
        if (gtk_tree_view_column_get_visible(column)) {
            columns.push_back(column);
        }
    }
    return columns;
}

// The text a cell shows: its column's text renderers, filled from the row as for drawing.
std::string cell_text(GtkTreeView* view, int row, int column_number) {
    GtkTreeViewColumn* column = column_at(view, column_number);
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter iter;
    // Only top-level rows are looked up; a missing column, model or row gives empty text.
    if (!column || !model || row < 0 || !gtk_tree_model_iter_nth_child(model, &iter, nullptr, row)) {
        return {};
    }
    // Fills the renderers from the row as drawing does, so the text matches what is shown.
    gtk_tree_view_column_cell_set_cell_data(column, model, &iter, FALSE, FALSE);
    std::string text;
    GList* renderers = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    for (GList* link = renderers; link; link = link->next) {
        auto* renderer = static_cast<GtkCellRenderer*>(link->data);
        // Only visible text renderers count; other renderers add nothing.
        if (!GTK_IS_CELL_RENDERER_TEXT(renderer) || !gtk_cell_renderer_get_visible(renderer)) {
            continue;
        }
        gchar* part = nullptr;
        g_object_get(renderer, "text", &part, nullptr);
        if (part && *part) {
            // Non-empty parts are joined by one space: "1" and "Name" give "1 Name".
            text += (text.empty() ? "" : " ") + std::string(part);
        }
        // The property getter hands over a copy, which is freed here.
        g_free(part);
    }
    // Only the list is freed, not its renderers, which the column owns.
    g_list_free(renderers);
    return text;
}

}  // namespace

// --- what the table reads from its view

GtkTreeView* view_of(BrenvikListAccessible* table) {
    // A null table, or a table whose widget is gone, gives no view.
    GtkWidget* widget = table ? gtk_accessible_get_widget(GTK_ACCESSIBLE(table)) : nullptr;
    return widget ? GTK_TREE_VIEW(widget) : nullptr;
}

int column_count(GtkTreeView* view) {
    return view ? static_cast<int>(visible_columns(view).size()) : 0;
}

GtkTreeViewColumn* column_at(GtkTreeView* view, int index) {
    const auto columns = visible_columns(view);
    return index >= 0 && index < static_cast<int>(columns.size()) ? columns[index] : nullptr;
}

int column_index(GtkTreeView* view, GtkTreeViewColumn* column) {
    const auto columns = visible_columns(view);
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == column) {
            return static_cast<int>(i);
        }
    }
    // Gives -1 for a hidden column or one not in this view.
    return -1;
}

int row_count(GtkTreeView* view) {
    GtkTreeModel* model = view ? gtk_tree_view_get_model(view) : nullptr;
    // Only top-level rows count.
    return model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}

int row_of(GtkTreePath* path) {
    // A null path also gives -1.
    return path && gtk_tree_path_get_depth(path) == 1 ? gtk_tree_path_get_indices(path)[0] : -1;
}

GtkTreePath* path_of(int row) {
    // The -1 ends the index list; the caller frees the path.
    return gtk_tree_path_new_from_indices(row, -1);
}

bool row_selected(GtkTreeView* view, int row) {
    GtkTreePath* path = path_of(row);
    const bool selected = gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(view), path);
    gtk_tree_path_free(path);
    return selected;
}

std::vector<int> selected_rows(GtkTreeView* view) {
    std::vector<int> rows;
    GList* paths = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(view), nullptr);
    for (GList* link = paths; link; link = link->next) {
        // Rows come in the order the selection lists them.
        rows.push_back(row_of(static_cast<GtkTreePath*>(link->data)));
    }
    // Each path is freed along with the list.
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return rows;
}

AtkObject* header_of(GtkTreeViewColumn* column) {
    GtkWidget* button = column ? gtk_tree_view_column_get_button(column) : nullptr;
    // The button's accessible is returned without a new reference; a column without a button gives
    // null.
    return button ? gtk_widget_get_accessible(button) : nullptr;
}

// --- the table's cells

void drop_cells(BrenvikListAccessible* table) {
    ListState& state = *table->state;
    // Moved out and cleared first, so the state is empty, with no focused cell, before any
    // listener to the defunct change runs; a cell asked for then is a fresh one.
    auto cells = std::move(state.cells);
    state.cells.clear();
    state.focused = nullptr;
    for (auto& [index, cell] : cells) {
        // The table goes before the defunct notice, so the cell already answers as defunct.
        cell->table = nullptr;
        atk_object_notify_state_change(ATK_OBJECT(cell), ATK_STATE_DEFUNCT, TRUE);
        // Drops the cache's reference; a cell that a reader still holds lives on, defunct.
        g_object_unref(cell);
    }
}

// A new reference to the cell of that row and visible column, made when first asked for.
BrenvikListCell* ref_cell(BrenvikListAccessible* table, int row, int column) {
    GtkTreeView* view = view_of(table);
    const int columns = column_count(view);
    if (!view || row < 0 || row >= row_count(view) || column < 0 || column >= columns) {
        return nullptr;
    }
    // The same numbering as the table's children: row 0, column 1 with 3 columns is 4.
    const int index = (row + 1) * columns + column;
    auto& cells = table->state->cells;
    auto found = cells.find(index);
    if (found == cells.end()) {
        auto* cell = as_cell(g_object_new(brenvik_list_cell_get_type(), nullptr));
        cell->table = table;
        cell->row = row;
        cell->column = column;
        // The new cell's first reference belongs to the cache.
        found = cells.emplace(index, cell).first;
    }
    // The returned reference is the caller's to release.
    return as_cell(g_object_ref(found->second));
}

// The cell the cursor is on (a new reference), or null.
BrenvikListCell* ref_cursor_cell(BrenvikListAccessible* table) {
    GtkTreeView* view = view_of(table);
    if (!view) {
        return nullptr;
    }
    GtkTreePath* path = nullptr;
    GtkTreeViewColumn* column = nullptr;
    gtk_tree_view_get_cursor(view, &path, &column);
    const int row = row_of(path);
    gtk_tree_path_free(path);
    // No cursor column, or a hidden one (index -1), falls back to column 0.
    const int index = column ? column_index(view, column) : 0;
    // No cursor row gives null.
    return row >= 0 ? ref_cell(table, row, std::max(index, 0)) : nullptr;
}

namespace {

// --- the cell's interfaces

GtkTreeView* cell_view(BrenvikListCell* cell) {
    return cell->table ? view_of(cell->table) : nullptr;
}

const gchar* cell_get_name(AtkObject* object) {
    BrenvikListCell* cell = as_cell(object);
    // A live cell refreshes its text at each call; a defunct one keeps the last text.
    if (GtkTreeView* view = cell_view(cell)) {
        *cell->text = cell_text(view, cell->row, cell->column);
    }
    // The pointer stays valid until the next call on this cell or its finalize, since the string
    // lives in the cell.
    return cell->text->c_str();
}

AtkObject* cell_get_parent(AtkObject* object) {
    BrenvikListCell* cell = as_cell(object);
    // No reference is added; a defunct cell has no parent.
    return cell->table ? ATK_OBJECT(cell->table) : nullptr;
}

gint cell_get_index_in_parent(AtkObject* object) {
    BrenvikListCell* cell = as_cell(object);
    GtkTreeView* view = cell_view(cell);
    // The same index that ref_cell filed the cell under, or -1 once defunct.
    return view ? (cell->row + 1) * column_count(view) + cell->column : -1;
}

bool cell_has_focus(BrenvikListCell* cell, GtkTreeView* view) {
    if (!gtk_widget_has_focus(GTK_WIDGET(view))) {
        return false;
    }
    BrenvikListCell* cursor = ref_cursor_cell(cell->table);
    // Pointers can be compared because ref_cell gives the cached object for the same row and
    // column.
    const bool focused = cursor == cell;
    if (cursor) {
        g_object_unref(cursor);
    }
    return focused;
}

GdkRectangle cell_area(BrenvikListCell* cell, GtkTreeView* view) {
    GdkRectangle area{};
    GtkTreePath* path = path_of(cell->row);
    // The area is in the view's bin window coordinates.
    gtk_tree_view_get_cell_area(view, path, column_at(view, cell->column), &area);
    gtk_tree_path_free(path);
    return area;
}

AtkStateSet* cell_ref_state_set(AtkObject* object) {
    AtkStateSet* states =
        parent_class_of<AtkObjectClass>(brenvik_list_cell_get_type())->ref_state_set(object);
    BrenvikListCell* cell = as_cell(object);
    GtkTreeView* view = cell_view(cell);
    // Also defunct when its row is past the end, even before the cells are dropped.
    if (!view || cell->row >= row_count(view)) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    for (const AtkStateType state : {ATK_STATE_TRANSIENT, ATK_STATE_ENABLED, ATK_STATE_SENSITIVE,
                                     ATK_STATE_SELECTABLE, ATK_STATE_FOCUSABLE, ATK_STATE_VISIBLE}) {
        atk_state_set_add_state(states, state);
    }
    GdkRectangle shown{};
    gtk_tree_view_get_visible_rect(view, &shown);
    GdkRectangle area = cell_area(cell, view);
    int y = 0;
    gtk_tree_view_convert_bin_window_to_tree_coords(view, 0, area.y, nullptr, &y);
    // Showing when mapped and overlapping the visible rect in tree coordinates. With a visible
    // rect at y 100, height 200, a cell at y 80, height 25 overlaps, since 105 > 100.
    if (gtk_widget_get_mapped(GTK_WIDGET(view)) && y + area.height > shown.y && y < shown.y + shown.height) {
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    }
    if (row_selected(view, cell->row)) {
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
    }
    if (cell_has_focus(cell, view)) {
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

void cell_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                      AtkCoordType coord_type) {
    BrenvikListCell* cell = as_cell(component);
    *x = *y = *width = *height = 0;
    GtkTreeView* view = cell_view(cell);
    if (!view) {
        return;
    }
    const GdkRectangle area = cell_area(cell, view);
    gint view_x = 0;
    gint view_y = 0;
    gint view_width = 0;
    gint view_height = 0;
    // The table's own position in the requested coordinate type, plus the cell's offset within the
    // widget, gives the cell's position.
    atk_component_get_extents(ATK_COMPONENT(cell->table), &view_x, &view_y, &view_width, &view_height,
                              coord_type);
    gint widget_x = 0;
    gint widget_y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(view, area.x, area.y, &widget_x, &widget_y);
    *x = view_x + widget_x;
    *y = view_y + widget_y;
    *width = area.width;
    *height = area.height;
}

gboolean cell_grab_focus(AtkComponent* component) {
    BrenvikListCell* cell = as_cell(component);
    GtkTreeView* view = cell_view(cell);
    if (!view) {
        return FALSE;
    }
    GtkTreePath* path = path_of(cell->row);
    // Moves the cursor to the cell without starting to edit; focus_cursor then tells of it from
    // its idle callback.
    gtk_tree_view_set_cursor(view, path, column_at(view, cell->column), FALSE);
    gtk_tree_path_free(path);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    return TRUE;
}

void cell_component_init(AtkComponentIface* iface) {
    iface->get_extents = cell_get_extents;
    iface->grab_focus = cell_grab_focus;
}

gchar* cell_get_text(AtkText* text, gint start, gint end) {
    const std::string whole = cell_get_name(ATK_OBJECT(text));
    const glong length = g_utf8_strlen(whole.c_str(), -1);
    // Offsets count characters, not bytes, and an end of -1 or past the length means the end. For
    // example, "Sat 1" with start 2 and end -1 gives "t 1".
    if (end < 0 || end > length) {
        end = static_cast<gint>(length);
    }
    // Start is clamped into 0..end, so a start after the end gives empty text.
    start = std::clamp(start, 0, end);
    // The caller frees the result.
    return g_utf8_substring(whole.c_str(), start, end);
}

gint cell_get_character_count(AtkText* text) {
    return static_cast<gint>(g_utf8_strlen(cell_get_name(ATK_OBJECT(text)), -1));
}

gunichar cell_get_character_at_offset(AtkText* text, gint offset) {
    const gchar* whole = cell_get_name(ATK_OBJECT(text));
    // Offsets outside the text give 0.
    if (offset < 0 || offset >= g_utf8_strlen(whole, -1)) {
        return 0;
    }
    return g_utf8_get_char(g_utf8_offset_to_pointer(whole, offset));
}

void cell_text_init(AtkTextIface* iface) {
    iface->get_text = cell_get_text;
    iface->get_character_count = cell_get_character_count;
    iface->get_character_at_offset = cell_get_character_at_offset;
}

gboolean cell_do_action(AtkAction* action, gint index) {
    BrenvikListCell* cell = as_cell(action);
    GtkTreeView* view = cell_view(cell);
    // There is only one action, index 0.
    if (!view || index != 0) {
        return FALSE;
    }
    GtkTreePath* path = path_of(cell->row);
    // Emits row-activated for this row and column, as activating the row in the view does.
    gtk_tree_view_row_activated(view, path, column_at(view, cell->column));
    gtk_tree_path_free(path);
    return TRUE;
}

gint cell_get_n_actions(AtkAction*) {
    return 1;
}

const gchar* cell_get_action_name(AtkAction*, gint index) {
    return index == 0 ? "activate" : nullptr;
}

void cell_action_init(AtkActionIface* iface) {
    iface->do_action = cell_do_action;
    iface->get_n_actions = cell_get_n_actions;
    iface->get_name = cell_get_action_name;
}

gboolean cell_get_position(AtkTableCell* table_cell, gint* row, gint* column) {
    BrenvikListCell* cell = as_cell(table_cell);
    *row = cell->row;
    *column = cell->column;
    // The position is filled in even when the cell is defunct, but only a live cell reports
    // success.
    return cell->table != nullptr;
}

gint cell_get_span(AtkTableCell*) {
    return 1;
}

AtkObject* cell_get_table(AtkTableCell* table_cell) {
    BrenvikListCell* cell = as_cell(table_cell);
    // A new reference here, unlike in get_parent.
    return cell->table ? ATK_OBJECT(g_object_ref(cell->table)) : nullptr;
}

GPtrArray* cell_get_column_header_cells(AtkTableCell* table_cell) {
    BrenvikListCell* cell = as_cell(table_cell);
    // The array owns a reference to each header and drops it when freed.
    GPtrArray* headers = g_ptr_array_new_with_free_func(g_object_unref);
    if (GtkTreeView* view = cell_view(cell)) {
        if (AtkObject* header = header_of(column_at(view, cell->column))) {
            g_ptr_array_add(headers, g_object_ref(header));
        }
    }
    return headers;
}

GPtrArray* cell_get_row_header_cells(AtkTableCell*) {
    // There are no row headers; the caller frees the empty array.
    return g_ptr_array_new_with_free_func(g_object_unref);
}

void cell_table_cell_init(AtkTableCellIface* iface) {
    iface->get_position = cell_get_position;
    iface->get_row_span = cell_get_span;
    iface->get_column_span = cell_get_span;
    iface->get_table = cell_get_table;
    iface->get_column_header_cells = cell_get_column_header_cells;
    iface->get_row_header_cells = cell_get_row_header_cells;
}

}  // namespace

G_DEFINE_TYPE_WITH_CODE(BrenvikListCell, brenvik_list_cell, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, cell_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, cell_text_init)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, cell_action_init)
                                    G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE_CELL, cell_table_cell_init))

void brenvik_list_cell_init(BrenvikListCell* cell) {
    // Row and column stay -1 until ref_cell fills them in.
    cell->table = nullptr;
    cell->row = -1;
    cell->column = -1;
    // On the heap because GObject allocation runs no C++ constructors; finalize deletes it.
    cell->text = new std::string;
    ATK_OBJECT(cell)->role = ATK_ROLE_TABLE_CELL;
}

void brenvik_list_cell_finalize(GObject* object) {
    delete as_cell(object)->text;
    G_OBJECT_CLASS(brenvik_list_cell_parent_class)->finalize(object);
}

void brenvik_list_cell_class_init(BrenvikListCellClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = brenvik_list_cell_finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    // The name and states are read live; the parent and index follow from the stored table, row
    // and column.
    atk->get_name = cell_get_name;
    atk->get_parent = cell_get_parent;
    atk->get_index_in_parent = cell_get_index_in_parent;
    atk->ref_state_set = cell_ref_state_set;
}

}  // namespace brenvik::ui::list_a11y
