#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/code_tables.h"
#include "model/enums.h"

namespace brenvik::document {

// What the transponder forms share: the names of their fields, the codes a chosen field stores
// and the ranges a typed one keeps. The satellites page's transponder dialog edits the
// satellite fields of satellites.xml; the service details dialog the fields of the service's
// delivery system (a terrestrial transponder has a bandwidth where a satellite one has a
// polarisation).
enum class TransponderField {
    FREQUENCY,
    SYMBOL_RATE,
    POLARIZATION,
    FEC,
    SYSTEM,
    MODULATION,
    PLS_MODE,
    PLS_CODE,
    STREAM_ID,
    // The service details dialog's alone: where the satellite is, and the Enigma2 values.
    POSITION,
    SIDE,
    INVERSION,
    ROLL_OFF,
    PILOT,
    // Value 8 of an Enigma2 satellite transponder, which the receiver reads the delivery system from.
    FLAG,
    BANDWIDTH,
    CODE_RATE_LP,
    TRANSMISSION_MODE,
    GUARD_INTERVAL,
    HIERARCHY,
};

// The codes a chosen field stores for a delivery system (polarisation, FEC, modulation ...);
// none for a typed field or one whose choices are no code table (inversion, pilot, side, the
// cable system).
const CodeTable* field_codes(TrType type, TransponderField field);
// The texts a chosen field offers, each once, in table order; none for a typed field.
std::vector<std::string> field_choices(TrType type, TransponderField field);

// The smallest and largest value a typed number may have.
struct Range {
    long long low = 0;
    long long high = 0;
    bool contains(long long value) const { return value >= low && value <= high; }
};
// satellites.xml keeps frequencies in kHz, from 1 GHz (below the S band) to 40 GHz (above the
// Ka band), and symbol rates in symbols per second.
inline constexpr Range SATELLITE_FREQUENCIES{1'000'000, 40'000'000};
inline constexpr Range SATELLITE_SYMBOL_RATES{10'000, 100'000'000};
// The input stream of a multistream transponder is one byte.
inline constexpr Range STREAM_IDS{0, 255};
// DVB-S2 scrambles the physical layer with one of the 2^18 - 1 Gold sequences of an 18-bit
// register, numbered 0 to 2^18 - 2.
inline constexpr Range PLS_CODES{0, 262'142};
// Enigma2 keeps each value of a transponder text as an int.
inline constexpr Range STORED_VALUES{0, 2'147'483'647};
// Frequencies and symbol rates shown in thousands must still be an int when stored.
inline constexpr Range STORED_THOUSANDS{0, STORED_VALUES.high / 1000};

// A number typed in decimal digits alone (no sign, no blanks), of at most 18 digits.
std::optional<long long> typed_number(std::string_view text);
// A typed number within the range.
bool typed_in_range(std::string_view text, const Range& range);
// Whether an entry's text holds anything but digits (an empty text does not).
bool has_non_digit(std::string_view text);

}  // namespace brenvik::document
