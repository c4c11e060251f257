// The editors the lists open for a row: the service details dialog for a service of the services
// list or the service of a fav entry, a rename for markers, spaces and bouquets.
#include "ui/dialogs.h"
#include "ui/main/main_lists.h"
#include "ui/resources.h"

namespace brenvik::ui {

void MainLists::edit_focused() {
    // The list that holds the window's focus, also while the window itself is not focused (the
    // command may come over D-Bus); else the one that had it last.
    ListRole list = focused_list_;
    for (const ListRole role : {ListRole::SERVICES, ListRole::FAV, ListRole::BOUQUETS}) {
        if (view_of(role).is_focus()) {
            list = role;
        }
    }
    if (list == ListRole::BOUQUETS) {
        rename_bouquet();
    } else {
        edit_selected(list);
    }
}

void MainLists::edit_selected(ListRole list) {
    if (!document_ || loading_) {
        return;
    }
    if (list == ListRole::SERVICES) {
        const auto items = selected_items(services_.view(), services_.model());
        if (items.size() != 1) {
            show_message_async(
                DialogType::ERROR, &context_.window,
                get_message(items.empty() ? "No selected item!" : "Please, select only one item!"));
            return;
        }
        open_service_details(items.front(), Action::EDIT);
        return;
    }
    const auto chosen = single_entry_of_shown_bouquet();
    if (!chosen) {
        return;
    }
    const auto& entry = chosen->bouquet->bouquet.services[chosen->position];
    switch (entry.type) {
        case BqServiceType::ALT:
        case BqServiceType::BOUQUET:
            show_message_async(DialogType::ERROR, &context_.window,
                               get_message("Operation not allowed in this context!"));
            return;
        case BqServiceType::MARKER:
        case BqServiceType::SPACE:
            rename_selected(ListRole::FAV);
            return;
        case BqServiceType::IPTV:
            // The stream dialog comes with the IPTV commands.
            show_message_async(DialogType::ERROR, &context_.window, get_message("Not implemented yet!"));
            return;
        case BqServiceType::DEFAULT:
            break;
    }
    const document::RecordId id = chosen->bouquet->records[chosen->position];
    if (id == document::NO_RECORD) {
        show_message_async(DialogType::ERROR, &context_.window,
                           get_message("The main list does not contain this service!"));
        return;
    }
    select_service(id);
    open_service_details(id, Action::EDIT);
}

void MainLists::add_service() {
    if (!document_ || loading_) {
        return;
    }
    // A new service starts from the transponder of the selected one (of the first without one).
    const auto items = selected_items(services_.view(), services_.model());
    const auto& rows = document_->service_rows();
    if (items.empty() && rows.empty()) {
        show_message_async(DialogType::ERROR, &context_.window, get_message("Not implemented yet!"));
        return;
    }
    open_service_details(items.empty() ? rows.front() : items.front(), Action::ADD);
}

void MainLists::select_service(document::RecordId id) {
    const auto row = services_.model().row_of(id);
    if (!row) {
        return;  // filtered out
    }
    const Gtk::TreeModel::Path path(std::to_string(*row));
    auto selection = services_.view().get_selection();
    selection->unselect_all();
    selection->select(path);
    services_.view().scroll_to_row(path);
}

void MainLists::open_service_details(document::RecordId id, Action action) {
    if (details_dialog_ && details_dialog_->window().get_visible()) {
        details_dialog_->present();
        return;
    }
    ServiceEditing editing;
    editing.document = [this] { return document_.get(); };
    editing.picon_renamed = [this](const std::string& old_id, const std::string& new_id) {
        context_.picons.forget(old_id);
        context_.picons.forget(new_id);
        redraw();
    };
    editing.warn = [this](const std::string& text) { context_.show_info(text, Gtk::MESSAGE_WARNING); };
    try {
        details_dialog_ =
            ServiceDetailsDialog::create(context_.window, context_.settings, std::move(editing), id, action);
    } catch (const Error& e) {
        show_message_async(DialogType::ERROR, &context_.window, get_message(e.what()));
        return;
    }
    details_dialog_->set_on_closed([this] { details_dialog_.reset(); });
    details_dialog_->present();
}

}  // namespace brenvik::ui
