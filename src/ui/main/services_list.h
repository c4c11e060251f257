#pragma once

#include <gtkmm/label.h>
#include <gtkmm/treeview.h>

#include <optional>

#include "document/service_filter.h"
#include "ui/list/rows_model.h"
#include "ui/main/list_context.h"

namespace brenvik::ui {

// The services list: one row per service of the services file, in file order until a header
// sorts it. Its cells are made from the document's records.
class ServicesList {
public:
    ServicesList(ListContext& context, Gtk::TreeView& view);
    ~ServicesList();
    ServicesList(const ServicesList&) = delete;
    ServicesList& operator=(const ServicesList&) = delete;

    // The typed columns of the list (the services columns of Column, in order).
    static std::vector<GType> column_types();

    // Shows the services of the current document that `filter` lets through; none without one.
    // `texts` are the document's filter texts when a worker made them already; otherwise they
    // are made here when a filter is given (typing comes next).
    void show(std::optional<document::ServiceFilter> filter = std::nullopt,
              std::optional<document::FilterTexts> texts = std::nullopt);
    // Shows them again after an edit: the sort, and the place scrolled to, stay.
    void refresh();
    void clear();
    // Tells the view that the rows look different (colours, picons).
    void redraw();
    // Shows only the services the filter lets through (all without one). The sort stays, and so
    // do the selected rows still shown. The view is told of the rows removed and added, or
    // taken off its model meanwhile when that costs it less (most rows change): then it shows
    // the first selected row, or the top.
    void set_filter(std::optional<document::ServiceFilter> filter);
    const std::optional<document::ServiceFilter>& filter() const { return filter_; }

    RowsModel& model() { return model_; }
    Gtk::TreeView& view() { return view_; }
    const Gtk::TreeView& view() const { return view_; }

private:
    void value(RowsModel::Item item, int column, GValue* value) const;
    // The rows of the document the filter lets through.
    std::vector<RowsModel::Item> rows() const;
    // The document's filter texts, made anew for a new revision.
    const document::FilterTexts& filter_texts(const document::Document& document) const;
    std::vector<RowsModel::Item> selected_items() const;
    // Selects the rows of the items that are shown, and nothing else; `scroll` puts the cursor on
    // the first of them and scrolls to it.
    void select_items(const std::vector<RowsModel::Item>& items, bool scroll);

    ListContext& context_;
    Gtk::TreeView& view_;
    RowsModel model_;
    std::optional<document::ServiceFilter> filter_;
    // The document's filter texts, made for the revision they were made at; dropped with a new
    // document.
    mutable document::FilterTexts filter_texts_;
    mutable std::optional<uint64_t> filter_texts_revision_;
    // Whether the view's selection is known to be empty: it was seen empty and has not changed
    // since.
    bool selection_empty_ = false;
    sigc::connection selection_changed_;
};

}  // namespace brenvik::ui
