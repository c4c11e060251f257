/*
 * Builds the satellite form from satellite_dialog.glade and fills it from the edited satellite, if
 * there is one. make_value reads the name, the spin button and the side box back into a
 * document::SatelliteForm. document::make_satellite turns that form into the answer and also gets
 * the edited record. The constructor is private, so create is the only way to build the dialog,
 * and it returns the dialog owned by a unique_ptr.
 */
#include "ui/satellites/satellite_dialog.h"

#include "base/errors.h"
#include "document/satellite_list.h"
#include "ui/dialogs.h"
#include "ui/resources.h"

namespace brenvik::ui {

std::unique_ptr<SatelliteDialog> SatelliteDialog::create(Gtk::Window& parent,
                                                         const std::optional<Satellite>& satellite,
                                                         Answered answered) {
    return std::unique_ptr<SatelliteDialog>(new SatelliteDialog(parent, satellite, std::move(answered)));
}

SatelliteDialog::SatelliteDialog(Gtk::Window& parent, const std::optional<Satellite>& satellite,
                                 Answered answered)
    : FormDialog("satellite_dialog.glade", "satellite_dialog", parent, {}, std::move(answered)),
      edited_(satellite),
      name_entry_(widget<Gtk::Entry>("sat_name_entry")),
      position_button_(widget<Gtk::SpinButton>("sat_position_button")),
      side_box_(widget<Gtk::ComboBox>("side_box")) {
    // Row 0 of the side box is East and row 1 is West. It is set before the edited value is read,
    // so a new satellite, or a position that fails to parse, starts on East.
    side_box_.set_active(0);
    if (edited_) {
        name_entry_.set_text(edited_->name);
        try {
            const auto position = document::stored_position_parts(edited_->position);
            position_button_.set_value(position.degrees);
            side_box_.set_active(position.west ? 1 : 0);
        } catch (const EditError&) {
            // A position that is no number starts at 0.0E; the user sets it.
        }
    }
    answer_on_response(widget<Gtk::Dialog>("satellite_dialog"));
}

Satellite SatelliteDialog::make_value() {
    // update() takes in text typed into the spin button but not yet committed, so that get_value
    // returns what the user sees.
    position_button_.update();
    const document::SatelliteForm form{
        name_entry_.get_text(), {position_button_.get_value(), side_box_.get_active_row_number() == 1}};
    return document::make_satellite(form, edited_ ? &*edited_ : nullptr);
}

}  // namespace brenvik::ui
