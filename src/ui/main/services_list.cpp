#include "ui/main/services_list.h"

#include <numeric>

#include "ui/columns.h"
#include "ui/resources.h"

namespace brenvik::ui {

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
          }}) {
    use_fixed_height(view_);
    gtk_tree_view_set_model(view_.gobj(), model_.gobj());
}

std::vector<RowsModel::Item> ServicesList::rows() const {
    const auto* document = context_.document();
    if (!document) {
        return {};
    }
    if (!filter_) {
        return document->service_rows();
    }
    if (!filter_->text.empty() && filter_texts_revision_ != document->revision()) {
        filter_texts_ = document::filter_texts(*document);
        filter_texts_revision_ = document->revision();
    }
    return document::filter_services(*document, document->service_rows(), *filter_,
                                     filter_->text.empty() ? nullptr : &filter_texts_);
}

void ServicesList::show() {
    filter_texts_revision_.reset();
    DetachedView detached(view_.gobj(), model_.gobj());
    model_.set_items(rows());
}

void ServicesList::refresh() {
    model_.update_items(rows());
}

void ServicesList::set_filter(std::optional<document::ServiceFilter> filter) {
    filter_ = std::move(filter);
    DetachedView detached(view_.gobj(), model_.gobj());
    model_.update_items(rows());
}

void ServicesList::clear() {
    filter_texts_.clear();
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
