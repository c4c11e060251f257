#include "ui/list/rows_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenvik::ui {
namespace {

using Item = RowsModel::Item;
using Items = std::vector<Item>;

enum Column { NAME, CHANNEL };

// Items 0..5. Items 1 and 5 share a name, so a sort by name keeps them in the order given.
struct Records {
    std::vector<std::string> names{"delta", "alpha", "charlie", "bravo", "echo", "alpha"};
    std::vector<int> channels{40, 10, 30, 20, 50, 5};
    uint64_t revision = 1;
    int cells_made = 0;

    RowsModel::Columns columns() {
        return {
            {G_TYPE_STRING, G_TYPE_INT},
            [this](Item item, int column, GValue* value) {
                ++cells_made;
                if (column == NAME) {
                    g_value_set_string(value, names.at(item).c_str());
                } else {
                    g_value_set_int(value, channels.at(item));
                }
            },
            [this](Item item, int column) -> std::optional<double> {
                return column == CHANNEL ? std::optional<double>(channels.at(item)) : std::nullopt;
            },
            [this] { return revision; },
        };
    }
};

// The rows a view holds, kept only from the model's signals as a tree view keeps them: a wrong
// path or order in a signal leaves it unlike the model.
class MirrorView {
public:
    explicit MirrorView(RowsModel& model) : model_(model) {
        GtkTreeModel* gtk_model = model.gobj();
        handlers_ = {
            g_signal_connect(gtk_model, "row-inserted", G_CALLBACK(on_inserted), this),
            g_signal_connect(gtk_model, "row-deleted", G_CALLBACK(on_deleted), this),
            g_signal_connect(gtk_model, "rows-reordered", G_CALLBACK(on_reordered), this),
            g_signal_connect(gtk_model, "row-changed", G_CALLBACK(on_changed), this),
        };
    }
    ~MirrorView() {
        for (const gulong handler : handlers_) {
            g_signal_handler_disconnect(model_.gobj(), handler);
        }
    }
    MirrorView(const MirrorView&) = delete;
    MirrorView& operator=(const MirrorView&) = delete;

    struct Counts {
        size_t inserted = 0;
        size_t deleted = 0;
        size_t reordered = 0;
        size_t changed = 0;
    };

    Items rows;
    Counts told;
    std::vector<std::string> faults;  // signals that name a row the view does not have

private:
    // The row a signal names, when it is one of `limit` rows.
    std::optional<size_t> row_of(GtkTreePath* path, size_t limit, const char* signal) {
        const gint* indices = gtk_tree_path_get_indices(path);
        if (gtk_tree_path_get_depth(path) != 1 || indices[0] < 0 ||
            static_cast<size_t>(indices[0]) >= limit) {
            faults.push_back(std::string(signal) + " names no row of " + std::to_string(limit));
            return std::nullopt;
        }
        return static_cast<size_t>(indices[0]);
    }
    Item item_at(GtkTreeIter* iter, const char* signal) {
        const auto item = model_.item_at(iter);
        if (!item) {
            faults.push_back(std::string(signal) + " gives an iterator of no row");
        }
        return item.value_or(UINT32_MAX);
    }

    static void on_inserted(GtkTreeModel*, GtkTreePath* path, GtkTreeIter* iter, gpointer data) {
        auto* self = static_cast<MirrorView*>(data);
        ++self->told.inserted;
        if (const auto row = self->row_of(path, self->rows.size() + 1, "row-inserted")) {
            self->rows.insert(self->rows.begin() + static_cast<ptrdiff_t>(*row),
                              self->item_at(iter, "row-inserted"));
        }
    }
    static void on_deleted(GtkTreeModel*, GtkTreePath* path, gpointer data) {
        auto* self = static_cast<MirrorView*>(data);
        ++self->told.deleted;
        if (const auto row = self->row_of(path, self->rows.size(), "row-deleted")) {
            self->rows.erase(self->rows.begin() + static_cast<ptrdiff_t>(*row));
        }
    }
    // new_order[new place] = old place, one for each row the view has.
    static void on_reordered(GtkTreeModel*, GtkTreePath* path, GtkTreeIter*, gint* new_order, gpointer data) {
        auto* self = static_cast<MirrorView*>(data);
        ++self->told.reordered;
        if (gtk_tree_path_get_depth(path) != 0) {
            self->faults.push_back("rows-reordered below the top");
            return;
        }
        Items rows(self->rows.size());
        std::vector<bool> taken(rows.size(), false);
        for (size_t i = 0; i < rows.size(); ++i) {
            const gint old = new_order[i];
            if (old < 0 || static_cast<size_t>(old) >= rows.size() || taken[old]) {
                self->faults.push_back("rows-reordered is not an order of the rows");
                return;
            }
            taken[old] = true;
            rows[i] = self->rows[old];
        }
        self->rows = std::move(rows);
    }
    static void on_changed(GtkTreeModel*, GtkTreePath* path, GtkTreeIter* iter, gpointer data) {
        auto* self = static_cast<MirrorView*>(data);
        ++self->told.changed;
        if (const auto row = self->row_of(path, self->rows.size(), "row-changed")) {
            self->rows[*row] = self->item_at(iter, "row-changed");
        }
    }

    RowsModel& model_;
    std::vector<gulong> handlers_;
};

// The rows as a view reads them, walking the model's iterators.
Items rows_of(RowsModel& model) {
    Items items;
    GtkTreeModel* gtk_model = model.gobj();
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(gtk_model, &iter); more;
         more = gtk_tree_model_iter_next(gtk_model, &iter)) {
        items.push_back(model.item_at(&iter).value_or(UINT32_MAX));
    }
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_model, nullptr), static_cast<gint>(items.size()));
    return items;
}

// How a step is told to the view.
enum class Told {
    IN_PLACE,   // each row removed and added alone, nothing reordered: the view keeps the rest
    ANEW,       // every row removed, every row added
    REORDERED,  // one reordering
    NOTHING,
};

struct Step {
    enum Act { SET, UPDATE, COUNT, SORT, UNSORT, RENAME } act;
    Items given;  // SET, UPDATE; COUNT: the count
    int column = NAME;
    GtkSortType order = GTK_SORT_ASCENDING;
    Item renamed = 0;  // RENAME: a new name and a new revision
    std::string name;
    Items expected;
    Told told;
};

Step set(Items given, Items expected) {
    return {Step::SET, std::move(given), NAME, GTK_SORT_ASCENDING, 0, {}, std::move(expected), Told::ANEW};
}
Step update(Items given, Items expected, Told told) {
    return {Step::UPDATE, std::move(given), NAME, GTK_SORT_ASCENDING, 0, {}, std::move(expected), told};
}
Step count(Item count, Items expected) {
    return {Step::COUNT, {count}, NAME, GTK_SORT_ASCENDING, 0, {}, std::move(expected), Told::IN_PLACE};
}
Step sort(Column column, GtkSortType order, Items expected) {
    return {Step::SORT, {}, column, order, 0, {}, std::move(expected), Told::REORDERED};
}
Step unsort(Items expected) {
    return {Step::UNSORT, {}, NAME, GTK_SORT_ASCENDING, 0, {}, std::move(expected), Told::REORDERED};
}
Step rename(Item item, std::string name, Items rows) {
    return {Step::RENAME,    {},           NAME, GTK_SORT_ASCENDING, item, std::move(name),
            std::move(rows), Told::NOTHING};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
};

constexpr GtkSortType UP = GTK_SORT_ASCENDING;
constexpr GtkSortType DOWN = GTK_SORT_DESCENDING;

// Names sort as alpha(1) alpha(5) bravo(3) charlie(2) delta(0) echo(4); channels as 5(5) 10(1)
// 20(3) 30(2) 40(0) 50(4).
const Case kCases[] = {
    {"FilterKeepsTheSort",
     {set({0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}), sort(NAME, UP, {1, 5, 3, 2, 0, 4}),
      update({0, 2, 4}, {2, 0, 4}, Told::IN_PLACE),
      update({0, 1, 2, 3, 4, 5}, {1, 5, 3, 2, 0, 4}, Told::IN_PLACE), sort(NAME, DOWN, {4, 0, 2, 3, 5, 1}),
      update({1, 3, 4}, {4, 3, 1}, Told::IN_PLACE),
      // Equal names in the order given, reversed as the whole order is.
      update({5, 4, 3, 2, 1, 0}, {4, 0, 2, 3, 1, 5}, Told::IN_PLACE), unsort({5, 4, 3, 2, 1, 0})}},
    {"DescendingByNumber",
     {set({0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}), sort(CHANNEL, DOWN, {4, 0, 2, 3, 1, 5}),
      update({5, 4}, {4, 5}, Told::IN_PLACE), update({5, 4, 1, 0}, {4, 0, 1, 5}, Told::IN_PLACE),
      // New items come unsorted.
      set({3, 1, 2}, {3, 1, 2}), sort(CHANNEL, UP, {1, 3, 2})}},
    {"ItemsGivenTwice",
     {set({2, 0, 2, 1}, {2, 0, 2, 1}), sort(NAME, UP, {1, 2, 2, 0}), sort(NAME, DOWN, {0, 2, 2, 1}),
      update({2, 1}, {2, 1}, Told::IN_PLACE), update({0, 2, 0}, {0, 0, 2}, Told::ANEW),
      sort(NAME, UP, {2, 0, 0}), unsort({0, 2, 0})}},
    // A row filtered out and renamed comes back at the place of its new name. A row shown and
    // renamed keeps its place while rows only go, and the next rows to come sort it anew. With
    // the old revision both would go where the old names were.
    {"NewRevisionSortsByNewNames",
     {set({0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}), sort(NAME, UP, {1, 5, 3, 2, 0, 4}),
      update({0, 1, 2, 4, 5}, {1, 5, 2, 0, 4}, Told::IN_PLACE), rename(3, "foxtrot", {1, 5, 2, 0, 4}),
      update({0, 1, 2, 3, 4, 5}, {1, 5, 2, 0, 4, 3}, Told::IN_PLACE), rename(1, "golf", {1, 5, 2, 0, 4, 3}),
      update({0, 1, 2, 3, 4}, {1, 2, 0, 4, 3}, Told::IN_PLACE),
      update({0, 1, 2, 3, 4, 5}, {5, 2, 0, 4, 3, 1}, Told::ANEW), sort(NAME, DOWN, {1, 3, 4, 0, 2, 5})}},
    // A bouquet's entries: the rows are the positions.
    {"Positions", {count(3, {0, 1, 2}), count(5, {0, 1, 2, 3, 4}), count(2, {0, 1}), count(0, {})}},
};

class RowsModelSignals : public testing::TestWithParam<Case> {};

TEST_P(RowsModelSignals, TellAViewEveryRow) {
    Records records;
    RowsModel model(records.columns());
    MirrorView view(model);
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const size_t before = model.size();
        const RowsModel::Change change =
            model.change_of(step.act == Step::COUNT ? step.expected : step.given);
        view.told = {};
        switch (step.act) {
            case Step::SET:
                model.set_items(step.given);
                break;
            case Step::UPDATE:
                model.update_items(step.given);
                break;
            case Step::COUNT:
                model.set_count(step.given.at(0));
                break;
            case Step::SORT:
                gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(model.gobj()), step.column,
                                                     step.order);
                ASSERT_EQ(model.sort_column(), std::pair(step.column, step.order));
                break;
            case Step::UNSORT:
                gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(model.gobj()),
                                                     GTK_TREE_SORTABLE_DEFAULT_SORT_COLUMN_ID,
                                                     GTK_SORT_ASCENDING);
                break;
            case Step::RENAME:
                records.names.at(step.renamed) = step.name;
                ++records.revision;
                break;
        }
        EXPECT_EQ(rows_of(model), step.expected);
        EXPECT_EQ(view.rows, step.expected);
        EXPECT_EQ(view.faults, std::vector<std::string>{});
        const MirrorView::Counts& told = view.told;
        switch (step.told) {
            case Told::IN_PLACE:
                EXPECT_EQ(told.deleted, change.removed);
                EXPECT_EQ(told.inserted, change.added);
                EXPECT_EQ(told.reordered, 0U);
                break;
            case Told::ANEW:
                EXPECT_EQ(told.deleted, before);
                EXPECT_EQ(told.inserted, step.expected.size());
                break;
            case Told::REORDERED:
                EXPECT_EQ(told.deleted + told.inserted, 0U);
                EXPECT_EQ(told.reordered, 1U);
                break;
            case Told::NOTHING:
                EXPECT_EQ(told.deleted + told.inserted + told.reordered + told.changed, 0U);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, RowsModelSignals, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Rows coming back into a sorted list are placed by the order last made while the revision
// stays the same; a new revision makes the keys again.
TEST(RowsModel, SortKeysAreMadeAgainOnlyForANewRevision) {
    Records records;
    RowsModel model(records.columns());
    model.set_items({0, 1, 2, 3, 4, 5});
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(model.gobj()), NAME, GTK_SORT_ASCENDING);
    model.update_items({0, 2});
    records.cells_made = 0;
    model.update_items({0, 1, 2, 3, 4, 5});
    EXPECT_EQ(records.cells_made, 0);
    EXPECT_EQ(rows_of(model), (Items{1, 5, 3, 2, 0, 4}));

    ++records.revision;
    model.update_items({0, 2});
    model.update_items({0, 1, 2, 3, 4, 5});
    EXPECT_EQ(records.cells_made, 6);
}

}  // namespace
}  // namespace brenvik::ui
