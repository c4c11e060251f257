/*
 * Runs the services list: its filter bar, an incremental search over the service and package
 * columns, the TV, radio and data count labels, tooltips, dragging and dropping, and the commands
 * that rename, delete, edit or add services. The document and its storage come through shared_,
 * and every change goes through edit(); a change that touches services refreshes the list. The
 * service details dialog lives in details_dialog_, which opens for one record at a time and is
 * dropped by clear().
 */
#include "ui/main/services_controller.h"

#include "base/errors.h"
#include "settings/settings.h"
#include "ui/builder.h"
#include "ui/columns.h"
#include "ui/enums.h"

namespace brenvik::ui {

ServicesController::ServicesController(ListShared& shared, const Glib::RefPtr<Gtk::Builder>& builder)
    : ListController(shared, ListRole::SERVICES, get_widget<Gtk::TreeView>(builder, "services_tree_view"),
                     get_widget<Gtk::Menu>(builder, "services_popup_menu")),
      list_(shared.context, view()),
      filter_bar_(shared.context, builder, list_, [this] { update_counts(); }),
      search_(SearchProvider::create(builder, view(), "srv", {Column::SRV_SERVICE, Column::SRV_PACKAGE})),
      tv_count_label_(get_widget<Gtk::Label>(builder, "tv_count_label")),
      radio_count_label_(get_widget<Gtk::Label>(builder, "radio_count_label")),
      data_count_label_(get_widget<Gtk::Label>(builder, "data_count_label")) {
    // Connected before the default handler, so the keys it claims never reach the view's own
    // handling.
    view().signal_key_press_event().connect(sigc::mem_fun(*this, &ServicesController::on_key_press), false);
    view().signal_query_tooltip().connect(
        [this](int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            const auto* document = this->document();
            // No tooltip without a document or with hints off; otherwise the record of the row
            // under the pointer is shown.
            return document && context_.settings.show_srv_hints() &&
                   show_service_tooltip(view(), model(), context_.settings, x, y, keyboard, tooltip, false,
                                        [document](RowsModel::Item item) { return &document->record(item); });
        });
    // Rows are dragged out as copies, and the payload is the selection text.
    shared_.drag.add_source(view(), Column::SRV_SERVICE, Column::SRV_TYPE, Gdk::ACTION_COPY,
                            [this] { return selection_text(); });
    shared_.drag.add_target(view(), document::DropTarget::SERVICES, true, true);
}

void ServicesController::show(const std::vector<std::string>* positions,
                              std::optional<document::FilterTexts> texts) {
    // The filter bar's defaults are set from positions before the list is shown with the bar's
    // filter.
    filter_bar_.set_default(positions);
    list_.show(filter_bar_.filter(), std::move(texts));
}

void ServicesController::clear() {
    details_dialog_.reset();
    list_.clear();
    filter_bar_.set_default();
}

void ServicesController::changed(const document::Change& change) {
    if (change.services) {
        list_.refresh();
    }
}

void ServicesController::update_counts() {
    const auto* document = this->document();
    // Without a document, all three counts show 0.
    const auto counts = document ? document->counts() : document::ServiceCounts{};
    tv_count_label_.set_text(std::to_string(counts.tv));
    radio_count_label_.set_text(std::to_string(counts.radio));
    data_count_label_.set_text(std::to_string(counts.data));
}

bool ServicesController::on_key_press(GdkEventKey* event) {
    // The key is found from the hardware keycode. Keys it does not map are left to the view.
    const auto key = key_from_code(event->hardware_keycode);
    if (!key) {
        return false;
    }
    if (unselects(*key)) {
        return true;
    }
    // Without Ctrl, F is not typed into the view's own search either (Ctrl+F is a command).
    return *key == KeyboardKey::F;
}

void ServicesController::start_search() {
    search_->activate();
}

void ServicesController::rename_selected() {
    const auto* document = this->document();
    if (!document) {
        return;
    }
    const auto items = selected_items();
    if (items.size() > 1) {
        context_.show_error("Please, select only one item!");
        return;
    }
    if (items.empty()) {
        return;
    }
    shared_.questions.ask_text(
        std::string(document->record(items.front()).service()),
        [this, id = items.front()](const std::string& name) {
            edit([&](document::Document& document) { document.rename_service(id, name); });
        });
}

void ServicesController::delete_selected() {
    // Deleting is refused with an error while data is loading.
    if (shared_.storage.loading()) {
        shared_.questions.error_dialog("Data loading in progress!");
        return;
    }
    const auto items = selected_items();
    if (!items.empty()) {
        edit([&](document::Document& document) { document.delete_services(items); });
    }
}

std::vector<std::string> ServicesController::selected_picon_ids() {
    std::vector<std::string> ids;
    if (const auto* document = this->document()) {
        for (const auto item : selected_items()) {
            ids.emplace_back(document->record(item).picon_id());
        }
    }
    return ids;
}

// ---- The service details dialog ----

void ServicesController::edit_selected() {
    if (!document() || shared_.storage.loading()) {
        return;
    }
    const auto items = selected_items();
    // Editing needs exactly one selected service, and the error tells none from several.
    if (items.size() != 1) {
        shared_.questions.error_dialog(items.empty() ? "No selected item!" : "Please, select only one item!");
        return;
    }
    open_service_details(items.front(), Action::EDIT);
}

void ServicesController::add_service() {
    const auto* document = this->document();
    if (!document || shared_.storage.loading()) {
        return;
    }
    // A new service starts from the transponder of the selected one (of the first without one).
    const auto items = selected_items();
    const auto& rows = document->service_rows();
    // The new service starts from the first selected service, or else the first row of the
    // document. With neither, the dialog does not open.
    if (items.empty() && rows.empty()) {
        shared_.questions.error_dialog("Not implemented yet!");
        return;
    }
    open_service_details(items.empty() ? rows.front() : items.front(), Action::ADD);
}

void ServicesController::edit_service(document::RecordId id) {
    select_service(id);
    open_service_details(id, Action::EDIT);
}

void ServicesController::select_service(document::RecordId id) {
    // A service the filter hides has no row, and the selection is then left as it is.
    const auto row = model().row_of(id);
    if (!row) {
        return;  // filtered out
    }
    // The path is built from the row index as text, so row 5 gives "5".
    const Gtk::TreeModel::Path path(std::to_string(*row));
    auto selection = view().get_selection();
    selection->unselect_all();
    selection->select(path);
    view().scroll_to_row(path);
}

void ServicesController::open_service_details(document::RecordId id, Action action) {
    ServiceDetailsDialog::Frame editing;
    // The dialog asks storage for the document each time it edits, rather than holding one from
    // now.
    editing.document = [this] { return shared_.storage.document_to_edit(); };
    // Both the old and the new picon ids are dropped from the picon cache before the redraw, so
    // neither shows a stale image.
    editing.picon_renamed = [this](const std::string& old_id, const std::string& new_id) {
        context_.picons.forget(old_id);
        context_.picons.forget(new_id);
        shared_.redraw();
    };
    editing.warn = [this](const std::string& text) { context_.show_info(text, Gtk::MESSAGE_WARNING); };
    try {
        // An open dialog comes to the front as it is.
        details_dialog_.present([&] {
            return ServiceDetailsDialog::create(context_.window, context_.settings, std::move(editing), id,
                                                action);
        });
    } catch (const Error& e) {
        shared_.questions.error_dialog(e.what());
    }
}

}  // namespace brenvik::ui
