#include "ui/list/rows_model.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>

struct BrenvikRowsModel {
    GObject parent;
    brenvik::ui::RowsModel::Impl* impl;
};

struct BrenvikRowsModelClass {
    GObjectClass parent_class;
};

namespace brenvik::ui {

struct RowsModel::Impl {
    Columns columns;
    std::vector<Item> unsorted;
    std::vector<Item> rows;
    int stamp = 1;
    int sort_column = GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID;
    GtkSortType sort_order = GTK_SORT_ASCENDING;
    BrenvikRowsModel* object = nullptr;

    bool valid(const GtkTreeIter* iter) const {
        return iter && iter->stamp == stamp && GPOINTER_TO_SIZE(iter->user_data) < rows.size();
    }
    static size_t row(const GtkTreeIter* iter) { return GPOINTER_TO_SIZE(iter->user_data); }
    void set_iter(GtkTreeIter* iter, size_t row) const {
        iter->stamp = stamp;
        iter->user_data = GSIZE_TO_POINTER(row);
        iter->user_data2 = nullptr;
        iter->user_data3 = nullptr;
    }

    // The items in the order the sort column gives (as they are without one).
    std::vector<Item> sorted(std::vector<Item> items) const;
    // The items in the order of their keys in `column` (equal keys in the order given), from the
    // ranks when they cover every item, else from keys made now, which become the ranks.
    std::vector<Item> sorted_by(std::vector<Item> items, int column) const;

    // The place of every item last sorted by a column among them, equal keys at one place, kept
    // while the data's revision stays the same: sorting any of them again needs no keys.
    struct SortRanks {
        static constexpr uint32_t NONE = UINT32_MAX;
        int column = -1;
        uint64_t revision = 0;
        std::vector<uint32_t> rank;  // by item
    };
    mutable SortRanks ranks;
    // Sorts the rows anew and tells the views where each went.
    void sort();
};

}  // namespace brenvik::ui

namespace {

using brenvik::ui::RowsModel;

RowsModel::Impl* impl_of(gpointer model) {
    return reinterpret_cast<BrenvikRowsModel*>(model)->impl;
}

void tree_model_init(GtkTreeModelIface* iface);
void sortable_init(GtkTreeSortableIface* iface);
void drag_source_init(GtkTreeDragSourceIface* iface);

}  // namespace

G_DEFINE_TYPE_WITH_CODE(BrenvikRowsModel, brenvik_rows_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, tree_model_init)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_SORTABLE, sortable_init)
                                G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_DRAG_SOURCE, drag_source_init))

static void brenvik_rows_model_init(BrenvikRowsModel* self) {
    self->impl = nullptr;
}
static void brenvik_rows_model_class_init(BrenvikRowsModelClass*) {}

namespace {

GtkTreeModelFlags get_flags(GtkTreeModel*) {
    return GTK_TREE_MODEL_LIST_ONLY;
}

gint get_n_columns(GtkTreeModel* model) {
    return static_cast<gint>(impl_of(model)->columns.types.size());
}

GType get_column_type(GtkTreeModel* model, gint column) {
    const auto& types = impl_of(model)->columns.types;
    return column >= 0 && static_cast<size_t>(column) < types.size() ? types[column] : G_TYPE_INVALID;
}

gboolean get_iter(GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) {
    auto* impl = impl_of(model);
    if (gtk_tree_path_get_depth(path) != 1) {
        return FALSE;
    }
    const gint index = gtk_tree_path_get_indices(path)[0];
    if (index < 0 || static_cast<size_t>(index) >= impl->rows.size()) {
        return FALSE;
    }
    impl->set_iter(iter, static_cast<size_t>(index));
    return TRUE;
}

GtkTreePath* get_path(GtkTreeModel* model, GtkTreeIter* iter) {
    if (!impl_of(model)->valid(iter)) {
        return nullptr;
    }
    return gtk_tree_path_new_from_indices(static_cast<gint>(RowsModel::Impl::row(iter)), -1);
}

void get_value(GtkTreeModel* model, GtkTreeIter* iter, gint column, GValue* value) {
    auto* impl = impl_of(model);
    g_value_init(value, get_column_type(model, column));
    if (impl->valid(iter)) {
        // Called from the toolkit's C code, which an exception must never cross: a cell that
        // cannot be made stays empty.
        try {
            impl->columns.value(impl->rows[RowsModel::Impl::row(iter)], column, value);
        } catch (const std::exception& e) {
            g_warning("List cell not shown: %s", e.what());
        }
    }
}

gboolean iter_next(GtkTreeModel* model, GtkTreeIter* iter) {
    auto* impl = impl_of(model);
    if (!impl->valid(iter) || RowsModel::Impl::row(iter) + 1 >= impl->rows.size()) {
        iter->stamp = 0;
        return FALSE;
    }
    impl->set_iter(iter, RowsModel::Impl::row(iter) + 1);
    return TRUE;
}

gboolean iter_previous(GtkTreeModel* model, GtkTreeIter* iter) {
    auto* impl = impl_of(model);
    if (!impl->valid(iter) || RowsModel::Impl::row(iter) == 0) {
        iter->stamp = 0;
        return FALSE;
    }
    impl->set_iter(iter, RowsModel::Impl::row(iter) - 1);
    return TRUE;
}

gboolean iter_nth_child(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent, gint n) {
    auto* impl = impl_of(model);
    if (parent || n < 0 || static_cast<size_t>(n) >= impl->rows.size()) {
        return FALSE;
    }
    impl->set_iter(iter, static_cast<size_t>(n));
    return TRUE;
}

gboolean iter_children(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent) {
    return iter_nth_child(model, iter, parent, 0);
}

gboolean iter_has_child(GtkTreeModel*, GtkTreeIter*) {
    return FALSE;
}

gint iter_n_children(GtkTreeModel* model, GtkTreeIter* iter) {
    return iter ? 0 : static_cast<gint>(impl_of(model)->rows.size());
}

gboolean iter_parent(GtkTreeModel*, GtkTreeIter*, GtkTreeIter*) {
    return FALSE;
}

void tree_model_init(GtkTreeModelIface* iface) {
    iface->get_flags = get_flags;
    iface->get_n_columns = get_n_columns;
    iface->get_column_type = get_column_type;
    iface->get_iter = get_iter;
    iface->get_path = get_path;
    iface->get_value = get_value;
    iface->iter_next = iter_next;
    iface->iter_previous = iter_previous;
    iface->iter_children = iter_children;
    iface->iter_has_child = iter_has_child;
    iface->iter_n_children = iter_n_children;
    iface->iter_nth_child = iter_nth_child;
    iface->iter_parent = iter_parent;
}

gboolean get_sort_column_id(GtkTreeSortable* sortable, gint* column, GtkSortType* order) {
    auto* impl = impl_of(sortable);
    if (column) {
        *column = impl->sort_column;
    }
    if (order) {
        *order = impl->sort_order;
    }
    return impl->sort_column >= 0;
}

void set_sort_column_id(GtkTreeSortable* sortable, gint column, GtkSortType order) {
    auto* impl = impl_of(sortable);
    if (impl->sort_column == column && impl->sort_order == order) {
        return;
    }
    impl->sort_column = column;
    impl->sort_order = order;
    gtk_tree_sortable_sort_column_changed(sortable);
    impl->sort();
}

void set_sort_func(GtkTreeSortable*, gint, GtkTreeIterCompareFunc, gpointer, GDestroyNotify destroy) {
    // Columns sort by the comparison of the model's columns; a function given here is not used.
    (void)destroy;
}

void set_default_sort_func(GtkTreeSortable*, GtkTreeIterCompareFunc, gpointer, GDestroyNotify) {}

// The unsorted order is the default: a third click on a header gives it back.
gboolean has_default_sort_func(GtkTreeSortable*) {
    return TRUE;
}

// Every row may be dragged. The view's drag-data-get handler gives the rows' text, and a drop
// is done by the receiving list: the model neither hands rows over nor deletes them itself.
void drag_source_init(GtkTreeDragSourceIface* iface) {
    iface->row_draggable = [](GtkTreeDragSource*, GtkTreePath*) -> gboolean { return TRUE; };
    iface->drag_data_get = [](GtkTreeDragSource*, GtkTreePath*, GtkSelectionData*) -> gboolean {
        return FALSE;
    };
    iface->drag_data_delete = [](GtkTreeDragSource*, GtkTreePath*) -> gboolean { return FALSE; };
}

void sortable_init(GtkTreeSortableIface* iface) {
    iface->get_sort_column_id = get_sort_column_id;
    iface->set_sort_column_id = set_sort_column_id;
    iface->set_sort_func = set_sort_func;
    iface->set_default_sort_func = set_default_sort_func;
    iface->has_default_sort_func = has_default_sort_func;
}

}  // namespace

namespace brenvik::ui {

std::vector<RowsModel::Item> RowsModel::Impl::sorted(std::vector<Item> items) const {
    if (sort_column < 0 || static_cast<size_t>(sort_column) >= columns.types.size()) {
        return items;
    }
    items = sorted_by(std::move(items), sort_column);
    if (sort_order == GTK_SORT_DESCENDING) {
        std::reverse(items.begin(), items.end());
    }
    return items;
}

std::vector<RowsModel::Item> RowsModel::Impl::sorted_by(std::vector<Item> items, int column) const {
    const std::optional<uint64_t> revision =
        columns.data_revision ? std::optional(columns.data_revision()) : std::nullopt;
    if (revision && ranks.column == column && ranks.revision == *revision &&
        std::all_of(items.begin(), items.end(), [&](Item item) {
            return item < ranks.rank.size() && ranks.rank[item] != SortRanks::NONE;
        })) {
        std::stable_sort(items.begin(), items.end(),
                         [&](Item a, Item b) { return ranks.rank[a] < ranks.rank[b]; });
        return items;
    }
    // Keys are made once per row rather than once per comparison.
    struct Key {
        double number = 0;
        std::string text;
        Item item;
    };
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (const Item item : items) {
        Key key{0, {}, item};
        if (auto number = columns.sort_number ? columns.sort_number(item, column) : std::nullopt) {
            key.number = *number;
        } else {
            GValue value = G_VALUE_INIT;
            g_value_init(&value, columns.types[column]);
            try {
                columns.value(item, column, &value);
            } catch (const std::exception&) {
                // sorts as an empty cell
            }
            if (G_VALUE_HOLDS_STRING(&value) && g_value_get_string(&value)) {
                gchar* collated = g_utf8_collate_key(g_value_get_string(&value), -1);
                key.text = collated;
                g_free(collated);
            } else if (G_VALUE_HOLDS_INT(&value)) {
                key.number = g_value_get_int(&value);
            }
            g_value_unset(&value);
        }
        keys.push_back(std::move(key));
    }
    const auto less = [](const Key& a, const Key& b) {
        return a.number != b.number ? a.number < b.number : a.text < b.text;
    };
    std::stable_sort(keys.begin(), keys.end(), less);
    if (revision) {
        ranks.column = column;
        ranks.revision = *revision;
        ranks.rank.assign(ranks.rank.size(), SortRanks::NONE);
    }
    uint32_t rank = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        items[i] = keys[i].item;
        if (revision) {
            rank += i > 0 && less(keys[i - 1], keys[i]);
            if (items[i] >= ranks.rank.size()) {
                ranks.rank.resize(static_cast<size_t>(items[i]) + 1, SortRanks::NONE);
            }
            ranks.rank[items[i]] = rank;
        }
    }
    return items;
}

void RowsModel::Impl::sort() {
    std::vector<Item> sorted = this->sorted(unsorted);
    // Tell the views where each row went: new_order[new position] = old position.
    std::vector<gint> old_row_of(rows.size());
    {
        std::vector<std::pair<Item, gint>> old_rows;
        old_rows.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            old_rows.emplace_back(rows[i], static_cast<gint>(i));
        }
        std::sort(old_rows.begin(), old_rows.end());
        // Equal items (a row shown twice) keep their relative order.
        std::vector<size_t> used(old_rows.size(), 0);
        for (size_t i = 0; i < sorted.size(); ++i) {
            auto found =
                std::lower_bound(old_rows.begin(), old_rows.end(), std::make_pair(sorted[i], gint(-1)));
            size_t at = static_cast<size_t>(found - old_rows.begin());
            while (used[at]) {
                ++at;
            }
            used[at] = 1;
            old_row_of[i] = old_rows[at].second;
        }
    }
    rows = std::move(sorted);
    if (!rows.empty()) {
        GtkTreePath* path = gtk_tree_path_new();
        gtk_tree_model_rows_reordered(GTK_TREE_MODEL(object), path, nullptr, old_row_of.data());
        gtk_tree_path_free(path);
    }
}

RowsModel::RowsModel(Columns columns) : impl_(new Impl) {
    impl_->columns = std::move(columns);
    impl_->object = static_cast<BrenvikRowsModel*>(g_object_new(brenvik_rows_model_get_type(), nullptr));
    impl_->object->impl = impl_;
}

RowsModel::~RowsModel() {
    // Views may still hold the object for a moment; it answers as an empty list from now on.
    static Impl empty;
    impl_->object->impl = &empty;
    g_object_unref(impl_->object);
    delete impl_;
}

GtkTreeModel* RowsModel::gobj() const {
    return GTK_TREE_MODEL(impl_->object);
}

Glib::RefPtr<Gtk::TreeModel> RowsModel::model() const {
    return Glib::wrap(gobj(), true);
}

void RowsModel::set_items(std::vector<Item> items) {
    auto* model = gobj();
    // Attached views are told row by row so that they stay right; a model no view listens to
    // (detached for the change) just takes the rows.
    static const guint deleted = g_signal_lookup("row-deleted", GTK_TYPE_TREE_MODEL);
    static const guint inserted = g_signal_lookup("row-inserted", GTK_TYPE_TREE_MODEL);
    if (g_signal_has_handler_pending(model, deleted, 0, FALSE)) {
        while (!impl_->rows.empty()) {
            impl_->rows.pop_back();
            GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(impl_->rows.size()), -1);
            gtk_tree_model_row_deleted(model, path);
            gtk_tree_path_free(path);
        }
    }
    ++impl_->stamp;
    impl_->unsorted = std::move(items);
    impl_->rows = impl_->unsorted;
    impl_->ranks = {};
    // New rows come unsorted; the headers lose their sort marks.
    if (impl_->sort_column != GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID) {
        impl_->sort_column = GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID;
        gtk_tree_sortable_sort_column_changed(GTK_TREE_SORTABLE(model));
    }
    if (g_signal_has_handler_pending(model, inserted, 0, FALSE)) {
        for (size_t i = 0; i < impl_->rows.size(); ++i) {
            GtkTreeIter iter;
            impl_->set_iter(&iter, i);
            GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(i), -1);
            gtk_tree_model_row_inserted(model, path, &iter);
            gtk_tree_path_free(path);
        }
    }
}

namespace {

// Marks the items given: 1 for each, 0 for the rest; `repeated` tells whether one is given twice.
std::vector<uint8_t> marks_of(const std::vector<RowsModel::Item>& items, bool& repeated) {
    std::vector<uint8_t> marks;
    repeated = false;
    for (const RowsModel::Item item : items) {
        if (item >= marks.size()) {
            marks.resize(std::max<size_t>(static_cast<size_t>(item) + 1, marks.size() * 2), 0);
        }
        repeated = repeated || marks[item];
        marks[item] = 1;
    }
    return marks;
}

}  // namespace

RowsModel::Change RowsModel::change_of(const std::vector<Item>& items) const {
    bool repeated = false;
    const std::vector<uint8_t> given = marks_of(items, repeated);
    size_t kept = 0;
    for (const Item item : impl_->rows) {
        kept += item < given.size() && given[item];
    }
    kept = std::min(kept, items.size());
    return {impl_->rows.size() - kept, items.size() - kept};
}

void RowsModel::update_items(std::vector<Item> items) {
    // Which items stay: 1 given, 2 given and shown now.
    bool repeated = false;
    std::vector<uint8_t> present = marks_of(items, repeated);
    std::vector<Item> kept;
    std::vector<gint> removed;
    kept.reserve(items.size());
    for (size_t i = 0; i < impl_->rows.size(); ++i) {
        const Item item = impl_->rows[i];
        if (item < present.size() && present[item] == 1) {
            kept.push_back(item);
            present[item] = 2;
        } else {
            removed.push_back(static_cast<gint>(i));
        }
    }
    // Where the rows that come in go: the rows kept keep their order, and the new ones take their
    // places in the sort (or in the order given). Rows kept in another order than the new one
    // (or an item given twice) are given anew.
    std::vector<Item> rows;
    std::vector<gint> inserted;
    if (kept.size() == items.size()) {
        rows = std::move(kept);
    } else {
        rows = impl_->sorted(items);
        size_t next_kept = 0;
        bool same_order = !repeated;
        for (size_t row = 0; row < rows.size() && same_order; ++row) {
            if (present[rows[row]] == 2) {
                same_order = next_kept < kept.size() && kept[next_kept] == rows[row];
                ++next_kept;
            } else {
                inserted.push_back(static_cast<gint>(row));
            }
        }
        if (!same_order) {
            const int column = impl_->sort_column;
            const GtkSortType order = impl_->sort_order;
            impl_->sort_column = GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID;
            // Same data, same order: the ranks of the sort column still hold.
            auto ranks = std::move(impl_->ranks);
            set_items(std::move(items));
            impl_->ranks = std::move(ranks);
            if (column >= 0) {
                impl_->sort_column = column;
                impl_->sort_order = order;
                impl_->sort();
            }
            return;
        }
    }
    impl_->unsorted = std::move(items);
    impl_->rows = std::move(rows);
    ++impl_->stamp;
    // A model no view listens to (detached for the change) is not told: a signal per row removed
    // costs more than the rest of a big filter.
    static const guint deleted = g_signal_lookup("row-deleted", GTK_TYPE_TREE_MODEL);
    if (!g_signal_has_handler_pending(gobj(), deleted, 0, FALSE)) {
        return;
    }
    // Removed last row first, so that every path names the row as the view still has it; then
    // the new rows first to last, each at the place it has in the new rows.
    for (auto row = removed.rbegin(); row != removed.rend(); ++row) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(*row, -1);
        gtk_tree_model_row_deleted(gobj(), path);
        gtk_tree_path_free(path);
    }
    for (const gint row : inserted) {
        GtkTreeIter iter;
        impl_->set_iter(&iter, static_cast<size_t>(row));
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_model_row_inserted(gobj(), path, &iter);
        gtk_tree_path_free(path);
    }
}

void RowsModel::set_count(size_t count) {
    const size_t before = impl_->rows.size();
    impl_->rows.resize(count);
    std::iota(impl_->rows.begin(), impl_->rows.end(), Item{0});
    impl_->unsorted = impl_->rows;
    ++impl_->stamp;
    for (size_t row = before; row > count; --row) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(row - 1), -1);
        gtk_tree_model_row_deleted(gobj(), path);
        gtk_tree_path_free(path);
    }
    for (size_t row = before; row < count; ++row) {
        GtkTreeIter iter;
        impl_->set_iter(&iter, row);
        GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(row), -1);
        gtk_tree_model_row_inserted(gobj(), path, &iter);
        gtk_tree_path_free(path);
    }
}

size_t RowsModel::size() const {
    return impl_->rows.size();
}
RowsModel::Item RowsModel::item(size_t row) const {
    return impl_->rows.at(row);
}

std::optional<RowsModel::Item> RowsModel::item_at(const Gtk::TreeModel::Path& path) const {
    if (path.size() != 1 || path[0] < 0 || static_cast<size_t>(path[0]) >= impl_->rows.size()) {
        return std::nullopt;
    }
    return impl_->rows[static_cast<size_t>(path[0])];
}

std::optional<RowsModel::Item> RowsModel::item_at(const GtkTreeIter* iter) const {
    if (!impl_->valid(iter)) {
        return std::nullopt;
    }
    return impl_->rows[Impl::row(iter)];
}

std::optional<size_t> RowsModel::row_of(Item item) const {
    const auto found = std::find(impl_->rows.begin(), impl_->rows.end(), item);
    if (found == impl_->rows.end()) {
        return std::nullopt;
    }
    return static_cast<size_t>(found - impl_->rows.begin());
}

std::optional<std::pair<int, GtkSortType>> RowsModel::sort_column() const {
    if (impl_->sort_column < 0) {
        return std::nullopt;
    }
    return std::pair(impl_->sort_column, impl_->sort_order);
}

DetachedView::DetachedView(GtkTreeView* view, GtkTreeModel* model) : view_(view), model_(model) {
    g_object_ref(model_);
    gtk_tree_view_set_model(view_, nullptr);
}

DetachedView::~DetachedView() {
    gtk_tree_view_set_model(view_, model_);
    g_object_unref(model_);
}

}  // namespace brenvik::ui
