#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

// The bytes as UTF-8, each maximal invalid sequence replaced by U+FFFD (as Python's "replace").
std::string to_valid_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 with every invalid sequence left out.
std::string drop_invalid_utf8(std::string_view bytes);

// Text from outside made safe to print on a terminal: control characters (C0, DEL and the C1
// range) and bytes that are no UTF-8 become escapes ("\r", "\n", "\t", "\x1b", "\u009b").
std::string escape_controls(std::string_view text);

// Reads a whole file as UTF-8 text, undecodable bytes replaced. Throws FileError.
std::string read_text_utf8(const std::string& path);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

// Splits at every occurrence of `separator` (empty fields kept).
std::vector<std::string_view> split(std::string_view text, std::string_view separator);

// ASCII letters only: settings files are ASCII where case matters.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Without leading and trailing white space.
std::string_view trim(std::string_view text);

// The text as an integer in `base` (10 or 16) the way receivers' files and settings hold numbers:
// white space around it, a sign, and for base 16 an optional "0x" allowed; nothing else. Nothing
// when the text is no such number or it does not fit.
std::optional<long long> parse_integer(std::string_view text, int base = 10);

// A port number (1 to 65535) from the settings; `fallback` for text that is none.
int port_or(std::string_view text, int fallback);

}  // namespace brenvik
