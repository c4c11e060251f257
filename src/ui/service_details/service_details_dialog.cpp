/*
 * Shows and edits one service record of the document together with its transponder, through a
 * working copy (details_) made from the record when the dialog opens. show_widgets picks the
 * widgets that the receiver kind and transponder type use. fill copies the values in while
 * filling_ is set, and each change handler copies one widget's text back into the copy, re-marks
 * invalid fields and, for Enigma2, refreshes the reference. Transponder widgets stay insensitive
 * until the switch turns editing on, which first asks about the other services on that
 * transponder. Saving checks the form, asks, makes sure the record is unchanged in the document,
 * writes the services and the service as one step, then renames the picon.
 */
#include "ui/service_details/service_details_dialog.h"

#include <gtkmm/expander.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/log.h"
#include "document/picons.h"
#include "model/code_tables.h"
#include "model/positions.h"
#include "settings/settings.h"
#include "ui/dialogs.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

using document::ServiceField;
using document::TransponderField;

// The widget of each field of the working copy; which of them a receiver kind uses comes from it.
constexpr std::pair<ServiceField, const char*> SERVICE_FIELD_WIDGETS[] = {
    {ServiceField::NAME, "name_entry"},
    {ServiceField::PACKAGE, "package_entry"},
    {ServiceField::SERVICE_TYPE, "srv_type_entry"},
    {ServiceField::SID, "sid_entry"},
    {ServiceField::TRANSPONDER_ID, "transponder_id_entry"},
    {ServiceField::NETWORK_ID, "network_id_entry"},
    {ServiceField::NAMESPACE, "namespace_entry"},
    {ServiceField::REFERENCE, "reference_entry"},
    {ServiceField::CAS, "cas_entry"},
    {ServiceField::VIDEO_PID, "video_pid_entry"},
    {ServiceField::AUDIO_PID, "audio_pid_entry"},
    {ServiceField::TELETEXT_PID, "teletext_pid_entry"},
    {ServiceField::PCR_PID, "pcr_pid_entry"},
    {ServiceField::AC3_PID, "ac3_pid_entry"},
    {ServiceField::AC3PLUS_PID, "ac3plus_pid_entry"},
    {ServiceField::AAC_PID, "acc_pid_entry"},
    {ServiceField::HE_AAC_PID, "he_acc_pid_entry"},
    {ServiceField::BITSTREAM_PID, "bitstream_entry"},
    {ServiceField::PCM_PID, "pcm_entry"},
    {ServiceField::EXTRA_PIDS, "extra_pids_entry"},
};

// A terrestrial transponder shows its own values in some of the satellite boxes, under other
// labels (BOX_LABELS).
constexpr std::pair<TransponderField, const char*> TRANSPONDER_FIELD_WIDGETS[] = {
    {TransponderField::FREQUENCY, "freq_entry"},
    {TransponderField::SYMBOL_RATE, "rate_entry"},
    {TransponderField::FLAG, "tr_flag_entry"},
    {TransponderField::PLS_CODE, "pls_code_entry"},
    {TransponderField::STREAM_ID, "stream_id_entry"},
    {TransponderField::POSITION, "sat_pos_button"},
    {TransponderField::SIDE, "pos_side_box"},
    {TransponderField::POLARIZATION, "pol_combo_box"},
    {TransponderField::BANDWIDTH, "pol_combo_box"},
    {TransponderField::FEC, "fec_combo_box"},
    {TransponderField::SYSTEM, "sys_combo_box"},
    {TransponderField::INVERSION, "invertion_combo_box"},
    {TransponderField::MODULATION, "mod_combo_box"},
    {TransponderField::CODE_RATE_LP, "rate_lp_combo_box"},
    {TransponderField::ROLL_OFF, "rolloff_combo_box"},
    {TransponderField::TRANSMISSION_MODE, "rolloff_combo_box"},
    {TransponderField::PILOT, "pilot_combo_box"},
    {TransponderField::GUARD_INTERVAL, "pilot_combo_box"},
    {TransponderField::PLS_MODE, "pls_mode_combo_box"},
    {TransponderField::HIERARCHY, "pls_mode_combo_box"},
};

// Linear search for the first pair naming the field. Fields that share a widget (POLARIZATION and
// BANDWIDTH both give pol_combo_box) get the same id. A field missing from the table throws
// EditError instead of returning null.
template <class Field, size_t N>
const char* widget_of(const std::pair<Field, const char*> (&widgets)[N], Field field) {
    for (const auto& [known, id] : widgets) {
        if (known == field) {
            return id;
        }
    }
    throw EditError("A field of the service details has no widget.");
}

// The field a widget shows among those the working copy has.
template <class Field, size_t N>
std::optional<Field> field_of(const std::pair<Field, const char*> (&widgets)[N],
                              const std::vector<Field>& fields, std::string_view id) {
    // Only the fields the working copy has are tried, so where two fields share a widget the one
    // this copy uses wins: with BANDWIDTH present and POLARIZATION absent, pol_combo_box maps to
    // BANDWIDTH. The const char* from widget_of is compared with the string_view by content.
    for (const Field field : fields) {
        if (widget_of(widgets, field) == id) {
            return field;
        }
    }
    return std::nullopt;
}

// Every transponder widget; the delivery system decides which of them show.
constexpr const char* TRANSPONDER_ENTRIES[] = {"freq_entry", "rate_entry", "tr_flag_entry", "pls_code_entry",
                                               "stream_id_entry"};
// All of these are filled as ComboBoxText in show_widgets, so each id here must be such a widget
// in the Glade file.
constexpr const char* TRANSPONDER_BOXES[] = {
    "pos_side_box",  "pol_combo_box",     "fec_combo_box",     "sys_combo_box",   "invertion_combo_box",
    "mod_combo_box", "rate_lp_combo_box", "rolloff_combo_box", "pilot_combo_box", "pls_mode_combo_box",
};
// Sensitive only while transponder editing is on. The transport stream, network and namespace ids
// name the transponder a receiver stores, so they go with it.
constexpr const char* TRANSPONDER_WIDGETS[] = {
    "sat_pos_button",  "pos_side_box",  "pol_combo_box",        "invertion_combo_box",
    "sys_combo_box",   "freq_entry",    "transponder_id_entry", "network_id_entry",
    "namespace_entry", "fec_combo_box", "rate_entry",           "rate_lp_combo_box",
};
// The DVB-S2 options, which a DVB-S transponder does not have.
constexpr const char* S2_OPTIONS[] = {"mod_combo_box",      "rolloff_combo_box", "pilot_combo_box",
                                      "pls_mode_combo_box", "pls_code_entry",    "stream_id_entry",
                                      "tr_flag_entry"};
// What an S2 box shows when it had nothing to show before.
constexpr std::pair<const char*, const char*> S2_DEFAULTS[] = {{"mod_combo_box", "8PSK"},
                                                               {"rolloff_combo_box", "35%"},
                                                               {"pilot_combo_box", "Auto"},
                                                               {"pls_mode_combo_box", "Root"}};

// Labels of the boxes that show other values on a terrestrial transponder.
struct BoxLabel {
    // Id of the label widget whose text is switched.
    const char* label;
    // Mnemonic text used for any non-terrestrial transponder.
    const char* satellite;
    // Mnemonic text used when the transponder is terrestrial.
    const char* terrestrial;
};
constexpr BoxLabel BOX_LABELS[] = {
    {"pol_label", "Po_larization:", "_Bandwidth:"},  {"fec_label", "_FEC:", "Rate _HP:"},
    {"rolloff_label", "_Roll-off:", "_T mode:"},     {"pilot_label", "_Pilot:", "_Guard interval:"},
    {"pls_mode_label", "PLS mo_de:", "Hie_rarchy:"},
};

// Set as the widget name of each shown field by mark_invalid; the name, not a separate flag,
// carries the invalid state.
constexpr const char* INVALID_NAME = "digit-entry";
// Restores the normal name once a field is valid again.
constexpr const char* VALID_NAME = "GtkEntry";

template <class T>
bool contains(const std::vector<T>& items, const T& item) {
    // Plain linear search; the field lists here are short.
    return std::find(items.begin(), items.end(), item) != items.end();
}

// The builder id of the widget, which is what the field tables hold; a widget without one gives ""
// and so matches no field.
std::string id_of(GtkWidget* widget) {
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(widget));
    return name ? name : "";
}

// The widget and the labels that name it go together.
void set_shown(Gtk::Widget& widget, bool shown) {
    // Labels attached as mnemonic labels are hidden with the widget, so a hidden field leaves no
    // orphan label.
    widget.set_visible(shown);
    for (auto* label : widget.list_mnemonic_labels()) {
        label->set_visible(shown);
    }
}

void set_sensitive_with_labels(Gtk::Widget& widget, bool sensitive) {
    // Same pairing as set_shown, for sensitivity.
    widget.set_sensitive(sensitive);
    for (auto* label : widget.list_mnemonic_labels()) {
        label->set_sensitive(sensitive);
    }
}

}  // namespace

std::unique_ptr<ServiceDetailsDialog> ServiceDetailsDialog::create(Gtk::Window& parent, Settings& settings,
                                                                   Frame lists, document::RecordId id,
                                                                   Action action) {
    // Allocated with new inside a unique_ptr, so the caller owns the dialog alone.
    return std::unique_ptr<ServiceDetailsDialog>(
        new ServiceDetailsDialog(parent, settings, std::move(lists), id, action));
}

ServiceDetailsDialog::ServiceDetailsDialog(Gtk::Window& parent, Settings& settings, Frame lists,
                                           document::RecordId id, Action action)
    : BuiltWindow("service_details_dialog.glade", "service_details_dialog", parent, handlers(),
                  {"service_details_dialog", "sat_pos_adjustment"}),
      settings_(settings),
      lists_(std::move(lists)),
      id_(id),
      action_(action),
      tr_edit_switch_(widget<Gtk::Switch>("tr_edit_switch")),
      service_type_box_(widget<Gtk::ComboBoxText>("service_type_combo_box")),
      position_button_(
          widget<Gtk::SpinButton>(widget_of(TRANSPONDER_FIELD_WIDGETS, TransponderField::POSITION))) {
    // lists_.document is a callable that may be unset; an unset one counts as no document.
    const document::Document* document = lists_.document ? lists_.document() : nullptr;
    // A record id past the end refuses to open the dialog before the working copy exists, so later
    // code can dereference details_ freely.
    if (!document || id >= document->records().size()) {
        throw EditError("No selected item!");
    }
    // The working copy holds the record as it was at open; checked_document later compares the
    // document against that old value.
    details_.emplace(document->kind(), document->record(id));

    for (const auto& [code, name] : SERVICE_TYPE) {
        // Code "-2" is left out of the type box; every other code shows as "name (code)".
        if (code != "-2") {
            service_type_box_.append(code, name + " (" + code + ")");
        }
    }
    // Order matters: show_widgets appends the box choices that fill then selects by id.
    // prepare_add clears what fill set, and sensitivity and marks come last so they see the final
    // widget state.
    show_widgets();
    fill();
    if (action_ == Action::ADD) {
        prepare_add();
    }
    set_transponder_sensitivity();
    mark_invalid();
}

Handlers ServiceDetailsDialog::handlers() {
    const auto changed = [this](const SignalArgs& args) {
        // Errors from copying a change are shown in a message dialog rather than escaping into the
        // GTK signal.
        guard([&] { on_field_changed(GTK_WIDGET(args.object())); },
              [this](const std::string& text) { show_error(text); });
    };
    return {
        {"on_save", guarded(*this, [this] { on_save(); })},
        {"on_create_new", guarded(*this, [this] { on_create_new(); })},
        {"on_cancel", [this](const SignalArgs&) { close(); }},
        {"update_reference",
         [this](const SignalArgs& args) {
             update_reference();
             // Returning false from this event handler lets the event continue to other handlers.
             args.set_return(false);
         }},
        {"on_cas_entry_changed", changed},
        {"on_extra_pids_entry_changed", changed},
        {"on_digit_entry_changed", changed},
        {"on_non_empty_entry_changed", changed},
        {"on_text_entry_changed", changed},
        {"on_combo_changed", changed},
        {"on_position_changed", changed},
        {"on_service_type_changed", [this](const SignalArgs&) { on_service_type_changed(); }},
        {"on_system_changed",
         [this, changed](const SignalArgs& args) {
             // The system value is copied into the working copy first; only then is sensitivity
             // recomputed.
             changed(args);
             on_system_changed();
         }},
        {"on_flag_toggled", guarded(*this, [this] { on_flag_toggled(); })},
        {"on_tr_edit_toggled", guarded(*this, [this] { on_tr_edit_toggled(); })},
    };
}

void ServiceDetailsDialog::show_widgets() {
    // Neutrino hides the flags, PID and extra groups below and makes the package read-only.
    const bool neutrino = details_->kind() == SettingsType::NEUTRINO_MP;
    const auto fields = details_->form_fields();
    // Service widgets show exactly for the fields the working copy has.
    for (const auto& [field, id] : SERVICE_FIELD_WIDGETS) {
        set_shown(widget<Gtk::Widget>(id), contains(fields, field));
    }
    const auto& transponder = details_->transponder;
    const auto transponder_fields = transponder.form_fields();
    // A widget shows while a field of the transponder is in it, or offers choices there.
    const auto shown = [&](std::string_view id) {
        for (const auto& [field, widget_id] : TRANSPONDER_FIELD_WIDGETS) {
            if (widget_id == id &&
                (contains(transponder_fields, field) || !transponder.choices(field).empty())) {
                return true;
            }
        }
        return false;
    };
    for (const char* id : TRANSPONDER_ENTRIES) {
        set_shown(widget<Gtk::Widget>(id), shown(id));
    }
    for (const char* id : TRANSPONDER_BOXES) {
        auto& box = widget<Gtk::ComboBoxText>(id);
        // The side box gets no appended choices; any it has come from the Glade file.
        if (id != std::string_view("pos_side_box")) {
            for (const auto& [field, widget_id] : TRANSPONDER_FIELD_WIDGETS) {
                if (widget_id == std::string_view(id)) {
                    // A box named by two fields receives the choices of both, in table order, for
                    // whichever fields offer any.
                    for (const auto& choice : transponder.choices(field)) {
                        box.append(choice, choice);
                    }
                }
            }
        }
        set_shown(box, shown(id));
    }
    const bool satellite = transponder.type() == TrType::Satellite;
    // The position spin button and its labels show only for satellites.
    set_shown(position_button_, satellite);
    // Only the side box itself is switched here, not its labels.
    widget<Gtk::Widget>("pos_side_box").set_visible(satellite);
    const bool terrestrial = transponder.type() == TrType::Terrestrial;
    for (const auto& box_label : BOX_LABELS) {
        // The label text goes through get_message before use; the underscore in each text marks
        // the mnemonic key.
        widget<Gtk::Label>(box_label.label)
            .set_text_with_mnemonic(get_message(terrestrial ? box_label.terrestrial : box_label.satellite));
    }
    // Neutrino keeps no flags, PIDs or DVB-S2 options for a service; its provider belongs to the
    // transponder list.
    widget<Gtk::Widget>("flags_box").set_visible(!neutrino);
    // PIDs are shown only for satellite transponders and never for Neutrino.
    widget<Gtk::Widget>("pids_grid_frame").set_visible(!neutrino && transponder.type() == TrType::Satellite);
    widget<Gtk::Widget>("srv_separator").set_visible(!neutrino);
    // The extra transponder options exist only for satellite and terrestrial transponders.
    const bool extra = !neutrino && (satellite || terrestrial);
    widget<Gtk::Widget>("tr_extra_expander").set_visible(extra);
    widget<Gtk::Entry>("package_entry").set_editable(!neutrino);
    name_fields_by_labels(window());
}

void ServiceDetailsDialog::fill() {
    // While set, every change handler returns at once, so the set_text and set_active calls below
    // do not copy values back or re-mark fields.
    filling_ = true;
    for (const auto field : details_->form_fields()) {
        // Only fields the working copy has are written; hidden widgets keep their text.
        widget<Gtk::Entry>(widget_of(SERVICE_FIELD_WIDGETS, field)).set_text(details_->text(field));
    }
    service_type_box_.set_active_id(details_->text(ServiceField::SERVICE_TYPE));
    widget<Gtk::CheckButton>("keep_check_button").set_active(details_->keep);
    widget<Gtk::CheckButton>("hide_check_button").set_active(details_->hide);
    widget<Gtk::CheckButton>("use_pids_check_button").set_active(details_->use_pids);
    widget<Gtk::CheckButton>("new_check_button").set_active(details_->is_new);
    fill_transponder();
    filling_ = false;
}

void ServiceDetailsDialog::fill_transponder() {
    const auto& transponder = details_->transponder;
    for (const auto field : transponder.form_fields()) {
        const std::string text = transponder.text(field);
        const char* id = widget_of(TRANSPONDER_FIELD_WIDGETS, field);
        if (field == TransponderField::POSITION) {
            try {
                // Text that does not start with a number makes stod throw, and the position then
                // shows 0; an empty string gives 0, for instance.
                position_button_.set_value(std::stod(text));
            } catch (const std::exception&) {
                position_button_.set_value(0);
            }
        } else if (auto* box = dynamic_cast<Gtk::ComboBoxText*>(&widget<Gtk::Widget>(id))) {
            // An id that matches no row unsets the box instead of leaving the previous selection.
            if (!box->set_active_id(text)) {
                box->unset_active();
            }
        } else {
            widget<Gtk::Entry>(id).set_text(text);
        }
    }
    // The extra options start open when the transponder has any to show.
    widget<Gtk::Expander>("tr_extra_expander")
        .set_expanded(transponder.type() == TrType::Terrestrial || transponder.system() == "DVB-S2");
}

void ServiceDetailsDialog::prepare_add() {
    // Adding swaps the apply button for the create button, so on_create_new handles OK instead of
    // on_save.
    widget<Gtk::Widget>("apply_button").hide();
    widget<Gtk::Widget>("create_button").show();
    window().set_title(get_message("New service"));
    for (const char* id : {"sid_entry", "freq_entry", "rate_entry", "transponder_id_entry",
                           "network_id_entry", "namespace_entry", "srv_type_entry"}) {
        widget<Gtk::Entry>(id).set_text("");
    }
    widget<Gtk::CheckButton>("new_check_button").set_active(true);
    widget<Gtk::Expander>("tr_extra_expander").set_expanded(true);
    for (const char* id : {"service_type_combo_box", "pol_combo_box", "fec_combo_box", "sys_combo_box"}) {
        // Each of these boxes starts at its first row.
        widget<Gtk::ComboBox>(id).set_active(0);
    }
    // The inversion box starts at row 2.
    widget<Gtk::ComboBox>("invertion_combo_box").set_active(2);
    tr_edit_switch_.set_active(true);
    // A new service always edits its transponder, so the switch is locked on.
    tr_edit_switch_.set_sensitive(false);
}

void ServiceDetailsDialog::on_field_changed(GtkWidget* changed) {
    // Changes made by the dialog itself are not user edits.
    if (filling_) {
        return;
    }
    const std::string id = id_of(changed);
    std::string text;
    if (GTK_IS_SPIN_BUTTON(changed)) {
        // The spin button's number is turned into the position text the working copy takes.
        text = degrees_text(gtk_spin_button_get_value(GTK_SPIN_BUTTON(changed)));
    } else if (GTK_IS_COMBO_BOX(changed)) {
        const char* active = gtk_combo_box_get_active_id(GTK_COMBO_BOX(changed));
        // A combo box with no active row yields "", which the copy then validates like any other
        // text.
        text = active ? active : "";
    } else if (GTK_IS_ENTRY(changed)) {
        text = gtk_entry_get_text(GTK_ENTRY(changed));
    }
    // Service fields are tried first. Only fields the copy has are matched, so a change in a
    // widget it does not use is ignored.
    if (const auto field = field_of(SERVICE_FIELD_WIDGETS, details_->form_fields(), id)) {
        details_->set_text(*field, text);
        if (*field == ServiceField::SERVICE_TYPE) {
            // Syncing the type box from the entry would fire on_service_type_changed, which writes
            // the entry again; filling_ stops that loop.
            filling_ = true;
            if (!service_type_box_.set_active_id(text)) {
                service_type_box_.unset_active();
            }
            filling_ = false;
        }
    } else if (const auto transponder_field =
                   field_of(TRANSPONDER_FIELD_WIDGETS, details_->transponder.form_fields(), id)) {
        details_->transponder.set_text(*transponder_field, text);
    } else {
        // An unknown widget changes nothing, so marks and reference stay as they are.
        return;
    }
    mark_invalid();
    // Neutrino shows the reference once a field is left; Enigma2 as it is typed.
    if (details_->kind() == SettingsType::ENIGMA_2) {
        update_reference();
    }
}

void ServiceDetailsDialog::on_service_type_changed() {
    if (filling_) {
        return;
    }
    const std::string code = service_type_box_.get_active_id();
    // With no active row the code is "" and the typed entry is left as it is. Setting the entry
    // fires on_field_changed, which copies the code into the working copy.
    if (!code.empty()) {
        widget<Gtk::Entry>("srv_type_entry").set_text(code);
    }
}

void ServiceDetailsDialog::on_flag_toggled() {
    if (filling_) {
        return;
    }
    // All four flags are read again on any toggle, so one handler serves every check button.
    details_->keep = widget<Gtk::CheckButton>("keep_check_button").get_active();
    details_->hide = widget<Gtk::CheckButton>("hide_check_button").get_active();
    details_->use_pids = widget<Gtk::CheckButton>("use_pids_check_button").get_active();
    details_->is_new = widget<Gtk::CheckButton>("new_check_button").get_active();
}

void ServiceDetailsDialog::update_reference() {
    // An invalid copy keeps the last reference shown rather than computing one from bad values.
    if (details_->valid()) {
        widget<Gtk::Entry>(widget_of(SERVICE_FIELD_WIDGETS, ServiceField::REFERENCE))
            .set_text(details_->reference());
    }
}

void ServiceDetailsDialog::mark_invalid() {
    // Every field the copy has gets a name, valid or invalid, so old marks are cleared as well as
    // new ones set. Fields sharing a widget each set it in turn, and the later one in form_fields
    // decides.
    const auto invalid = details_->invalid_fields();
    for (const auto field : details_->form_fields()) {
        widget<Gtk::Widget>(widget_of(SERVICE_FIELD_WIDGETS, field))
            .set_name(contains(invalid, field) ? INVALID_NAME : VALID_NAME);
    }
    const auto invalid_transponder = details_->invalid_transponder_fields();
    for (const auto field : details_->transponder.form_fields()) {
        widget<Gtk::Widget>(widget_of(TRANSPONDER_FIELD_WIDGETS, field))
            .set_name(contains(invalid_transponder, field) ? INVALID_NAME : VALID_NAME);
    }
}

void ServiceDetailsDialog::on_tr_edit_toggled() {
    const bool on = tr_edit_switch_.get_active();
    // The switch already matching the copy means this toggle was the dialog's own; an open
    // services dialog means the answer is still pending.
    if (filling_ || on == details_->edit_transponder || services_dialog_) {
        return;  // the dialog's own change, or the answer about the other services still to come
    }
    // Adding never asks: a new service has no other services on its transponder to confirm.
    if (on && action_ == Action::EDIT) {
        const document::Document& document = checked_document();
        const auto others = document.transponder_services(id_);
        // The switch stays on while the question is open, but details_->edit_transponder changes
        // only when the answer comes.
        if (!others.empty()) {
            // Editing waits for the user's word on the services that change with it.
            services_dialog_ = TransponderServicesDialog::create(
                window(), document, others,
                lifeline_.bind([this](bool confirmed) { on_transponder_services_answered(confirmed); }));
            services_dialog_->present();
            return;
        }
    }
    details_->edit_transponder = on;
    set_transponder_sensitivity();
    mark_invalid();
}

void ServiceDetailsDialog::on_transponder_services_answered(bool confirmed) {
    // Dropped at idle: this runs inside the list dialog's own signal.
    std::shared_ptr<TransponderServicesDialog> answered(services_dialog_.release());
    // The idle callback's copy becomes the last owner, so the list dialog is destroyed only after
    // its signal has returned.
    run_idle([answered] {});
    details_->edit_transponder = confirmed;
    if (!confirmed) {
        // Turning the switch back off with filling_ set keeps on_tr_edit_toggled from handling
        // that change as a new request.
        filling_ = true;
        tr_edit_switch_.set_active(false);
        filling_ = false;
    }
    set_transponder_sensitivity();
    mark_invalid();
}

void ServiceDetailsDialog::on_system_changed() {
    // The field itself was copied and marked by on_field_changed.
    if (!filling_) {
        set_transponder_sensitivity();
    }
}

void ServiceDetailsDialog::set_transponder_sensitivity() {
    // With editing off every transponder widget and every S2 option is insensitive.
    const bool on = details_->edit_transponder;
    for (const char* id : TRANSPONDER_WIDGETS) {
        set_sensitive_with_labels(widget<Gtk::Widget>(id), on);
    }
    const auto& transponder = details_->transponder;
    // A satellite counts as S2 only when the system box is past its first row: row 0 or no
    // selection (-1) leaves the S2 options off. Other transponder types always get them while
    // editing is on.
    const bool s2 = on && (transponder.type() != TrType::Satellite ||
                           widget<Gtk::ComboBox>("sys_combo_box").get_active_row_number() > 0);
    for (const char* id : S2_OPTIONS) {
        set_sensitive_with_labels(widget<Gtk::Widget>(id), s2);
    }
    // Defaults are filled only for satellite S2.
    if (!s2 || transponder.type() != TrType::Satellite) {
        return;
    }
    for (const auto& [id, text] : S2_DEFAULTS) {
        auto& box = widget<Gtk::ComboBox>(id);
        // Only a box with no active row (-1) gets its default; a value already chosen is kept.
        if (box.get_active_row_number() < 0) {
            box.set_active_id(text);
        }
    }
    // Value 8 of a DVB-S2 transponder names the system.
    auto& system_value = widget<Gtk::Entry>("tr_flag_entry");
    // "1" is written only into an empty entry, so a typed value survives.
    if (system_value.get_text().empty()) {
        system_value.set_text("1");
    }
}

void ServiceDetailsDialog::check_form() {
    // Marks are refreshed first, so the fields at fault are visible behind the error.
    mark_invalid();
    if (!details_->valid()) {
        throw EditError("Error. Verify the data!");
    }
}

void ServiceDetailsDialog::confirm(const std::string& question, std::function<void()> then) {
    // While a question is open, on_save and on_create_new ignore further clicks.
    asking_ = true;
    ask_async(&window(), question, lifeline_.bind([this, then = std::move(then)](bool yes) {
        asking_ = false;
        if (!yes) {
            return;
        }
        // The follow-up runs under guard, so an EditError it throws, such as a changed document,
        // appears as a message.
        guard(then, [this](const std::string& text) { show_error(text); });
    }));
}

void ServiceDetailsDialog::on_save() {
    if (asking_) {
        return;
    }
    // For Neutrino, only satellite transponders go on to the save.
    if (details_->kind() == SettingsType::NEUTRINO_MP && details_->transponder.type() != TrType::Satellite) {
        throw EditError("Not implemented yet!");
    }
    check_form();
    // Even a valid form is saved only after the user says yes.
    confirm("", [this] { save(false); });
}

void ServiceDetailsDialog::on_create_new() {
    if (asking_) {
        return;
    }
    check_form();
    confirm("", [this] {
        show_message_async(DialogType::ERROR, &window(), get_message("Not implemented yet!"));
        close();
    });
}

document::Document& ServiceDetailsDialog::checked_document() const {
    document::Document* document = lists_.document ? lists_.document() : nullptr;
    // The record must still equal the value the dialog opened with; an edit, removal or shift of
    // records elsewhere makes the save refuse.
    if (!document || id_ >= document->records().size() || document->record(id_) != details_->old_service()) {
        throw EditError("The service was changed or removed meanwhile. Open it again.");
    }
    return *document;
}

void ServiceDetailsDialog::save(bool take_key) {
    document::Document& document = checked_document();
    const Service edited = details_->service();
    const Service& old = details_->old_service();
    // The duplicate check runs only when the key changed. A yes reruns save with take_key true,
    // which skips this check and passes take_key on to update_service.
    if (!take_key && edited.fav_id() != old.fav_id()) {
        const auto holder = document.find(edited.fav_id());
        // A key held by this same record is no clash.
        if (holder && *holder != id_) {
            confirm(get_message("A similar service is already in this list!") + "\n\n\t" +
                        get_message("Are you sure?"),
                    [this] { save(true); });
            return;
        }
    }
    // Copied before the document changes, so rename_picon compares against a value of its own
    // rather than a reference.
    const Service old_service = old;
    // The transponder's services and the service itself: one step for undo.
    const auto step = document.edit_step();
    if (details_->edit_transponder) {
        // The services on the transponder first: the edited one's key may change below.
        const auto others = document.transponder_services(id_);
        document.update_transponder_services(others, edited);
    }
    document.update_service(id_, edited, take_key);
    rename_picon(old_service, edited);
    // The dialog closes after the picon rename, whatever that rename's outcome.
    close();
}

void ServiceDetailsDialog::rename_picon(const Service& old_service, const Service& edited) {
    // Equal picon ids mean there is no file to move.
    if (old_service.picon_id() == edited.picon_id()) {
        return;
    }
    const std::string old_id(old_service.picon_id());
    const std::string new_id(edited.picon_id());
    try {
        switch (document::rename_picon(settings_.profile_picons_path(), old_id, new_id)) {
            case document::PiconRename::RENAMED:
                // The callback is optional; an unset one is skipped.
                if (lists_.picon_renamed) {
                    lists_.picon_renamed(old_id, new_id);
                }
                break;
            // An existing picon with the new name is left alone and the user is warned with that
            // name.
            case document::PiconRename::TARGET_TAKEN:
                if (lists_.warn) {
                    lists_.warn(get_message("The picon was not renamed: a picon of the new name exists.") +
                                " (" + new_id + ")");
                }
                break;
            case document::PiconRename::NONE:
                break;
        }
    } catch (const Error& e) {
        log("Picon rename error: " + std::string(e.what()), LogLevel::ERROR);
        if (lists_.warn) {
            lists_.warn(e.what());
        }
    }
}

void ServiceDetailsDialog::show_error(const std::string& text) {
    // Text passes through get_message before it is shown, as the error texts thrown in this file
    // expect.
    show_message_async(DialogType::ERROR, &window(), get_message(text));
}

}  // namespace brenvik::ui
