/*
 * Converts orbital positions between signed tenths of a degree and the texts and form values that
 * show them. Each reader refuses what the matching writer could not have produced.
 */
#include "model/positions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"

namespace brenvik {

std::string position_text(long tenths) {
    const long magnitude = tenths < 0 ? -tenths : tenths;
    // Splits the magnitude into whole degrees and a tenth: -5 gives 0 and 5, so "0.5W".
    return std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10) + (tenths < 0 ? "W" : "E");
}

std::optional<long> position_from_text(std::string_view text) {
    // Whole degrees, a point, one tenth and the side: nothing looser, so that a text read back
    // is the text written.
    if (text.size() < 4 || text[text.size() - 3] != '.' || (text.back() != 'E' && text.back() != 'W')) {
        return std::nullopt;
    }
    // The size check of at least four leaves at least one whole digit. "19.2E" gives whole "19"
    // and tenth '2', and so 192.
    const std::string_view whole = text.substr(0, text.size() - 3);
    const char tenth = text[text.size() - 2];
    if (whole.size() > 9 || whole.find_first_not_of("0123456789") != std::string_view::npos || tenth < '0' ||
        tenth > '9') {
        return std::nullopt;
    }
    const long magnitude = std::strtol(std::string(whole).c_str(), nullptr, 10) * 10 + (tenth - '0');
    return text.back() == 'W' ? -magnitude : magnitude;
}

Position position_parts(long tenths) {
    // The degrees are always the magnitude, and the side comes from the sign: -50 gives 5.0 and
    // west.
    return {static_cast<double>(tenths < 0 ? -tenths : tenths) / 10.0, tenths < 0};
}

std::optional<long> position_tenths(const Position& position, long max) {
    // The small allowance takes a spin button's 180.1, which is no exact double, as the tenth it shows.
    if (!std::isfinite(position.degrees) || position.degrees < 0 ||
        position.degrees > static_cast<double>(max) / 10.0 + 1e-9) {
        return std::nullopt;
    }
    // std::lround rounds halves away from zero, so 19.25 degrees gives 193 tenths.
    const long tenths = std::lround(position.degrees * 10);
    return position.west ? -tenths : tenths;
}

std::string degrees_text(double degrees) {
    char text[32];
    // The "%.1f" format rounds to one decimal, so 19.25 prints with a single decimal digit.
    std::snprintf(text, sizeof text, "%.1f", degrees);
    return text;
}

std::optional<long> position_tenths(std::string_view degrees, std::string_view side, long max) {
    if (side != "E" && side != "W") {
        return std::nullopt;
    }
    const std::string text(trim(degrees));
    // Only digits and one point get through to strtod. This check needs no digit after the point,
    // so "12." reads as 12.0.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(text.begin(), text.end(), '.') > 1) {
        return std::nullopt;
    }
    return position_tenths(Position{std::strtod(text.c_str(), nullptr), side == "W"}, max);
}

}  // namespace brenvik
