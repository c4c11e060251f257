#include "ui/main/services_list.h"

#include <numeric>

#include "ui/columns.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// The work of a filter change told row by row, for each row removed or added, against the work
// of giving the view every row anew, for each row shown: a row told one by one costs a view
// about three times what a row of a whole new list costs (measured with 100,000 services).
constexpr size_t IN_PLACE_COST = 3;
constexpr size_t REBUILD_COST = 1;

}  // namespace

std::vector<GType> ServicesList::column_types() {
    return ui::column_types(Column::SERVICES_COLUMNS,
                            {Column::SRV_CODED, Column::SRV_LOCKED, Column::SRV_HIDE, Column::SRV_PICON},
                            Column::SRV_BACKGROUND);
}

ServicesList::ServicesList(ListContext& context, Gtk::TreeView& view)
    : context_(context),
      view_(view),
      model_(RowsModel::Columns{
          column_types(),
          [this](RowsModel::Item item, int column, GValue* value) { this->value(item, column, value); },
          [this](RowsModel::Item item, int column) -> std::optional<double> {
              const auto* document = context_.document();
              if (column != Column::SRV_POS || !document) {
                  return std::nullopt;
              }
              return position_number(document->record(item).pos());
          },
          [this]() -> uint64_t {
              const auto* document = context_.document();
              return document ? document->revision() : 0;
          }}) {
    use_fixed_height(view_);
    gtk_tree_view_set_model(view_.gobj(), model_.gobj());
    selection_changed_ =
        view_.get_selection()->signal_changed().connect([this] { selection_empty_ = false; });
}

ServicesList::~ServicesList() {
    selection_changed_.disconnect();
}

std::vector<RowsModel::Item> ServicesList::rows() const {
    const auto* document = context_.document();
    if (!document) {
        return {};
    }
    if (!filter_) {
        return document->service_rows();
    }
    return document::filter_services(*document, document->service_rows(), *filter_,
                                     filter_->text.empty() ? nullptr : &filter_texts(*document));
}

const document::FilterTexts& ServicesList::filter_texts(const document::Document& document) const {
    if (filter_texts_revision_ != document.revision()) {
        filter_texts_ = document::filter_texts(document);
        filter_texts_revision_ = document.revision();
    }
    return filter_texts_;
}

void ServicesList::show(std::optional<document::ServiceFilter> filter,
                        std::optional<document::FilterTexts> texts) {
    filter_ = std::move(filter);
    filter_texts_revision_.reset();
    if (const auto* document = context_.document(); document && filter_) {
        if (texts) {
            filter_texts_ = std::move(*texts);
            filter_texts_revision_ = document->revision();
        } else {
            filter_texts(*document);
        }
    }
    DetachedView detached(view_.gobj(), model_.gobj());
    model_.set_items(rows());
}

void ServicesList::refresh() {
    model_.update_items(rows());
}

void ServicesList::set_filter(std::optional<document::ServiceFilter> filter) {
    filter_ = std::move(filter);
    // With the bar open, typing comes next: the texts are made now rather than after the first
    // letters.
    if (const auto* document = context_.document(); document && filter_) {
        filter_texts(*document);
    }
    std::vector<RowsModel::Item> items = rows();
    // Finding the selected rows walks every row the view has: not done while the selection is
    // known to be empty.
    const auto selected = selection_empty_ ? std::vector<RowsModel::Item>() : selected_items();
    selection_empty_ = selected.empty();
    const auto change = model_.change_of(items);
    // A view given rows one by one, or all at once, does about the same work for each row it is
    // given: its accessible announces every cell of it. Told of each change, it keeps the rows
    // that stay; taken off its model, it lets go of the old rows at little cost but is given every
    // row anew. The cheaper way is taken.
    const bool in_place = (change.removed + change.added) * IN_PLACE_COST < items.size() * REBUILD_COST;
    if (in_place) {
        model_.update_items(std::move(items));
    } else {
        DetachedView detached(view_.gobj(), model_.gobj());
        model_.update_items(std::move(items));
    }
    // A view that lost the row with its cursor selects the row after it: not a row the user chose.
    if (!selected.empty() || !selection_empty_) {
        select_items(selected, !in_place);
        selection_empty_ = selected.empty();
    }
}

std::vector<RowsModel::Item> ServicesList::selected_items() const {
    struct Found {
        const RowsModel& model;
        std::vector<RowsModel::Item> items;
    } found{model_, {}};
    gtk_tree_selection_selected_foreach(
        gtk_tree_view_get_selection(const_cast<GtkTreeView*>(view_.gobj())),
        [](GtkTreeModel*, GtkTreePath*, GtkTreeIter* iter, gpointer data) {
            auto& found = *static_cast<Found*>(data);
            if (const auto item = found.model.item_at(iter)) {
                found.items.push_back(*item);
            }
        },
        &found);
    return found.items;
}

void ServicesList::select_items(const std::vector<RowsModel::Item>& items, bool scroll) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view_.gobj());
    gtk_tree_selection_unselect_all(selection);
    if (items.empty()) {
        return;
    }
    std::vector<uint8_t> wanted;
    for (const RowsModel::Item item : items) {
        if (item >= wanted.size()) {
            wanted.resize(static_cast<size_t>(item) + 1, 0);
        }
        wanted[item] = 1;
    }
    bool first = true;
    for (size_t row = 0; row < model_.size(); ++row) {
        const auto item = model_.item(row);
        if (item >= wanted.size() || !wanted[item]) {
            continue;
        }
        // Runs of rows are selected at once.
        size_t end = row + 1;
        while (end < model_.size() && model_.item(end) < wanted.size() && wanted[model_.item(end)]) {
            ++end;
        }
        GtkTreePath* from = gtk_tree_path_new_from_indices(static_cast<gint>(row), -1);
        GtkTreePath* to = gtk_tree_path_new_from_indices(static_cast<gint>(end - 1), -1);
        if (first && scroll) {
            // The cursor, and the place shown, go to the first selected row.
            gtk_tree_view_set_cursor(view_.gobj(), from, nullptr, FALSE);
        }
        first = false;
        gtk_tree_selection_select_range(selection, from, to);
        gtk_tree_path_free(from);
        gtk_tree_path_free(to);
        row = end - 1;
    }
}

void ServicesList::clear() {
    filter_texts_ = {};
    filter_texts_revision_.reset();
    DetachedView detached(view_.gobj(), model_.gobj());
    model_.set_items({});
}

void ServicesList::redraw() {
    view_.queue_draw();
}

void ServicesList::value(RowsModel::Item item, int column, GValue* value) const {
    const auto* document = context_.document();
    if (!document || item >= document->records().size()) {
        return;
    }
    const Service& service = document->record(item);
    const auto& icons = list_icons();
    switch (column) {
        case Column::SRV_CAS_FLAGS:
            return set_text(value, service.flags_cas());
        case Column::SRV_STANDARD:
            return set_text(value, service.transponder_type());
        case Column::SRV_CODED:
            return set_pixbuf(value, service.coded ? icons.coded : Glib::RefPtr<Gdk::Pixbuf>());
        case Column::SRV_SERVICE:
            return set_text(value, service.service());
        case Column::SRV_LOCKED:
            return set_pixbuf(value, service.locked ? icons.locked : Glib::RefPtr<Gdk::Pixbuf>());
        case Column::SRV_HIDE:
            return set_pixbuf(value, service.hide ? icons.hide : Glib::RefPtr<Gdk::Pixbuf>());
        case Column::SRV_PACKAGE:
            return set_text(value, service.package());
        case Column::SRV_TYPE:
            return set_text(value, service.service_type());
        case Column::SRV_PICON:
            return set_pixbuf(value, context_.picons.get(service.picon_id(), context_.look.picon_size));
        case Column::SRV_PICON_ID:
            return set_text(value, service.picon_id());
        case Column::SRV_SSID:
            return set_text(value, service.ssid());
        case Column::SRV_FREQ:
            return set_text(value, service.freq());
        case Column::SRV_RATE:
            return set_text(value, service.rate());
        case Column::SRV_POL:
            return service.pol() ? set_text(value, *service.pol()) : void();
        case Column::SRV_FEC:
            return service.fec() ? set_text(value, *service.fec()) : void();
        case Column::SRV_SYSTEM:
            return service.system() ? set_text(value, *service.system()) : void();
        case Column::SRV_POS:
            return set_text(value, service.pos());
        case Column::SRV_DATA_ID:
            return set_text(value, service.data_id());
        case Column::SRV_FAV_ID:
            return set_text(value, service.fav_id());
        case Column::SRV_TRANSPONDER:
            return set_text(value, service.transponder());
        case Column::SRV_BACKGROUND:
            if (context_.look.use_colors && is_new_service(service.flags_cas())) {
                set_color(value, context_.look.new_color);
            }
            return;
        default:
            return;
    }
}

}  // namespace brenvik::ui
