/*
 * Keeps the text form of each enumeration of enums.h in a small constexpr table and converts both
 * ways through base/text_table.h. The to_text overloads give an empty view for a value missing
 * from their table. The readers differ on unknown text: some return nothing, some fall back to a
 * default (TV, Auto), and the cable system reader throws. Flag values are handled by hand as
 * hexadecimal. get_value_by_name repeats every table under the enumeration's and member's names,
 * so a change to a table must be made there too.
 */
#include "model/enums.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "base/text.h"
#include "base/text_table.h"

namespace brenvik {
namespace {

constexpr TextTable<BqServiceType, 6> BQ_SERVICE_TYPES = {{
    {BqServiceType::DEFAULT, "DEFAULT"},
    {BqServiceType::IPTV, "IPTV"},
    {BqServiceType::MARKER, "MARKER"},
    {BqServiceType::SPACE, "SPACE"},
    {BqServiceType::ALT, "ALT"},
    {BqServiceType::BOUQUET, "BOUQUET"},
}};

constexpr TextTable<TrType, 4> TR_TYPES = {{
    {TrType::Satellite, "s"},
    {TrType::Terrestrial, "t"},
    {TrType::Cable, "c"},
    {TrType::ATSC, "a"},
}};

constexpr TextTable<BqType, 5> BQ_TYPES = {{
    {BqType::BOUQUET, "bouquet"},
    {BqType::TV, "tv"},
    {BqType::RADIO, "radio"},
    {BqType::WEBTV, "webtv"},
    {BqType::MARKER, "marker"},
}};

// Indexed by the Pids enumerator's position, so this order must match the enum: VIDEO, the first,
// gives "c:00", and SUBTITLE, the tenth, gives "c:09".
constexpr std::array<std::string_view, 10> PIDS = {"c:00", "c:01", "c:02", "c:03", "c:04",
                                                   "c:05", "c:06", "c:07", "c:08", "c:09"};

constexpr TextTable<Inversion, 3> INVERSIONS = {{
    {Inversion::Off, "0"},
    {Inversion::On, "1"},
    {Inversion::Auto, "2"},
}};

constexpr TextTable<Pilot, 3> PILOTS = {{
    {Pilot::Off, "0"},
    {Pilot::On, "1"},
    {Pilot::Auto, "2"},
}};

constexpr TextTable<SystemCable, 2> CABLE_SYSTEMS = {{
    {SystemCable::ANNEX_A, "0"},
    {SystemCable::ANNEX_C, "1"},
}};

}  // namespace

std::string_view to_text(BqServiceType type) {
    return to_text(BQ_SERVICE_TYPES, type).value_or("");
}

std::optional<BqServiceType> bq_service_type_from_text(std::string_view text) {
    return from_text(BQ_SERVICE_TYPES, text);
}

std::string_view to_text(TrType type) {
    return to_text(TR_TYPES, type).value_or("");
}

std::optional<TrType> tr_type_from_text(std::string_view text) {
    return from_text(TR_TYPES, text);
}

std::string_view to_text(BqType type) {
    return to_text(BQ_TYPES, type).value_or("");
}

BqType bq_type_from_text(std::string_view text) {
    return from_text(BQ_TYPES, text).value_or(BqType::TV);
}

// Returns the flag's hex digits read as a decimal number: NEW is bit 0x40 and yields 40, so
// writing the int in decimal produces the text a receiver reads back as hex. The switch handles
// all five enumerators, so the final return is reached only for a value outside them.
int flag_written_value(Flag flag) {
    switch (flag) {
        case Flag::KEEP:
            return 1;
        case Flag::HIDE:
            return 2;
        case Flag::PIDS:
            return 4;
        case Flag::LOCK:
            return 8;
        case Flag::NEW:
            return 40;
    }
    return 0;
}

// Parses the text as base 16, so "40" gives 64, which is_new accepts. Negative values and values
// above 0xFFFFFFFF return nothing rather than being wrapped by the cast.
std::optional<unsigned> parse_flags(std::string_view text) {
    const auto value = parse_integer(text, 16);
    if (!value || *value < 0 || *value > 0xFFFFFFFF) {
        return std::nullopt;
    }
    return static_cast<unsigned>(*value);
}

std::string_view to_text(Pids pids) {
    // No table lookup: the enumerator's position is the index, so AC3, the fifth, gives "c:04".
    return PIDS[static_cast<size_t>(pids)];
}

std::string_view to_text(Inversion value) {
    return to_text(INVERSIONS, value).value_or("");
}

Inversion inversion_from_text(std::string_view text) {
    return from_text(INVERSIONS, text).value_or(Inversion::Auto);
}

std::string_view to_text(Pilot value) {
    return to_text(PILOTS, value).value_or("");
}

Pilot pilot_from_text(std::string_view text) {
    return from_text(PILOTS, text).value_or(Pilot::Auto);
}

std::string_view to_text(SystemCable value) {
    return to_text(CABLE_SYSTEMS, value).value_or("");
}

std::string_view member_name(SystemCable value) {
    // Every value other than ANNEX_A gives "ANNEX_C".
    return value == SystemCable::ANNEX_A ? "ANNEX_A" : "ANNEX_C";
}

SystemCable system_cable_from_text(std::string_view text) {
    if (const auto value = from_text(CABLE_SYSTEMS, text)) {
        return *value;
    }
    throw std::invalid_argument("Not a cable system: " + std::string(text));
}

// Both the enumeration and the member must match exactly. "BOUQUET" is a member of both
// BqServiceType and BqType, and only the enumeration argument tells them apart: ("BqType",
// "BOUQUET") gives "bouquet".
std::optional<std::string> get_value_by_name(std::string_view enumeration, std::string_view name) {
    struct Member {
        std::string_view enumeration;
        std::string_view name;
        std::string_view value;
    };
    // Values repeat the tables above; Flag members hold the written digits of flag_written_value
    // (NEW "40"), not their bit values.
    static constexpr Member MEMBERS[] = {
        {"BqServiceType", "DEFAULT", "DEFAULT"},
        {"BqServiceType", "IPTV", "IPTV"},
        {"BqServiceType", "MARKER", "MARKER"},
        {"BqServiceType", "SPACE", "SPACE"},
        {"BqServiceType", "ALT", "ALT"},
        {"BqServiceType", "BOUQUET", "BOUQUET"},
        {"TrType", "Satellite", "s"},
        {"TrType", "Terrestrial", "t"},
        {"TrType", "Cable", "c"},
        {"TrType", "ATSC", "a"},
        {"BqType", "BOUQUET", "bouquet"},
        {"BqType", "TV", "tv"},
        {"BqType", "RADIO", "radio"},
        {"BqType", "WEBTV", "webtv"},
        {"BqType", "MARKER", "marker"},
        {"Flag", "KEEP", "1"},
        {"Flag", "HIDE", "2"},
        {"Flag", "PIDS", "4"},
        {"Flag", "LOCK", "8"},
        {"Flag", "NEW", "40"},
        {"Pids", "VIDEO", "c:00"},
        {"Pids", "AUDIO", "c:01"},
        {"Pids", "TELETEXT", "c:02"},
        {"Pids", "PCR", "c:03"},
        {"Pids", "AC3", "c:04"},
        {"Pids", "VIDEO_TYPE", "c:05"},
        {"Pids", "AUDIO_CHANNEL", "c:06"},
        {"Pids", "BIT_STREAM_DELAY", "c:07"},
        {"Pids", "PCM_DELAY", "c:08"},
        {"Pids", "SUBTITLE", "c:09"},
        {"Inversion", "Off", "0"},
        {"Inversion", "On", "1"},
        {"Inversion", "Auto", "2"},
        {"Pilot", "Off", "0"},
        {"Pilot", "On", "1"},
        {"Pilot", "Auto", "2"},
        {"SystemCable", "ANNEX_A", "0"},
        {"SystemCable", "ANNEX_C", "1"},
    };
    for (const auto& member : MEMBERS) {
        if (member.enumeration == enumeration && member.name == name) {
            return std::string(member.value);
        }
    }
    return std::nullopt;
}

}  // namespace brenvik
