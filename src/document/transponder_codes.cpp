/*
 * Gives the transponder forms the code table or fixed texts for each field of a delivery system,
 * and checks typed numbers. field_codes picks a table by transponder type: satellite_codes or
 * terrestrial_codes for those systems, and inline choices for cable and ATSC. field_choices serves
 * fixed lists for side, inversion, pilot and the cable and ATSC systems, and otherwise the
 * distinct texts of field_codes' table. typed_number and typed_in_range accept plain decimal
 * digits only.
 */
#include "document/transponder_codes.h"

#include <algorithm>

#include "base/text.h"

namespace brenvik::document {
namespace {

using Field = TransponderField;

const CodeTable* satellite_codes(Field field) {
    switch (field) {
        case Field::POLARIZATION:
            return &POLARIZATION;
        case Field::FEC:
            // Codes 10 and above repeat the rates; a chosen rate is saved by its first code.
            return &brenvik::FEC;
        case Field::SYSTEM:
            return &brenvik::SYSTEM;
        case Field::MODULATION:
            return &MODULATION;
        case Field::ROLL_OFF:
            return &ROLL_OFF;
        case Field::PLS_MODE:
            return &brenvik::PLS_MODE;
        default:
            return nullptr;
    }
}

const CodeTable* terrestrial_codes(Field field) {
    switch (field) {
        case Field::BANDWIDTH:
            return &brenvik::BANDWIDTH;
        case Field::FEC:
        // FEC and the low-priority code rate share one table.
        case Field::CODE_RATE_LP:
            return &T_FEC;
        case Field::MODULATION:
            return &T_MODULATION;
        case Field::TRANSMISSION_MODE:
            return &brenvik::TRANSMISSION_MODE;
        case Field::GUARD_INTERVAL:
            return &brenvik::GUARD_INTERVAL;
        case Field::HIERARCHY:
            return &brenvik::HIERARCHY;
        case Field::SYSTEM:
            return &T_SYSTEM;
        default:
            return nullptr;
    }
}

}  // namespace

const CodeTable* field_codes(TrType type, TransponderField field) {
    switch (type) {
        case TrType::Satellite:
            return satellite_codes(field);
        case TrType::Terrestrial:
            return terrestrial_codes(field);
        case TrType::Cable:
            // Cable has tables only for modulation and FEC, and ATSC only for modulation. Every
            // other field gives null.
            return field == Field::MODULATION ? &C_MODULATION : field == Field::FEC ? &FEC_DEFAULT : nullptr;
        case TrType::ATSC:
            return field == Field::MODULATION ? &A_MODULATION : nullptr;
    }
    return nullptr;
}

std::vector<std::string> field_choices(TrType type, TransponderField field) {
    // Fixed lists are returned first. SYSTEM falls through to the code tables for satellite and
    // terrestrial only.
    switch (field) {
        case Field::SIDE:
            return {"E", "W"};
        case Field::INVERSION:
        case Field::PILOT:
            return {"Off", "On", "Auto"};
        case Field::SYSTEM:
            if (type == TrType::Cable) {
                return {"ANNEX_A", "ANNEX_C"};
            }
            if (type == TrType::ATSC) {
                return {"ATSC"};
            }
            break;
        default:
            break;
    }
    std::vector<std::string> texts;
    if (const CodeTable* codes = field_codes(type, field)) {
        for (const auto& [code, text] : *codes) {
            // A text shared by several codes, as with the repeated FEC rates, is offered once, at
            // its first place.
            if (std::find(texts.begin(), texts.end(), text) == texts.end()) {
                texts.push_back(text);
            }
        }
    }
    return texts;
}

std::optional<long long> typed_number(std::string_view text) {
    // At most 18 digits keeps the value below the long long limit of about 9.2 × 10^18. A sign, a
    // blank, any other character or more digits give nothing.
    if (text.empty() || text.size() > 18 || has_non_digit(text)) {
        return std::nullopt;
    }
    return parse_integer(text);
}

bool typed_in_range(std::string_view text, const Range& range) {
    const auto value = typed_number(text);
    // A text that is not a number is never in range.
    return value && range.contains(*value);
}

bool has_non_digit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
}

}  // namespace brenvik::document
