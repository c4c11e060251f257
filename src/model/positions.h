#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenvik {

// Orbital positions are kept as signed tenths of a degree, East positive: 192 is 19.2E, -50 is
// 5.0W. The lists, the forms and the readers show them and read them back through these alone.

// A service's transponder lies at most 180.0 degrees either way.
inline constexpr long MAX_POSITION = 1800;
// satellites.xml may pass that by a tenth: a receiver keeps the C-band beams of a satellite a
// tenth beside its Ku-band ones (1800 and 1801 for 180.0E).
inline constexpr long MAX_SATELLITE_POSITION = 1801;

// "19.2E", "5.0W", "0.0E".
std::string position_text(long tenths);
// Back from that form ("19.2E" 192, "5.0W" -50); nothing for any other text.
std::optional<long> position_from_text(std::string_view text);

// A position as a form holds it: the degrees of a spin button, never negative, and the side.
struct Position {
    double degrees = 0;
    bool west = false;
};
Position position_parts(long tenths);
// The degrees to the nearest tenth, West negative; nothing for degrees that are no number or
// lie outside 0 to `max` tenths.
std::optional<long> position_tenths(const Position& position, long max = MAX_POSITION);

// Degrees as a form's text keeps them, with one decimal: "19.2", "0.0".
std::string degrees_text(double degrees);
// The same from a form's texts: degrees in digits with at most one point (blanks around them
// allowed), the side "E" or "W".
std::optional<long> position_tenths(std::string_view degrees, std::string_view side, long max = MAX_POSITION);

}  // namespace brenvik
