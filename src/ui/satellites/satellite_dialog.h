#pragma once

#include <gtkmm/combobox.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/spinbutton.h>

#include <functional>
#include <memory>
#include <optional>

#include "model/records.h"
#include "ui/built_window.h"

namespace brenvik::ui {

// Makes or edits a satellite: its name and its position in degrees East or West. It never runs a
// main loop of its own: the answer reaches `answered` (nothing for Cancel), and the owner then
// drops the dialog. An edited satellite keeps its flags and transponders.
class SatelliteDialog : public FormDialog<Satellite> {
public:
    static std::unique_ptr<SatelliteDialog> create(Gtk::Window& parent,
                                                   const std::optional<Satellite>& satellite,
                                                   Answered answered);

protected:
    Satellite make_value() override;

private:
    SatelliteDialog(Gtk::Window& parent, const std::optional<Satellite>& satellite, Answered answered);

    std::optional<Satellite> edited_;
    Gtk::Entry& name_entry_;
    Gtk::SpinButton& position_button_;
    Gtk::ComboBox& side_box_;
};

}  // namespace brenvik::ui
