/*
 * Builds the transponder form from its Glade file, fills it from the transponder being edited if
 * there is one, and turns the form back into a Transponder when the base FormDialog asks for the
 * answer. Text entries are re-marked on each keystroke through the `on_entry_changed` handler, and
 * all four number entries in ENTRIES are marked again in make_value, where the full form check
 * runs.
 */
#include "ui/satellites/transponder_dialog.h"

#include <algorithm>

#include "base/errors.h"
#include "ui/dialogs.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

using Field = document::TransponderField;

// The four typed entries that the OK check can mark, with the form field each shows; the combo
// boxes are not marked.
constexpr std::pair<Field, const char*> ENTRIES[] = {
    {Field::FREQUENCY, "freq_entry"},
    {Field::SYMBOL_RATE, "rate_entry"},
    {Field::PLS_CODE, "pls_code_entry"},
    {Field::STREAM_ID, "is_id_entry"},
};

std::string active_id(const Gtk::ComboBox& box) {
    return box.get_active_id();
}

}  // namespace

std::unique_ptr<TransponderDialog> TransponderDialog::create(Gtk::Window& parent,
                                                             const std::optional<Transponder>& transponder,
                                                             Answered answered) {
    // Built with new inside a unique_ptr, so the dialog's single owner is whoever calls create.
    return std::unique_ptr<TransponderDialog>(
        new TransponderDialog(parent, transponder, std::move(answered)));
}

TransponderDialog::TransponderDialog(Gtk::Window& parent, const std::optional<Transponder>& transponder,
                                     Answered answered)
    : FormDialog("transponder_dialog.glade", "transponder_dialog", parent, handlers(), std::move(answered)),
      edited_(transponder) {
    // A new transponder (no value) keeps the widget defaults from the Glade file; only an edited
    // one is copied into the form.
    if (edited_) {
        const auto form = document::transponder_form(*edited_);
        widget<Gtk::Entry>("freq_entry").set_text(form.frequency);
        widget<Gtk::Entry>("rate_entry").set_text(form.symbol_rate);
        widget<Gtk::ComboBox>("pol_box").set_active_id(form.polarization);
        widget<Gtk::ComboBox>("fec_box").set_active_id(form.fec_inner);
        widget<Gtk::ComboBox>("sys_box").set_active_id(form.system);
        widget<Gtk::ComboBox>("mod_box").set_active_id(form.modulation);
        // An empty PLS mode leaves the box at its default instead of setting an id that matches no
        // row.
        if (!form.pls_mode.empty()) {
            widget<Gtk::ComboBox>("pls_mode_box").set_active_id(form.pls_mode);
        }
        widget<Gtk::Entry>("pls_code_entry").set_text(form.pls_code);
        widget<Gtk::Entry>("is_id_entry").set_text(form.is_id);
    }
    answer_on_response(widget<Gtk::Dialog>("transponder_dialog"));
}

Handlers TransponderDialog::handlers() {
    return {
        {"on_entry_changed",
         [](const SignalArgs& args) {
             auto* entry = Glib::wrap(GTK_ENTRY(args.object(0)));
             // On each keystroke only the digits rule is checked: "12a" is marked at once, while a
             // range such as an oversized frequency waits for OK.
             mark(*entry, document::has_non_digit(entry->get_text().raw()));
         }},
    };
}

void TransponderDialog::mark(Gtk::Entry& entry, bool invalid) {
    // The widget name is the mark: the "digit-entry" name styles an invalid entry, and "GtkEntry"
    // restores the normal look.
    entry.set_name(invalid ? "digit-entry" : "GtkEntry");
}

document::TransponderForm TransponderDialog::form() const {
    const auto text = [this](const char* id) { return std::string(widget<Gtk::Entry>(id).get_text()); };
    const auto choice = [this](const char* id) { return active_id(widget<Gtk::ComboBox>(id)); };
    return {text("freq_entry"),     text("rate_entry"),     choice("pol_box"),
            choice("fec_box"),      choice("sys_box"),      choice("mod_box"),
            choice("pls_mode_box"), text("pls_code_entry"), text("is_id_entry")};
}

Transponder TransponderDialog::make_value() {
    const auto fields = form();
    const auto invalid = document::invalid_fields(fields);
    // Every entry in ENTRIES is set each time, so an entry that was fixed since the last OK loses
    // its mark.
    for (const auto& [field, id] : ENTRIES) {
        mark(widget<Gtk::Entry>(id), std::find(invalid.begin(), invalid.end(), field) != invalid.end());
    }
    // The edited transponder is passed as the base the new value is built on; a new transponder
    // passes null.
    return document::make_transponder(fields, edited_ ? &*edited_ : nullptr);
}

}  // namespace brenvik::ui
