#pragma once

#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/switch.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/service_details.h"
#include "ui/built_window.h"
#include "ui/enums.h"
#include "ui/service_details/transponder_services_dialog.h"

namespace brenvik {
class Settings;
}

namespace brenvik::ui {

// Edits one service of the services list: its names and identifiers, for Enigma2 its flags,
// cached PIDs and CA ids, and, with transponder editing switched on, its transponder together
// with the other services on it. Every field is checked as it is typed (an entry that cannot be
// stored is marked) and the whole form again on saving; the record is rebuilt and replaced by
// the document (document::ServiceDetails), which carries a changed key into the bouquets, and the
// picon file follows a changed picon name unless another file has that name. In add mode the
// form starts empty and its Create answers "Not implemented yet!". Questions and messages never
// nest a main loop; the owner drops the dialog once it is closed.
class ServiceDetailsDialog : public BuiltWindow {
public:
    // What the dialog is given of the main window's lists instead of the lists themselves.
    struct Frame {
        // The loaded document, which the dialog edits; null when none is loaded.
        std::function<document::Document*()> document;
        // A picon file was renamed from the first name to the second: the lists load it anew.
        std::function<void(const std::string& old_id, const std::string& new_id)> picon_renamed;
        // A note for the main window's info bar once the dialog has gone (a picon left unrenamed).
        std::function<void(const std::string& text)> warn;
    };

    // EditError when the service cannot be edited here (a Neutrino service that is not a
    // satellite service: "Not implemented yet!").
    static std::unique_ptr<ServiceDetailsDialog> create(Gtk::Window& parent, Settings& settings, Frame lists,
                                                        document::RecordId id, Action action = Action::EDIT);

protected:
    void show_error(const std::string& text) override;

private:
    ServiceDetailsDialog(Gtk::Window& parent, Settings& settings, Frame lists, document::RecordId id,
                         Action action);
    Handlers handlers();

    // The form from the working copy; with `add`, the identifiers emptied for a new service.
    void fill();
    void fill_transponder();
    void prepare_add();
    // Shows the widgets of the receiver kind and the delivery system, with their labels.
    void show_widgets();
    void on_field_changed(GtkWidget* widget);
    void on_service_type_changed();
    void on_flag_toggled();
    void on_tr_edit_toggled();
    void on_transponder_services_answered(bool confirmed);
    void on_system_changed();
    // The transponder widgets follow the switch; the DVB-S2 options also the system.
    void set_transponder_sensitivity();
    void mark_invalid();
    void update_reference();

    // Marks the fields; EditError "Error. Verify the data!" while one cannot be stored.
    void check_form();
    // Asks the question ("Are you sure?" when empty) without waiting; `then` runs on a yes, its
    // refusal shown over the dialog.
    void confirm(const std::string& question, std::function<void()> then);
    void on_save();
    void on_create_new();
    // Replaces the record after the questions; `take_key` when the user agreed to a key another
    // service holds.
    void save(bool take_key);
    void rename_picon(const Service& old_service, const Service& edited);
    // The document when it still holds the service as the dialog read it; EditError otherwise.
    document::Document& checked_document() const;

    Settings& settings_;
    Frame lists_;
    document::RecordId id_;
    Action action_;
    std::optional<document::ServiceDetails> details_;
    std::unique_ptr<TransponderServicesDialog> services_dialog_;
    // While the form is filled from the working copy, its signals change nothing.
    bool filling_ = false;
    bool asking_ = false;

    Gtk::Switch& tr_edit_switch_;
    Gtk::ComboBoxText& service_type_box_;
    Gtk::SpinButton& position_button_;
};

}  // namespace brenvik::ui
