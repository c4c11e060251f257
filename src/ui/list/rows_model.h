#pragma once

#include <glib-object.h>
#include <gtk/gtk.h>
#include <gtkmm/treemodel.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace brenvik::ui {

// A flat list model whose rows are item numbers (record indices of the document) and whose
// cells are made from the item when the view asks for them, so that 100,000 rows cost one
// integer each and a fill, a filter or a sort is a change of that vector. Sortable from the
// column headers through the comparison the columns give.
class RowsModel {
public:
    using Item = uint32_t;

    // The typed columns of one list: the value of each column of an item, and the order of two
    // items by a column (absent: the column sorts by its text).
    struct Columns {
        std::vector<GType> types;
        std::function<void(Item item, int column, GValue* value)> value;
        // The number an item sorts by in a column that sorts by number (positions); absent for
        // columns that sort by their text, collated as the locale orders words.
        std::function<std::optional<double>(Item item, int column)> sort_number;
        // A number that changes whenever a cell of any item may have changed (the document's
        // revision). With it, the order of the items sorted by a column is kept until it changes
        // or new items are set, and a sort of those items again (a filter that brings rows back
        // into a sorted list) is a sort of numbers; absent, every sort makes the keys anew.
        std::function<uint64_t()> data_revision;
    };

    explicit RowsModel(Columns columns);
    ~RowsModel();
    RowsModel(const RowsModel&) = delete;
    RowsModel& operator=(const RowsModel&) = delete;

    // The model for views (a GtkTreeModel and GtkTreeSortable).
    GtkTreeModel* gobj() const;
    Glib::RefPtr<Gtk::TreeModel> model() const;

    // Replaces every row, in the given order, which becomes the unsorted order. Without views
    // attached this costs only the vector; attached views are told row by row, so detach
    // them first for big lists (see DetachedView).
    void set_items(std::vector<Item> items);
    // The same after an edit or a filter: the rows keep the order they are sorted in (rows still
    // there keep their places, new ones are sorted in), and the headers keep their marks.
    // Attached views are told of each row removed and each row added, so they keep their
    // selection and the row scrolled to; a row kept in another order gives every row anew.
    void update_items(std::vector<Item> items);
    // How many rows update_items would remove and add.
    struct Change {
        size_t removed = 0;
        size_t added = 0;
    };
    Change change_of(const std::vector<Item>& items) const;
    // For lists whose items are the positions 0..count-1 (a bouquet's entries, shown in their
    // own order): attached views are told of the rows added or removed at the end and keep
    // their scroll position; the caller redraws them, as every row may show another entry.
    void set_count(size_t count);
    size_t size() const;
    Item item(size_t row) const;
    std::optional<Item> item_at(const Gtk::TreeModel::Path& path) const;
    std::optional<Item> item_at(const GtkTreeIter* iter) const;
    // The row that shows an item, when one does.
    std::optional<size_t> row_of(Item item) const;
    // The column the rows are sorted by, and the direction; none when unsorted.
    std::optional<std::pair<int, GtkSortType>> sort_column() const;

    struct Impl;

private:
    Impl* impl_;
};

// Takes a model off its view for a bulk change and gives it back, with the scroll position
// at the top, when it goes out of scope. Edits of what is shown refresh in place instead
// (`update_items`, `set_count`).
class DetachedView {
public:
    DetachedView(GtkTreeView* view, GtkTreeModel* model);
    ~DetachedView();
    DetachedView(const DetachedView&) = delete;
    DetachedView& operator=(const DetachedView&) = delete;

private:
    GtkTreeView* view_;
    GtkTreeModel* model_;
};

}  // namespace brenvik::ui
