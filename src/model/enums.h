#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/records.h"

namespace brenvik {

// Each value of these enumerations is a text that reaches the files; the tables live in one
// place (enums.cpp), both ways.

std::string_view to_text(BqServiceType type);
std::optional<BqServiceType> bq_service_type_from_text(std::string_view text);

// Transponder kinds, by their letter in the services file.
enum class TrType { Satellite, Terrestrial, Cable, ATSC };
std::string_view to_text(TrType type);
std::optional<TrType> tr_type_from_text(std::string_view text);

enum class BqType { BOUQUET, TV, RADIO, WEBTV, MARKER };
std::string_view to_text(BqType type);
// Any other text reads as TV.
BqType bq_type_from_text(std::string_view text);

// Flag bits of the "f:" entry, as the receiver reads them (hexadecimal). LOCK names the parental
// lock, which lives in the blacklist and never in the flags entry.
enum class Flag : unsigned { KEEP = 0x01, HIDE = 0x02, PIDS = 0x04, LOCK = 0x08, NEW = 0x40 };
// The value written for a member: KEEP 1, HIDE 2, PIDS 4, NEW 40 (the hex digits as text).
int flag_written_value(Flag flag);

// The flag bits of an "f:" entry's text (after "f:"), read as hexadecimal as receivers do;
// nothing for a text that is not a number.
std::optional<unsigned> parse_flags(std::string_view text);
inline bool is_keep(unsigned flags) {
    return flags & static_cast<unsigned>(Flag::KEEP);
}
inline bool is_hide(unsigned flags) {
    return flags & static_cast<unsigned>(Flag::HIDE);
}
inline bool is_pids(unsigned flags) {
    return flags & static_cast<unsigned>(Flag::PIDS);
}
inline bool is_new(unsigned flags) {
    return flags & static_cast<unsigned>(Flag::NEW);
}

// Cache slot prefixes of "c:" entries.
enum class Pids {
    VIDEO,
    AUDIO,
    TELETEXT,
    PCR,
    AC3,
    VIDEO_TYPE,
    AUDIO_CHANNEL,
    BIT_STREAM_DELAY,
    PCM_DELAY,
    SUBTITLE
};
std::string_view to_text(Pids pids);

enum class Inversion { Off, On, Auto };
std::string_view to_text(Inversion value);
Inversion inversion_from_text(std::string_view text);  // others: Auto

enum class Pilot { Off, On, Auto };
std::string_view to_text(Pilot value);
Pilot pilot_from_text(std::string_view text);  // others: Auto

enum class SystemCable { ANNEX_A, ANNEX_C };
std::string_view to_text(SystemCable value);
std::string_view member_name(SystemCable value);  // "ANNEX_A", "ANNEX_C"
// Throws std::invalid_argument for any other text.
SystemCable system_cable_from_text(std::string_view text);

// The value of the member called `name` of an enumeration; nothing when there is none.
std::optional<std::string> get_value_by_name(std::string_view enumeration, std::string_view name);

}  // namespace brenvik
