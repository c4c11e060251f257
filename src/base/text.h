#pragma once

#include <string>
#include <string_view>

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

}  // namespace brenvik
