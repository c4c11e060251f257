#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/transponder_codes.h"
#include "model/enums.h"
#include "model/receiver.h"
#include "model/records.h"

namespace brenvik::document {

// The transponder of a service as the details dialog edits it: the texts of its fields, made
// from the Enigma2 transponder text or the Neutrino transponder attributes and turned back into
// them. What the user did not change is written back exactly as it was stored: a frequency of
// 10714250 shown as 10714 stays 10714250, and values the dialog does not show (transponder
// flags, multistream and T2-MI parts, the PLP id) stay where they are. Plain C++, no GTK.
class TransponderDetails {
public:
    TransponderDetails() = default;
    // Throws EditError for a transponder type or receiver kind the dialog cannot edit.
    TransponderDetails(SettingsType kind, const Service& service);

    TrType type() const { return type_; }
    // The fields of this transponder.
    std::vector<TransponderField> form_fields() const;

    // The text of a field; empty for one the transponder does not have.
    std::string text(TransponderField field) const;
    // EditError for a field the transponder does not have.
    void set_text(TransponderField field, std::string_view text);

    // The texts a chosen field of this delivery system offers, empty for a typed one.
    std::vector<std::string> choices(TransponderField field) const;

    // Fields whose text cannot be stored: not a number or outside what the receiver keeps (a
    // stream id above 255, a PLS code above 262142), or a choice the field does not offer.
    std::vector<TransponderField> invalid_fields() const;

    // Enigma2: the transponder text ("s 11720000:27500000:0:2:192:2:0"); Neutrino: the transponder
    // attribute string with "frq", "sr", "pol", "fec" and "inv" (and "id" and "on" given here, four
    // lower-case hex digits, where they changed). EditError when a field is invalid.
    std::string transponder(std::optional<unsigned> tsid = std::nullopt,
                            std::optional<unsigned> onid = std::nullopt) const;
    // The position in tenths of a degree (negative = west) the fields give: 19.2E 192, 5.0W -50.
    long position_tenths() const;
    // What the services list shows of the new transponder, as a reload of the saved file shows it.
    TransponderFields fields(std::optional<unsigned> tsid = std::nullopt,
                             std::optional<unsigned> onid = std::nullopt) const;
    // The system shown: "DVB-S", "DVB-S2", "DVB-T2", "ANNEX_A", "ATSC" ...
    std::string system() const { return text(TransponderField::SYSTEM); }

private:
    std::string enigma_text() const;
    std::string neutrino_text(std::optional<unsigned> tsid, std::optional<unsigned> onid) const;
    bool changed(TransponderField field) const;

    SettingsType kind_ = SettingsType::ENIGMA_2;
    TrType type_ = TrType::Satellite;
    std::string letter_;
    // Enigma2: the values after the type letter as stored; Neutrino: the attributes.
    std::vector<std::string> stored_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::map<TransponderField, std::string> loaded_;
    std::map<TransponderField, std::string> texts_;
};

}  // namespace brenvik::document
