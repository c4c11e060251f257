/*
 * Presents one bouquet's entries through a RowsModel whose items are entry positions 0 to n-1;
 * each cell is computed on demand by value() from the document, and the position column gets a
 * numeric sort key. count_entries stores the key, the bouquet pointer and the running entry
 * numbers; show_bouquet replaces all items with the view detached, while refresh only updates the
 * count. Names set through mark_names are coloured as duplicates.
 */
#include "ui/main/fav_list.h"

#include <numeric>

#include "model/enums.h"
#include "ui/columns.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

using document::is_counted;
using document::missing_entry_text;

// A marker written with its caption in the reference ("1:64:B:0:0:0:0:0:0:0::Film") and no
// description shows that caption.
std::string_view marker_caption(const Service& record) {
    // Skips ten colon-separated fields: in "1:64:B:0:0:0:0:0:0:0::Film" ":Film" is left, and its
    // one leading colon is dropped to give "Film".
    const auto reference = record.fav_id();
    size_t pos = 0;
    for (int field = 0; field < 10 && pos != std::string_view::npos; ++field) {
        pos = reference.find(':', pos);
        if (pos != std::string_view::npos) {
            ++pos;
        }
    }
    // A reference with fewer than ten colons, or nothing after the tenth, gives no caption.
    if (pos == std::string_view::npos || pos >= reference.size()) {
        return {};
    }
    auto caption = reference.substr(pos);
    if (!caption.empty() && caption.front() == ':') {
        caption.remove_prefix(1);
    }
    return caption;
}

}  // namespace

std::vector<GType> FavList::column_types() {
    return ui::column_types(Column::FAV_COLUMNS,
                            {Column::FAV_CODED, Column::FAV_LOCKED, Column::FAV_HIDE, Column::FAV_PICON},
                            Column::FAV_BACKGROUND, {Column::FAV_NUM});
}

FavList::FavList(ListContext& context, Gtk::TreeView& view)
    : context_(context),
      view_(view),
      model_(RowsModel::Columns{
          column_types(),
          [this](RowsModel::Item item, int column, GValue* value) { this->value(item, column, value); },
          [this](RowsModel::Item item, int column) -> std::optional<double> {
              // Only the position column sorts by a number, derived by position_number from the
              // service's position text, or from "" for an entry without a record.
              if (column == Column::FAV_POS && bouquet_ && item < bouquet_->records.size()) {
                  const auto id = bouquet_->records[item];
                  const auto* document = context_.document();
                  return position_number(id == document::NO_RECORD ? "" : document->record(id).pos());
              }
              return std::nullopt;
          }}) {
    use_fixed_height(view_);
    // The model is attached through the C API using the model's GObject.
    gtk_tree_view_set_model(view_.gobj(), model_.gobj());
}

void FavList::refresh() {
    // Only the row count is updated and the bouquet pointer and numbers are taken again; the
    // marked names stay.
    model_.set_count(count_entries(key_));
    view_.queue_draw();
}

void FavList::show_bouquet(const std::string& key) {
    // The view is detached while the items are replaced, and the old duplicate marks are dropped
    // because they belong to the previous bouquet.
    DetachedView detached(view_.gobj(), model_.gobj());
    marked_.clear();
    std::vector<RowsModel::Item> items(count_entries(key));
    std::iota(items.begin(), items.end(), RowsModel::Item{0});
    model_.set_items(std::move(items));
}

// Takes the bouquet of `key` and numbers its entries; returns how many it has.
size_t FavList::count_entries(const std::string& key) {
    const auto* document = context_.document();
    key_ = key;
    bouquet_ = document ? document->bouquet(key) : nullptr;
    numbers_.clear();
    if (!bouquet_) {
        return 0;
    }
    const auto& entries = bouquet_->bouquet.services;
    numbers_.resize(entries.size());
    int number = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Only counted entries get a running number, the others 0: a service, a marker and a
        // service give 1, 0 and 2.
        numbers_[i] = is_counted(entries[i]) ? ++number : 0;
    }
    return entries.size();
}

void FavList::mark_names(std::set<std::string> names) {
    marked_ = std::move(names);
    redraw();
}

void FavList::clear() {
    // Key, bouquet pointer, numbers and marks are all reset, so value() draws nothing until a
    // bouquet is shown again.
    DetachedView detached(view_.gobj(), model_.gobj());
    key_.clear();
    bouquet_ = nullptr;
    numbers_.clear();
    marked_.clear();
    model_.set_items({});
}

void FavList::redraw() {
    view_.queue_draw();
}

void FavList::value(RowsModel::Item item, int column, GValue* value) const {
    const auto* document = context_.document();
    if (!document || !bouquet_ || item >= bouquet_->records.size()) {
        return;
    }
    const auto& entry = bouquet_->bouquet.services[item];
    const auto id = bouquet_->records[item];
    const auto& icons = list_icons();
    // The number column is answered before the record check, so entries without a record still
    // show their number.
    if (column == Column::FAV_NUM) {
        g_value_set_int(value, number(item));
        return;
    }
    // Without a record only the icon, name, type and id columns have values; a sub-bouquet shows
    // "BOUQUET" as its type.
    if (id == document::NO_RECORD) {
        // Kept as read: a service the services file lacks, or a sub-bouquet.
        switch (column) {
            case Column::FAV_CODED:
                return set_pixbuf(value, icons.missing);
            case Column::FAV_SERVICE:
                return set_text(value, missing_entry_text(entry));
            case Column::FAV_TYPE:
                return set_text(value, entry.type == BqServiceType::BOUQUET ? "BOUQUET" : "");
            case Column::FAV_ID:
                return set_text(value, entry.data());
            default:
                return;
        }
    }
    const Service& service = document->record(id);
    const auto custom = document->custom_name(*bouquet_, item);
    switch (column) {
        case Column::FAV_CODED:
            // A stream shows the IPTV icon whatever its coded flag.
            if (service.service_type() == "IPTV") {
                return set_pixbuf(value, icons.iptv);
            }
            return set_pixbuf(value, service.coded ? icons.coded : Glib::RefPtr<Gdk::Pixbuf>());
        case Column::FAV_SERVICE:
            // An entry's own name wins over the service's; a marker with an empty name shows the
            // caption from its reference.
            if (custom) {
                return set_text(value, *custom);
            }
            if (service.service().empty() && service.service_type() == "MARKER") {
                return set_text(value, marker_caption(service));
            }
            return set_text(value, service.service());
        case Column::FAV_LOCKED:
            return set_pixbuf(value, service.locked ? icons.locked : Glib::RefPtr<Gdk::Pixbuf>());
        case Column::FAV_HIDE:
            return set_pixbuf(value, service.hide ? icons.hide : Glib::RefPtr<Gdk::Pixbuf>());
        case Column::FAV_TYPE:
            return set_text(value, service.service_type());
        case Column::FAV_POS:
            // An empty position leaves the cell without a value.
            return service.pos().empty() ? void() : set_text(value, service.pos());
        case Column::FAV_ID:
            return set_text(value, service.fav_id());
        case Column::FAV_PICON: {
            std::string_view picon_id = service.picon_id();
            if (service.service_type() == "ALT" && !service.alternatives.empty()) {
                // An alternatives entry shows the picon of its first alternative's service.
                if (const auto first = document->find(service.alternatives.front().fav_id())) {
                    picon_id = document->record(*first).picon_id();
                }
            }
            return set_pixbuf(value, context_.picons.get(picon_id, context_.look.picon_size));
        }
        case Column::FAV_BACKGROUND:
            // With colours off no background is set at all; a duplicate name takes the new-entry
            // colour before an own name's colour.
            if (!context_.look.use_colors) {
                return;
            }
            if (!marked_.empty() && marked_.contains(std::string(document->shown_name(*bouquet_, item)))) {
                set_color(value, context_.look.new_color);
            } else if (custom) {
                set_color(value, context_.look.extra_color);
            }
            return;
        default:
            return;
    }
}

}  // namespace brenvik::ui
