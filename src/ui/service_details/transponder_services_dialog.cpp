/*
 * Builds the dialog that lists the services sharing the edited service's transponder and turns the
 * user's choice into a single call of the answered callback. The constructor fills the list store
 * with one row per given record id and picks the singular or plural note. Both the response signal
 * and closing the window lead to answer, which clears the callback before calling it.
 */
#include "ui/service_details/transponder_services_dialog.h"

#include <gtkmm/dialog.h>
#include <gtkmm/label.h>

#include "ui/dialogs.h"
#include "ui/resources.h"

namespace brenvik::ui {

// One column record serves every dialog, built on first use; the list store's columns are checked
// against it.
const TransponderServicesColumns& TransponderServicesDialog::columns() {
    static const TransponderServicesColumns columns;
    return columns;
}

std::unique_ptr<TransponderServicesDialog> TransponderServicesDialog::create(
    Gtk::Window& parent, const document::Document& document, const std::vector<document::RecordId>& ids,
    Answered answered) {
    // Built with new because the constructor is private to this class.
    return std::unique_ptr<TransponderServicesDialog>(
        new TransponderServicesDialog(parent, document, ids, std::move(answered)));
}

TransponderServicesDialog::TransponderServicesDialog(Gtk::Window& parent, const document::Document& document,
                                                     const std::vector<document::RecordId>& ids,
                                                     Answered answered)
    : BuiltWindow("service_details_dialog.glade", "tr_services_dialog", parent, {},
                  {"tr_services_dialog", "transponder_services_liststore"}),
      answered_(std::move(answered)) {
    auto store = object<Gtk::ListStore>("transponder_services_liststore");
    // The store's columns are checked against the record before any row is written through them.
    check_columns(store, columns(), "transponder_services_liststore");
    const auto& c = columns();
    // Each id is looked up in the given document and becomes one row, in the order given.
    for (const document::RecordId id : ids) {
        const Service& service = document.record(id);
        auto row = *store->append();
        row[c.name] = std::string(service.service());
        row[c.provider] = std::string(service.package());
        row[c.type] = std::string(service.service_type());
        row[c.sid] = std::string(service.ssid());
        row[c.frequency] = service.freq();
        row[c.position] = service.pos();
    }
    // Exactly one id gets the singular note; none or several get the plural one.
    widget<Gtk::Label>("srv_list_dialog_info_label")
        .set_text(get_message(ids.size() == 1 ? "The transponder will change for this service too."
                                              : "The transponder will change for these services too."));
    // Only RESPONSE_OK confirms; Cancel or any other response declines.
    widget<Gtk::Dialog>("tr_services_dialog").signal_response().connect([this](int response) {
        answer(response == Gtk::RESPONSE_OK);
    });
    // Closing declines too; once an answer has been given, this call finds no callback and
    // returns.
    set_on_closed([this] { answer(false); });
}

void TransponderServicesDialog::answer(bool confirmed) {
    if (!answered_) {
        return;
    }
    // Once: the owner may drop this dialog in the call.
    const auto answered = std::move(answered_);
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly for
    // the check above to hold.
    answered_ = nullptr;
    window().hide();
    answered(confirmed);
}

// Errors show without blocking, over this dialog's window, in translated text.
void TransponderServicesDialog::show_error(const std::string& text) {
    show_message_async(DialogType::ERROR, &window(), get_message(text));
}

}  // namespace brenvik::ui
