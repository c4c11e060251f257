#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/editing.h"
#include "document/transponder_codes.h"
#include "model/positions.h"
#include "model/records.h"

namespace brenvik::document {

// The satellites page's working copy of satellites.xml: the satellites in file order with their
// transponders, the edits the page offers, and whether anything differs from what was last read
// or saved. No GTK: the page shows it and asks it to change.

// satellites.xml keeps a position as signed tenths of a degree, East positive ("192" is 19.2E,
// "-300" 30.0W).

// The text a position shows as: "19.2E", "30.0W", "0.0E"; a text that is no number as it is.
std::string position_label(std::string_view stored);
// The stored text read as degrees and side ("-8" is 0.8 West). Throws EditError for no number.
Position stored_position_parts(std::string_view stored);
// The stored text of degrees taken to the nearest tenth: 19.2 East "192", 30.0 West "-300", 0.8
// West "-08". Throws EditError outside 0 to MAX_SATELLITE_POSITION.
std::string stored_position(const Position& position);

// The satellite dialog's fields.
struct SatelliteForm {
    std::string name;
    Position position;
};

// A satellite made from the form: a new one has flags "0" and no transponders; an edited one keeps
// its flags and transponders. Throws EditError for an empty name or a position out of range.
Satellite make_satellite(const SatelliteForm& form, const Satellite* edited = nullptr);

// The transponder dialog's fields as the widgets hold them: entries as typed, the combo boxes'
// display values (empty when none is chosen), the PLS mode by name ("Root", "Gold", "Combo").
// Its fields are named by TransponderField where one is refused.
struct TransponderForm {
    std::string frequency;
    std::string symbol_rate;
    std::string polarization;
    std::string fec_inner;
    std::string system;
    std::string modulation;
    std::string pls_mode;
    std::string pls_code;
    std::string is_id;
};

TransponderForm transponder_form(const Transponder& tr);
// The fields whose value cannot go to the file: not digits only, out of range, or not chosen.
std::vector<TransponderField> invalid_fields(const TransponderForm& form);
// The transponder of the form. An edited transponder keeps the attributes the dialog does not
// show (t2mi_plp_id, t2mi_pid, unknown ones). Throws EditError "Please check your parameters and
// try again." when a field is invalid.
Transponder make_transponder(const TransponderForm& form, const Transponder* edited = nullptr);

class SatelliteList {
public:
    SatelliteList() = default;
    explicit SatelliteList(std::vector<Satellite> satellites);

    const std::vector<Satellite>& satellites() const { return satellites_; }
    size_t size() const { return satellites_.size(); }
    const Satellite& satellite(size_t index) const;

    // Each returns where the new row went: after the row `after`, or at the end without one.
    size_t insert_satellite(std::optional<size_t> after, Satellite satellite);
    void replace_satellite(size_t index, Satellite satellite);
    // Rows in any order and repeated; all are checked before any goes.
    void remove_satellites(const std::vector<size_t>& indices);
    // Ctrl+Up, Down, Home, End, PageUp, PageDown over the selected satellites; the new positions
    // of the selected ones.
    std::vector<size_t> move_satellites(const std::vector<size_t>& selected, Move move, size_t cursor);

    size_t insert_transponder(size_t satellite, std::optional<size_t> after, Transponder transponder);
    void replace_transponder(size_t satellite, size_t index, Transponder transponder);
    void remove_transponders(size_t satellite, const std::vector<size_t>& indices);

    // Whether the list differs from what was read or last saved.
    bool modified() const { return satellites_ != saved_; }
    // `written` went to the file (the list as it was when the save started).
    void mark_saved(std::vector<Satellite> written) { saved_ = std::move(written); }

private:
    Satellite& editable(size_t index);

    std::vector<Satellite> satellites_;
    std::vector<Satellite> saved_;
};

}  // namespace brenvik::document
