#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenvik {

// Receivers' files are meant to be UTF-8, but files made on a PC or by older tools come in the
// character set of their maker's system. These read such files without losing a letter.

// A text decoded into UTF-8 and the character set it was read as ("WINDOWS-1252", "WINDOWS-1251" ...).
struct DecodedText {
    std::string text;
    std::string charset;
};

// The character set that we fall back on: a superset of Latin-1 in which all but five bytes are
// letters or signs, so a Western name comes out right and any other at least keeps its letters.
inline constexpr const char* FALLBACK_CHARSET = "WINDOWS-1252";

// Nothing when the bytes are valid UTF-8: they are the text as they stand. Otherwise the bytes
// decoded in the character set uchardet guesses, when that is a set such files come in and it
// decodes every byte into printable text; else in WINDOWS-1252, the five bytes it leaves undefined
// read as Latin-1. When uchardet takes the bytes for UTF-8 (a UTF-8 file with a few stray bytes),
// the UTF-8 is kept and only the stray bytes are read as WINDOWS-1252. A UTF-8 byte order mark at
// the start stays.
std::optional<DecodedText> decode_non_utf8(std::string_view bytes);

// decode_non_utf8 for a receiver's settings file named `file_name`, which is noted for the user
// (see charset_notes.h) when it is not UTF-8.
std::optional<std::string> decode_settings_file(std::string_view bytes, std::string_view file_name);

// The bytes in `charset` as UTF-8; nothing when iconv does not know the character set or a byte
// does not decode.
std::optional<std::string> decode_strictly(std::string_view bytes, const std::string& charset);

}  // namespace brenvik
