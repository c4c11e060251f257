/*
 * Exposes a tree view subclass to assistive technology as a flat ATK table, in place of the
 * toolkit's accessible for it. view_get_accessible creates the table once per view, keeps it in
 * the widget's qdata and initializes it. Initialization connects the table to the view's column,
 * cursor and selection signals and to the model's row signals. Each such change empties the
 * table's cell cache and re-emits the matching table signal. Cells are created on demand and read
 * text, state and geometry live from the view through their table pointer, row and column. Cursor
 * moves are folded into one idle callback that reports the focused cell. When the view is
 * finalized, the table is released and detached before its reference is dropped.
 */
#include "ui/list_view.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

// Three GObject types: the view, its accessible (a table of (rows + 1) x columns children: the
// column headers, then the cells row by row, as the toolkit's own tree view accessible counts
// them), and the accessible of one cell. A cell knows its table, row and column; any change of
// the rows or columns makes the cells given out so far defunct, and a screen reader asks again.

namespace brenvik::ui {
namespace {

struct BrenvikListAccessible;

// parent_instance must stay first so GObject casts work. row is a top-level model row and column a
// visible-column index, both fixed when ref_cell creates the cell.
struct BrenvikListCell {
    AtkObject parent_instance;
    BrenvikListAccessible* table;  // null once defunct
    int row;
    int column;         // among the visible columns
    // Held by pointer because GObject zero-fills instance memory and runs no C++ constructors. It
    // is allocated in init and deleted in finalize.
    std::string* text;  // the text last given out, kept alive for the caller
};
struct BrenvikListCellClass {
    AtkObjectClass parent_class;
};

// Held by pointer from the table for the same reason: it is created in the table's init and
// deleted in its finalize.
struct ListState {
    GtkTreeModel* model = nullptr;
    std::vector<gulong> model_handlers;
    // The key is the child index (row + 1) * columns + column, which only holds for the column
    // count at insertion. drop_cells empties the map whenever that count or the rows could change.
    std::unordered_map<int, BrenvikListCell*> cells;  // by child index, each with a reference
    // Borrows the cache's reference rather than holding its own, and is cleared whenever the cache
    // is emptied.
    BrenvikListCell* focused = nullptr;               // also in `cells`
    // Nonzero while an idle callback is pending. on_cursor_moved uses it to coalesce signals, and
    // release_table removes the source through it.
    guint focus_update = 0;                           // an idle source
};

struct BrenvikListAccessible {
    GtkTreeViewAccessible parent_instance;
    ListState* state;
};
struct BrenvikListAccessibleClass {
    GtkTreeViewAccessibleClass parent_class;
};

struct BrenvikListView {
    GtkTreeView parent_instance;
};
struct BrenvikListViewClass {
    GtkTreeViewClass parent_class;
};

GType brenvik_list_cell_get_type();
GType brenvik_list_accessible_get_type();
GType brenvik_list_view_get_type();

// The class a type's functions chain up to.
template <class Class>
Class* parent_class_of(GType type) {
    // Peeking is enough, because a parent class stays loaded as long as a class derived from it
    // exists.
    return static_cast<Class*>(g_type_class_peek(g_type_parent(type)));
}

BrenvikListCell* as_cell(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, brenvik_list_cell_get_type(), BrenvikListCell);
}
BrenvikListAccessible* as_table(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, brenvik_list_accessible_get_type(), BrenvikListAccessible);
}

// --- what the table reads from its view

GtkTreeView* view_of(BrenvikListAccessible* table) {
    // A null table, or one whose widget was cleared (as view_finalize does), gives null. Every
    // caller treats that as having no view.
    GtkWidget* widget = table ? gtk_accessible_get_widget(GTK_ACCESSIBLE(table)) : nullptr;
    return widget ? GTK_TREE_VIEW(widget) : nullptr;
}

// Hidden columns are left out, so numbers here differ from the view's own positions. With columns
// A, hidden B and C, C is visible column 1.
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
    return -1;
}

int row_count(GtkTreeView* view) {
    GtkTreeModel* model = view ? gtk_tree_view_get_model(view) : nullptr;
    // A null parent counts only top-level rows, so child rows of a tree model are never part of
    // the table.
    return model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}

int row_of(GtkTreePath* path) {
    // A null path, or one deeper than one level, becomes -1.
    return path && gtk_tree_path_get_depth(path) == 1 ? gtk_tree_path_get_indices(path)[0] : -1;
}

GtkTreePath* path_of(int row) {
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
    // The model out-parameter may be null. The list and the paths it holds are freed together
    // below.
    GList* paths = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(view), nullptr);
    for (GList* link = paths; link; link = link->next) {
        rows.push_back(row_of(static_cast<GtkTreePath*>(link->data)));
    }
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return rows;
}

AtkObject* header_of(GtkTreeViewColumn* column) {
    // The column header is the accessible of the column's header button. It is returned without a
    // new reference.
    GtkWidget* button = column ? gtk_tree_view_column_get_button(column) : nullptr;
    return button ? gtk_widget_get_accessible(button) : nullptr;
}

// The text a cell shows: its column's text renderers, filled from the row as for drawing.
std::string cell_text(GtkTreeView* view, int row, int column_number) {
    GtkTreeViewColumn* column = column_at(view, column_number);
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter iter;
    if (!column || !model || row < 0 || !gtk_tree_model_iter_nth_child(model, &iter, nullptr, row)) {
        return {};
    }
    // Loads this row's values into the column's renderers as drawing would, overwriting what the
    // last draw left. After this, each renderer's text property holds this row's value.
    gtk_tree_view_column_cell_set_cell_data(column, model, &iter, FALSE, FALSE);
    std::string text;
    GList* renderers = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    for (GList* link = renderers; link; link = link->next) {
        auto* renderer = static_cast<GtkCellRenderer*>(link->data);
        if (!GTK_IS_CELL_RENDERER_TEXT(renderer) || !gtk_cell_renderer_get_visible(renderer)) {
            continue;
        }
        gchar* part = nullptr;
        g_object_get(renderer, "text", &part, nullptr);
        // Visible text renderers are joined with one space and empty ones are skipped. "file.txt",
        // "" and "12 KB" give "file.txt 12 KB".
        if (part && *part) {
            text += (text.empty() ? "" : " ") + std::string(part);
        }
        g_free(part);
    }
    // The list does not own the renderers, so only the list itself is freed.
    g_list_free(renderers);
    return text;
}

// --- the table's cells

void drop_cells(BrenvikListAccessible* table) {
    ListState& state = *table->state;
    // The map is moved out before any notification runs. Anything the notifications call back into
    // then finds an empty cache and no focused cell; clear turns the moved-from map into a known
    // empty one.
    auto cells = std::move(state.cells);
    state.cells.clear();
    state.focused = nullptr;
    for (auto& [index, cell] : cells) {
        // Clearing the table pointer first makes the cell report itself defunct and stop reading
        // the view. The unref drops only the cache's reference, so a holder with its own reference
        // keeps an inert object.
        cell->table = nullptr;
        atk_object_notify_state_change(ATK_OBJECT(cell), ATK_STATE_DEFUNCT, TRUE);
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
    // Headers take children 0 to columns - 1. With 3 visible columns, row 0 column 2 is child (0 +
    // 1) * 3 + 2 = 5.
    const int index = (row + 1) * columns + column;
    auto& cells = table->state->cells;
    auto found = cells.find(index);
    if (found == cells.end()) {
        // The cache keeps this first reference, and the caller gets a second one just below.
        auto* cell = as_cell(g_object_new(brenvik_list_cell_get_type(), nullptr));
        cell->table = table;
        cell->row = row;
        cell->column = column;
        found = cells.emplace(index, cell).first;
    }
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
    // The path may come back null when there is no cursor; row_of turns it into -1, and then no
    // cell is made.
    gtk_tree_view_get_cursor(view, &path, &column);
    const int row = row_of(path);
    gtk_tree_path_free(path);
    // A cursor without a focus column falls back to visible column 0, and so does one whose column
    // is hidden (index -1).
    const int index = column ? column_index(view, column) : 0;
    return row >= 0 ? ref_cell(table, row, std::max(index, 0)) : nullptr;
}

// --- the cell's interfaces

GtkTreeView* cell_view(BrenvikListCell* cell) {
    return cell->table ? view_of(cell->table) : nullptr;
}

const gchar* cell_get_name(AtkObject* object) {
    BrenvikListCell* cell = as_cell(object);
    // A defunct cell keeps returning the last text it produced. The string lives in the cell, so
    // the pointer stays valid until the next call or finalize.
    if (GtkTreeView* view = cell_view(cell)) {
        *cell->text = cell_text(view, cell->row, cell->column);
    }
    return cell->text->c_str();
}

AtkObject* cell_get_parent(AtkObject* object) {
    BrenvikListCell* cell = as_cell(object);
    // Returned without a new reference, as get_parent callers expect.
    return cell->table ? ATK_OBJECT(cell->table) : nullptr;
}

gint cell_get_index_in_parent(AtkObject* object) {
    BrenvikListCell* cell = as_cell(object);
    GtkTreeView* view = cell_view(cell);
    // A defunct cell answers -1. Otherwise it answers the same index ref_cell uses as its cache
    // key.
    return view ? (cell->row + 1) * column_count(view) + cell->column : -1;
}

bool cell_has_focus(BrenvikListCell* cell, GtkTreeView* view) {
    if (!gtk_widget_has_focus(GTK_WIDGET(view))) {
        return false;
    }
    // May create and cache the cursor's cell. Comparing by pointer works because the cache hands
    // back the same object for the same index.
    BrenvikListCell* cursor = ref_cursor_cell(cell->table);
    const bool focused = cursor == cell;
    if (cursor) {
        g_object_unref(cursor);
    }
    return focused;
}

GdkRectangle cell_area(BrenvikListCell* cell, GtkTreeView* view) {
    GdkRectangle area{};
    GtkTreePath* path = path_of(cell->row);
    // The area comes back in bin-window coordinates.
    gtk_tree_view_get_cell_area(view, path, column_at(view, cell->column), &area);
    gtk_tree_path_free(path);
    return area;
}

AtkStateSet* cell_ref_state_set(AtkObject* object) {
    AtkStateSet* states =
        parent_class_of<AtkObjectClass>(brenvik_list_cell_get_type())->ref_state_set(object);
    BrenvikListCell* cell = as_cell(object);
    GtkTreeView* view = cell_view(cell);
    // A row at or past the row count has gone, even if the cache has not been dropped yet.
    if (!view || cell->row >= row_count(view)) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    // TRANSIENT marks the cell as one made on demand rather than kept for the view's lifetime.
    for (const AtkStateType state : {ATK_STATE_TRANSIENT, ATK_STATE_ENABLED, ATK_STATE_SENSITIVE,
                                     ATK_STATE_SELECTABLE, ATK_STATE_FOCUSABLE, ATK_STATE_VISIBLE}) {
        atk_state_set_add_state(states, state);
    }
    GdkRectangle shown{};
    gtk_tree_view_get_visible_rect(view, &shown);
    GdkRectangle area = cell_area(cell, view);
    int y = 0;
    // The visible rect is in tree coordinates and the cell area in bin-window coordinates, so the
    // row's y is converted before comparing.
    gtk_tree_view_convert_bin_window_to_tree_coords(view, 0, area.y, nullptr, &y);
    // Any overlap counts as showing. A row at y 90 with height 20 against a rect at y 0 with
    // height 100 is showing.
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
    // The outputs are zeroed right after the cast, so a defunct cell reports a zero box.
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
    // The table's extents give the widget's origin in the requested coordinate type. The cell's
    // bin-window position is converted to widget coordinates and added to it.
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
    // FALSE opens no editor. Moving the cursor is what makes this cell the focused one.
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
    // Offsets count characters, not bytes. An end of -1 or past the end means the end, and start
    // is clamped into 0..end, so (2, -1) on "abcd" gives "cd".
    const std::string whole = cell_get_name(ATK_OBJECT(text));
    const glong length = g_utf8_strlen(whole.c_str(), -1);
    if (end < 0 || end > length) {
        end = static_cast<gint>(length);
    }
    start = std::clamp(start, 0, end);
    return g_utf8_substring(whole.c_str(), start, end);
}

gint cell_get_character_count(AtkText* text) {
    return static_cast<gint>(g_utf8_strlen(cell_get_name(ATK_OBJECT(text)), -1));
}

gunichar cell_get_character_at_offset(AtkText* text, gint offset) {
    const gchar* whole = cell_get_name(ATK_OBJECT(text));
    // An offset outside the text gives character 0.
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
    if (!view || index != 0) {
        return FALSE;
    }
    GtkTreePath* path = path_of(cell->row);
    // Emits the view's row-activated for this row and column, as a double-click or Enter would.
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
    // The position is written even for a defunct cell, but FALSE tells the caller it no longer
    // belongs to a table.
    return cell->table != nullptr;
}

gint cell_get_span(AtkTableCell*) {
    return 1;
}

AtkObject* cell_get_table(AtkTableCell* table_cell) {
    BrenvikListCell* cell = as_cell(table_cell);
    // Unlike get_parent, this hands the caller a new reference.
    return cell->table ? ATK_OBJECT(g_object_ref(cell->table)) : nullptr;
}

GPtrArray* cell_get_column_header_cells(AtkTableCell* table_cell) {
    BrenvikListCell* cell = as_cell(table_cell);
    // The array frees its entries when dropped, so each header added is given a reference of its
    // own.
    GPtrArray* headers = g_ptr_array_new_with_free_func(g_object_unref);
    if (GtkTreeView* view = cell_view(cell)) {
        if (AtkObject* header = header_of(column_at(view, cell->column))) {
            g_ptr_array_add(headers, g_object_ref(header));
        }
    }
    return headers;
}

GPtrArray* cell_get_row_header_cells(AtkTableCell*) {
    // The table has no row headers, so the caller gets an empty array that it owns.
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

G_DEFINE_TYPE_WITH_CODE(BrenvikListCell, brenvik_list_cell, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, cell_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, cell_text_init)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, cell_action_init)
                                    G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE_CELL, cell_table_cell_init))

void brenvik_list_cell_init(BrenvikListCell* cell) {
    cell->table = nullptr;
    cell->row = -1;
    cell->column = -1;
    // GObject instance memory is zero-filled, not constructed, so the string is allocated here and
    // deleted in finalize.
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
    atk->get_name = cell_get_name;
    atk->get_parent = cell_get_parent;
    atk->get_index_in_parent = cell_get_index_in_parent;
    atk->ref_state_set = cell_ref_state_set;
}

// --- the table: what it tells of changes

void focus_cursor(BrenvikListAccessible* table) {
    // Only a change is reported. The old cell loses FOCUSED, the table announces the new active
    // descendant, and the new cell gains FOCUSED only while the view has keyboard focus.
    BrenvikListCell* cell = ref_cursor_cell(table);
    ListState& state = *table->state;
    if (cell == state.focused) {
        if (cell) {
            // The reference from ref_cursor_cell is dropped on every path, because focused borrows
            // the cache's reference.
            g_object_unref(cell);
        }
        return;
    }
    if (state.focused) {
        atk_object_notify_state_change(ATK_OBJECT(state.focused), ATK_STATE_FOCUSED, FALSE);
    }
    state.focused = cell;  // the cache holds it
    if (cell) {
        g_signal_emit_by_name(table, "active-descendant-changed", cell);
        if (gtk_widget_has_focus(GTK_WIDGET(view_of(table)))) {
            atk_object_notify_state_change(ATK_OBJECT(cell), ATK_STATE_FOCUSED, TRUE);
        }
        g_object_unref(cell);
    }
}

void on_row_inserted(GtkTreeModel*, GtkTreePath* path, GtkTreeIter*, gpointer data) {
    BrenvikListAccessible* table = as_table(data);
    // The cache is dropped before the signal, so a screen reader that asks for children in
    // response gets cells for the new row numbering.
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
    // A reorder carries no positions, so every cell is dropped and only the bare signal goes out.
    g_signal_emit_by_name(table, "row-reordered");
}

void unwatch_model(ListState& state) {
    if (state.model) {
        for (const gulong handler : state.model_handlers) {
            // The handlers carry the table as data, so they are disconnected before the model
            // reference goes.
            g_signal_handler_disconnect(state.model, handler);
        }
        state.model_handlers.clear();
        g_clear_object(&state.model);
    }
}

// Follows the rows of the view's model from now on (none without one).
void watch_model(BrenvikListAccessible* table) {
    ListState& state = *table->state;
    // Any earlier model is let go first, so at most one set of handlers is connected at a time.
    unwatch_model(state);
    GtkTreeView* view = view_of(table);
    GtkTreeModel* model = view ? gtk_tree_view_get_model(view) : nullptr;
    if (model) {
        // Holds its own reference, so the handlers can still be disconnected after the view has
        // let go of this model.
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
    // The notify arrives for the view. The table is found again through gtk_widget_get_accessible,
    // which view_get_accessible answers from the qdata.
    auto* table = as_table(gtk_widget_get_accessible(GTK_WIDGET(object)));
    if (g_strcmp0(pspec->name, "model") == 0) {
        drop_cells(table);
        watch_model(table);
        g_signal_emit_by_name(table, "model-changed");
    } else {
        // Other properties keep the toolkit's handling.
        parent_class_of<GtkWidgetAccessibleClass>(brenvik_list_accessible_get_type())
            ->notify_gtk(object, pspec);
    }
}

void on_columns_changed(GtkTreeView*, gpointer data) {
    BrenvikListAccessible* table = as_table(data);
    // A column shown, hidden, added or moved shifts every cell index, so the whole table is
    // announced as changed.
    drop_cells(table);
    g_signal_emit_by_name(table, "model-changed");
}

// The view moves its cursor first and its focus column after, so the focused cell is looked at
// once both are in place.
void on_cursor_moved(gpointer data) {
    ListState& state = *as_table(data)->state;
    if (state.focus_update == 0) {
        // At most one idle source exists at a time. Several cursor-changed signals before the main
        // loop idles lead to a single focus_cursor.
        state.focus_update = g_idle_add(
            [](gpointer data) {
                // Reset before focus_cursor runs, so a cursor move made during it can schedule a
                // new pass.
                as_table(data)->state->focus_update = 0;
                focus_cursor(as_table(data));
                return G_SOURCE_REMOVE;
            },
            data);
    }
}

void on_selection_changed(GtkTreeSelection*, gpointer data) {
    // Selection changes of the view are re-emitted on the table unchanged.
    g_signal_emit_by_name(data, "selection-changed");
}

// --- the table's interfaces

gint table_get_n_children(AtkObject* object) {
    GtkTreeView* view = view_of(as_table(object));
    // With 4 rows and 3 visible columns, 3 headers and 12 cells make 15 children. With no visible
    // columns there are none.
    return view ? (row_count(view) + 1) * column_count(view) : 0;
}

AtkObject* table_ref_child(AtkObject* object, gint index) {
    BrenvikListAccessible* table = as_table(object);
    GtkTreeView* view = view_of(table);
    const int columns = column_count(view);
    if (!view || columns == 0 || index < 0) {
        return nullptr;
    }
    if (index < columns) {
        AtkObject* header = header_of(column_at(view, index));
        return header ? ATK_OBJECT(g_object_ref(header)) : nullptr;
    }
    // With 3 columns, index 5 is row 5 / 3 - 1 = 0, column 2. Indices past the last row get null
    // from ref_cell's range check.
    return ATK_OBJECT(ref_cell(table, index / columns - 1, index % columns));
}

void table_initialize(AtkObject* object, gpointer data) {
    // The parent initializes its part first; the role set at the end replaces whatever role it
    // chose.
    parent_class_of<AtkObjectClass>(brenvik_list_accessible_get_type())->initialize(object, data);
    BrenvikListAccessible* table = as_table(object);
    GtkTreeView* view = GTK_TREE_VIEW(data);
    // Connections made with g_signal_connect_object end by themselves when the table is finalized.
    g_signal_connect_object(view, "columns-changed", G_CALLBACK(on_columns_changed), table, GConnectFlags(0));
    // Swapped, so on_cursor_moved receives the table as its only argument.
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
    return (row + 1) * columns + column;
}

gint table_get_column_at_index(AtkTable* table, gint index) {
    const int columns = column_count(view_of(as_table(table)));
    // Header indices (below columns) map to their own column. Index 5 with 3 columns is column 2.
    return columns > 0 && index >= 0 ? index % columns : -1;
}

gint table_get_row_at_index(AtkTable* table, gint index) {
    const int columns = column_count(view_of(as_table(table)));
    // Header indices give row -1. Index 5 with 3 columns gives row 0.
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

// Only whole rows are selectable, so the column is ignored.
gboolean table_is_selected(AtkTable* table, gint row, gint) {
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
    // Selecting fails when the selection mode is NONE, but unselecting is still carried out.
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
    // The child index is mapped to a row. A header index maps to -1 and select_row refuses it.
    return table_add_row_selection(ATK_TABLE(selection), table_get_row_at_index(ATK_TABLE(selection), index));
}

gboolean selection_remove(AtkSelection* selection, gint index) {
    // The index counts selected children (rows) as ref_selection does.
    GtkTreeView* view = view_of(as_table(selection));
    const auto rows = view ? selected_rows(view) : std::vector<int>{};
    // Indexes the sorted selected rows, not table children. With rows 2 and 7 selected, index 1
    // unselects row 7.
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
    // Selecting all is allowed only in MULTIPLE mode and fails in every other mode.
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
    // Each selected row is represented by its cell in visible column 0.
    return ATK_OBJECT(ref_cell(table, rows[index], 0));
}

gint selection_count(AtkSelection* selection) {
    GtkTreeView* view = view_of(as_table(selection));
    return view ? gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(view)) : 0;
}

gboolean selection_is_child_selected(AtkSelection* selection, gint index) {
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
    // Uses the table's extents, which stay the toolkit's, to find the widget's origin in the same
    // coordinate type as the point.
    atk_component_get_extents(component, &view_x, &view_y, &width, &height, coord_type);
    gint bin_x = 0;
    gint bin_y = 0;
    // The point is made relative to the widget and then converted to the bin-window coordinates
    // that get_path_at_pos expects.
    gtk_tree_view_convert_widget_to_bin_window_coords(view, x - view_x, y - view_y, &bin_x, &bin_y);
    GtkTreePath* path = nullptr;
    GtkTreeViewColumn* column = nullptr;
    if (!gtk_tree_view_get_path_at_pos(view, bin_x, bin_y, &path, &column, nullptr, nullptr)) {
        return nullptr;
    }
    const int row = row_of(path);
    gtk_tree_path_free(path);
    // A point on a nested row gives row -1, and ref_cell returns null for it.
    return ATK_OBJECT(ref_cell(table, row, column_index(view, column)));
}

// The widget's extents and the rest stay the toolkit's; the point is looked up in our cells.
void table_component_init(AtkComponentIface* iface) {
    // The parent's whole interface is copied so unset entries keep the toolkit's behaviour. The
    // GTypeInterface header is put back, since the copy overwrote it.
    const auto* parent = static_cast<const AtkComponentIface*>(g_type_interface_peek_parent(iface));
    const GTypeInterface header = iface->parent;
    *iface = *parent;
    iface->parent = header;
    iface->ref_accessible_at_point = table_ref_accessible_at_point;
}

// Derived from the toolkit's tree view accessible, whose type the toolkit's own code expects of
// every tree view's accessible, with every part that reads rows or cells replaced: the toolkit's
// cells would hold on to the view's rows, of whose going this accessible is not told.
G_DEFINE_TYPE_WITH_CODE(BrenvikListAccessible, brenvik_list_accessible, GTK_TYPE_TREE_VIEW_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE, table_table_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, table_selection_init)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, table_component_init))

void brenvik_list_accessible_init(BrenvikListAccessible* table) {
    table->state = new ListState;
}

// The view is going: no more cells, no more model.
void release_table(BrenvikListAccessible* table) {
    // Order matters: cells are dropped and the idle source removed before the model goes. A
    // pending focus_cursor would otherwise run on a released table.
    drop_cells(table);
    ListState& state = *table->state;
    if (state.focus_update != 0) {
        g_source_remove(state.focus_update);
        state.focus_update = 0;
    }
    unwatch_model(state);
}

void brenvik_list_accessible_finalize(GObject* object) {
    BrenvikListAccessible* table = as_table(object);
    release_table(table);
    // Deleted only after release_table, which still reads and empties the state.
    delete table->state;
    G_OBJECT_CLASS(brenvik_list_accessible_parent_class)->finalize(object);
}

void brenvik_list_accessible_class_init(BrenvikListAccessibleClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = brenvik_list_accessible_finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = table_initialize;
    atk->get_n_children = table_get_n_children;
    atk->ref_child = table_ref_child;
    GTK_WIDGET_ACCESSIBLE_CLASS(klass)->notify_gtk = table_notify_gtk;
}

// --- the view

GQuark accessible_quark() {
    static const GQuark quark = g_quark_from_static_string("brenvik-list-accessible");
    return quark;
}

// Takes the place of GtkWidget's own, which would make the toolkit's tree view accessible and
// keep it where the view's every row change reaches it.
AtkObject* view_get_accessible(GtkWidget* widget) {
    auto* accessible = static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(widget), accessible_quark()));
    // Created once per view. The qdata is set without a destroy notify and holds the only
    // reference, which view_finalize drops.
    if (!accessible) {
        accessible = ATK_OBJECT(g_object_new(brenvik_list_accessible_get_type(), "widget", widget, nullptr));
        g_object_set_qdata(G_OBJECT(widget), accessible_quark(), accessible);
        // Initialized after being stored, so a get_accessible call made during initialization
        // finds this object instead of creating a second one.
        atk_object_initialize(accessible, widget);
    }
    return accessible;
}

// Signal handlers are gone by now, so nothing asks for the accessible again.
void view_finalize(GObject* object) {
    // Stealing removes the qdata without a notify. Detaching the widget makes view_of return null
    // for any reference still held elsewhere.
    if (auto* accessible = static_cast<AtkObject*>(g_object_steal_qdata(object, accessible_quark()))) {
        release_table(as_table(accessible));
        gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible), nullptr);
        g_object_unref(accessible);
    }
    // Chains to GtkTreeView's finalize after the accessible is released.
    parent_class_of<GObjectClass>(brenvik_list_view_get_type())->finalize(object);
}

G_DEFINE_TYPE(BrenvikListView, brenvik_list_view, GTK_TYPE_TREE_VIEW)

void brenvik_list_view_init(BrenvikListView*) {}

void brenvik_list_view_class_init(BrenvikListViewClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = view_finalize;
    // Replaces GtkWidget's get_accessible for this view type only.
    GTK_WIDGET_CLASS(klass)->get_accessible = view_get_accessible;
}

}  // namespace

GType list_view_get_type() {
    // The only way code outside this file reaches the view type, whose GObject types stay in the
    // anonymous namespace.
    return brenvik_list_view_get_type();
}

}  // namespace brenvik::ui
