#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/enums.h"
#include "model/receiver.h"
#include "model/records.h"

namespace brenvik::document {

// The transponder of a service as the details dialog edits it: the texts its widgets show, by
// widget name ("freq_entry", "sat_pos_button", "pos_side_box", "pol_combo_box" ...), made from
// the Enigma2 transponder text or the Neutrino transponder attributes and turned back into them.
// What the user did not change is written back exactly as it was stored: a frequency of 10714250
// shown as 10714 stays 10714250, and values the dialog does not show (transponder flags,
// multistream and T2-MI parts, the PLP id) stay where they are. Plain C++, no GTK.
class TransponderDetails {
public:
    TransponderDetails() = default;
    // Throws EditError for a transponder type or receiver kind the dialog cannot edit.
    TransponderDetails(SettingsType kind, const Service& service);

    TrType type() const { return type_; }
    // Widgets of this type, in dialog order.
    std::vector<std::string> widgets() const;

    // The text of a widget; empty for one the type does not use.
    std::string text(std::string_view widget) const;
    void set_text(std::string_view widget, std::string_view text);

    // The texts a combo box of this type offers (its entry ids), empty for an entry.
    std::vector<std::string> choices(std::string_view widget) const;

    // Widgets whose text cannot be stored: not a number or outside what the receiver keeps (a
    // stream id above 255, a PLS code above 262143), or a choice the box does not offer.
    std::vector<std::string> invalid_widgets() const;

    // Enigma2: the transponder text ("s 11720000:27500000:0:2:192:2:0"); Neutrino: the transponder
    // attribute string with "frq", "sr", "pol", "fec" and "inv" (and "id" and "on" given here, four
    // lower-case hex digits, where they changed). EditError when a widget is invalid.
    std::string transponder(std::optional<unsigned> tsid = std::nullopt,
                            std::optional<unsigned> onid = std::nullopt) const;
    // The position in tenths of a degree (negative = west) the fields give: 19.2E 192, 5.0W -50.
    long position_tenths() const;
    // What the services list shows of the new transponder, as a reload of the saved file shows it.
    TransponderFields fields(std::optional<unsigned> tsid = std::nullopt,
                             std::optional<unsigned> onid = std::nullopt) const;
    // The system shown: "DVB-S", "DVB-S2", "DVB-T2", "ANNEX_A", "ATSC" ...
    std::string system() const { return text("sys_combo_box"); }

private:
    std::string enigma_text() const;
    std::string neutrino_text(std::optional<unsigned> tsid, std::optional<unsigned> onid) const;
    bool changed(std::string_view widget) const;

    SettingsType kind_ = SettingsType::ENIGMA_2;
    TrType type_ = TrType::Satellite;
    std::string letter_;
    // Enigma2: the values after the type letter as stored; Neutrino: the attributes.
    std::vector<std::string> stored_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::map<std::string, std::string, std::less<>> loaded_;
    std::map<std::string, std::string, std::less<>> texts_;
};

// A position as the dialog shows it: "19.2" and "E" from 192, "5.0" and "W" from -50.
struct PositionText {
    std::string degrees;
    std::string side;
};
PositionText position_fields(long tenths);
// Tenths of a degree from the spin value and the side, the value rounded to one decimal;
// nothing when the value is not a number from 0 to 180.
std::optional<long> position_tenths(std::string_view degrees, std::string_view side);

}  // namespace brenvik::document
