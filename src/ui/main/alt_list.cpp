#include "ui/main/alt_list.h"

#include "ui/builder.h"
#include "ui/columns.h"

namespace brenvik::ui {

const AltColumns& AltList::columns() {
    static const AltColumns columns;
    return columns;
}

AltList::AltList(ListContext& context, const Glib::RefPtr<Gtk::Builder>& builder, ListDrag& drag)
    : context_(context),
      view_(get_widget<Gtk::TreeView>(builder, "alt_tree_view")),
      revealer_(get_widget<Gtk::Revealer>(builder, "alt_revealer")),
      store_(get_object<Gtk::ListStore>(builder, "alt_list_store")) {
    drag.add_source(view_, Column::ALT_SERVICE, Column::ALT_TYPE, Gdk::ACTION_MOVE,
                    [this] { return selection_text(); });
}

std::string AltList::selection_text() const {
    document::DragSelection selection{document::DragSource::ALTERNATIVES, {}};
    for (const auto& path : view_.get_selection()->get_selected_rows()) {
        selection.rows.push_back(row_path(path));
    }
    return selection.rows.empty() ? std::string() : document::selection_text(selection);
}

void AltList::show_entry(const Service& entry, const std::string& fav_path) {
    store_->clear();
    const auto* document = context_.document();
    if (!document || entry.service_type() != "ALT") {
        hide();
        return;
    }
    const auto& c = columns();
    int num = 0;
    for (const auto& alternative : entry.alternatives) {
        auto row = *store_->append();
        row[c.num] = ++num;
        row[c.fav_id] = std::string(alternative.fav_id());
        row[c.alt_id] = std::string(entry.fav_id());
        row[c.fav_path] = fav_path;
        if (const auto id = document->find(alternative.fav_id())) {
            const Service& service = document->record(*id);
            row[c.picon] = context_.picons.get(service.picon_id(), context_.look.picon_size);
            row[c.service] = std::string(service.service());
            row[c.type] = std::string(service.service_type());
            row[c.pos] = service.pos();
        } else {
            row[c.service] = std::string(alternative.fav_id());
        }
    }
    revealer_.set_visible(true);
}

void AltList::hide() {
    store_->clear();
    revealer_.set_visible(false);
}

}  // namespace brenvik::ui
