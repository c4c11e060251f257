#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

// The bytes as UTF-8, each maximal invalid sequence replaced by U+FFFD (as Python's "replace").
std::string to_valid_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// How many bytes at the start of `bytes` are valid UTF-8 (all of them for a valid text).
size_t valid_utf8_prefix(std::string_view bytes);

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
// The items with `separator` between each two: the reverse of split.
template <typename Items>
std::string join(const Items& items, std::string_view separator) {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            out.append(separator);
        }
        first = false;
        out.append(item);
    }
    return out;
}

// ASCII letters only: settings files are ASCII where case matters.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Without leading and trailing white space.
std::string_view trim(std::string_view text);

// The text up to its first "\n" (all of it without one).
std::string_view first_line(std::string_view text);

// The text as an integer in `base` (10 or 16) the way receivers' files and settings hold numbers:
// white space around it, a sign, and for base 16 an optional "0x" allowed; nothing else. Nothing
// when the text is no such number or it does not fit.
std::optional<long long> parse_integer(std::string_view text, int base = 10);

// A port number (1 to 65535) from the settings; `fallback` for text that is none.
int port_or(std::string_view text, int fallback);

// Yields the lines of a text without their ends. LF, CR LF and CR each end a line; an end at the
// very end of the text does not start another line.
class LineSplitter {
public:
    explicit LineSplitter(std::string_view text);

    bool next(std::string_view& line);

private:
    std::string_view text_;
    size_t pos_ = 0;
    bool has_cr_ = false;
};

// Every line as LineSplitter yields it.
std::vector<std::string_view> split_lines(std::string_view text);

// The number of lines as LineSplitter yields them, for a text with LF ends only.
size_t count_lines(std::string_view text);

// CR LF and lone CR become LF.
std::string with_lf_line_ends(std::string_view text);

// Calls `each(line, text)` for every LF-ended line of `content`: the line as it stands, its end
// included (so that a copy keeps every byte), and its text without the LF or CR LF.
template <class Each>
void for_each_line_with_end(std::string_view content, const Each& each) {
    while (!content.empty()) {
        const auto end = content.find('\n');
        const auto line = content.substr(0, end == std::string_view::npos ? content.size() : end + 1);
        content.remove_prefix(line.size());
        auto text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.remove_suffix(1);
        }
        each(line, text);
    }
}

// The name without control characters and separator and format characters other than the plain
// space; `name` is valid UTF-8.
std::string printable_name(std::string_view name);

// Whether printable_name would take something out.
bool has_non_printable(std::string_view name);

// The time in local time as C's ctime writes it, without the line end: 24 characters, English
// names whatever the locale ("Mon Jan  1 10:00:00 2024").
std::string ctime_text(std::time_t time);

}  // namespace brenvik
