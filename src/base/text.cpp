/*
 * Checks, repairs and escapes UTF-8 text and offers small string helpers. valid_sequence decides
 * the length of one well-formed sequence and is shared by repaired, escape_controls and
 * valid_utf8_prefix. LineSplitter yields the lines of a text ended by LF, CR or CRLF, and
 * split_lines collects them. for_each_char decodes characters from their lead bytes for
 * has_non_printable and printable_name, which skip the work when is_plain finds only printable
 * ASCII.
 */
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/files.h"

namespace brenvik {
namespace {

// The bytes to_valid_utf8 writes in place of each invalid sequence.
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the valid sequence at `pos`, or 0 with `consumed` set to the bytes to replace.
size_t valid_sequence(std::string_view s, size_t pos, size_t& consumed) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 would only start overlong forms, so they fall to the else branch with stray
    // continuation bytes 0x80 to 0xBF and 0xF5 to 0xFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Narrowing the second byte's range rejects overlong three-byte forms here; 0xF0 does the
        // same for four bytes, and the 0xF4 cap keeps code points at or below U+10FFFF.
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        consumed = 1;
        return 0;
    }
    size_t i = 1;
    // Also stops at the end of the input, so a truncated sequence ends with i below length.
    for (; i < length && pos + i < s.size(); ++i) {
        const unsigned char c = byte(pos + i);
        // Only the second byte has a narrowed range; later bytes need only be continuation bytes.
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (c < lo || c > hi) {
            break;
        }
    }
    if (i == length) {
        return length;
    }
    // Example: E2 82 41 stops at 41 with i at 2, so two bytes become one replacement and 41 is
    // then read as ASCII.
    consumed = i;  // the maximal valid prefix becomes one replacement character
    return 0;
}

// The bytes with each maximal invalid sequence replaced by `replacement`.
std::string repaired(std::string_view bytes, std::string_view replacement) {
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t consumed = 0;
        // A valid sequence has length at least 1 and a failure consumes at least 1, so pos always
        // advances.
        if (const size_t n = valid_sequence(bytes, pos, consumed)) {
            out.append(bytes.substr(pos, n));
            pos += n;
        } else {
            // Empty for drop_invalid_utf8, which thus just skips the bytes.
            out.append(replacement);
            pos += consumed;
        }
    }
    return out;
}

}  // namespace

std::string escape_controls(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        size_t consumed = 0;
        const size_t n = valid_sequence(text, pos, consumed);
        if (n == 0) {
            for (size_t i = 0; i < consumed; ++i) {
                const auto byte = static_cast<unsigned char>(text[pos + i]);
                out += "\\x";
                out += HEX[byte >> 4];
                out += HEX[byte & 0x0F];
            }
            pos += consumed;
        } else if (c == '\n') {
            out += "\\n";
            ++pos;
        } else if (c == '\r') {
            out += "\\r";
            ++pos;
        } else if (c == '\t') {
            out += "\\t";
            ++pos;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
            ++pos;
        } else if (c == 0xC2 && static_cast<unsigned char>(text[pos + 1]) < 0xA0) {
            // U+0080 to U+009F: C1 controls, which some terminals obey.
            const auto second = static_cast<unsigned char>(text[pos + 1]);
            out += "\\u00";
            out += HEX[second >> 4];
            out += HEX[second & 0x0F];
            pos += 2;
        } else {
            out.append(text.substr(pos, n));
            pos += n;
        }
    }
    return out;
}

std::string to_valid_utf8(std::string_view bytes) {
    return repaired(bytes, REPLACEMENT);
}

std::string drop_invalid_utf8(std::string_view bytes) {
    return repaired(bytes, {});
}

bool is_valid_utf8(std::string_view bytes) {
    return valid_utf8_prefix(bytes) == bytes.size();
}

size_t valid_utf8_prefix(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Settings files are mostly ASCII: skip it eight bytes at a time.
        while (pos + 8 <= bytes.size()) {
            // memcpy reads the eight bytes without an aligned load; the mask tests the top bit of
            // each, so any non-ASCII byte stops the skip.
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + pos, sizeof word);
            if (word & 0x8080808080808080ULL) {
                break;
            }
            pos += 8;
        }
        // The whole tail was ASCII in full words.
        if (pos == bytes.size()) {
            break;
        }
        size_t consumed = 0;
        const size_t n = valid_sequence(bytes, pos, consumed);
        if (n == 0) {
            // The offset of the first invalid byte: "ab" followed by FF gives 2.
            return pos;
        }
        pos += n;
    }
    return bytes.size();
}

std::string read_text_utf8(const std::string& path) {
    return to_valid_utf8(read_file(path));
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}

// Always at least one part: "a,,b" on "," gives "a", "" and "b", and an empty text gives one empty
// part. The views point into `text`.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
}

// ASCII letters only; bytes from 0x80 up stay as they are, so UTF-8 text stays valid.
std::string to_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string to_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string_view first_line(std::string_view text) {
    // With no newline, find gives npos, which as a length takes the whole text.
    return text.substr(0, text.find('\n'));
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    // Empty or all-whitespace text gives an empty view.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// Surrounding whitespace and one sign are allowed, and in base 16 a "0x" prefix: " -0x1F " gives
// -31. "0x" alone is too short to strip and fails at the x.
std::optional<long long> parse_integer(std::string_view text, int base) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    // from_chars takes its own sign; one was taken above already.
    if (text.empty() || text.front() == '-' || text.front() == '+') {
        return std::nullopt;
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Fails on trailing characters and on values out of range for long long.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

int port_or(std::string_view text, int fallback) {
    const auto port = parse_integer(text);
    // Only 1 to 65535 pass; "0", "70000" or "abc" give the fallback.
    return port && *port > 0 && *port <= 65535 ? static_cast<int>(*port) : fallback;
}

// Searched once, so texts without CR can use the plain memchr path in next.
LineSplitter::LineSplitter(std::string_view text)
    : text_(text), has_cr_(std::memchr(text.data(), '\r', text.size()) != nullptr) {}

bool LineSplitter::next(std::string_view& line) {
    if (pos_ >= text_.size()) {
        return false;
    }
    // memchr is much faster than a byte loop over a database of megabytes; texts without CR are
    // the usual ones.
    const char* const start = text_.data() + pos_;
    const size_t left = text_.size() - pos_;
    size_t end = 0;
    if (!has_cr_) {
        const void* found = std::memchr(start, '\n', left);
        // A last line without newline ends at the end of the text.
        end = found ? static_cast<size_t>(static_cast<const char*>(found) - text_.data()) : text_.size();
    } else {
        // min maps npos, no further terminator, to the end of the text.
        end = std::min(text_.find_first_of("\r\n", pos_), text_.size());
    }
    line = text_.substr(pos_, end - pos_);
    // Steps past the terminator; after the last line pos_ exceeds the size and the next call
    // returns false, so "a\n" gives the single line "a".
    pos_ = end + 1;
    // A CR directly followed by LF ends one line: "a\r\nb" gives "a" and "b".
    if (end < text_.size() && text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') {
        ++pos_;
    }
    return true;
}

// Counts like LineSplitter for LF texts: "a\nb" gives 2, "a\n" 1, "" 0. CR alone is not counted.
size_t count_lines(std::string_view text) {
    size_t count = 0;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at));
        if (!found) {
            return count + 1;
        }
        ++count;
        at = static_cast<const char*>(found) + 1;
    }
    return count;
}

std::string with_lf_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

namespace {

bool is_non_printable(char32_t c) {
    // C0 controls, DEL and the C1 controls.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        return true;
    }
    if (c < 0xA0) {
        return false;
    }
    // Must stay sorted and disjoint: the loop returns false at the first range that starts above
    // c.
    static constexpr std::pair<char32_t, char32_t> RANGES[] = {
        {0xA0, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
        {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x1680, 0x1680},   {0x180E, 0x180E},
        {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},
        {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
        {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    for (const auto& [first, last] : RANGES) {
        if (c < first) {
            return false;
        }
        if (c <= last) {
            return true;
        }
    }
    return false;
}

// Calls `each` with every character of the name and its bytes.
template <class Each>
void for_each_char(std::string_view name, Each each) {
    size_t pos = 0;
    while (pos < name.size()) {
        const auto lead = static_cast<unsigned char>(name[pos]);
        size_t length = 1;
        char32_t c = lead;
        // The lead byte alone sets the length: E2 80 8B gives 2, then 0x80, then 0x200B, which
        // falls in a range above.
        if (lead >= 0xF0) {
            length = 4;
            c = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xC0) {
            length = 2;
            c = lead & 0x1F;
        }
        // A sequence cut short by the end of the name uses only the bytes present.
        length = std::min(length, name.size() - pos);
        for (size_t i = 1; i < length; ++i) {
            c = (c << 6) | (static_cast<unsigned char>(name[pos + i]) & 0x3F);
        }
        // The callback returns false to stop early.
        if (!each(c, name.substr(pos, length))) {
            return;
        }
        pos += length;
    }
}

// Any byte outside printable ASCII, every UTF-8 byte included, sends the name down the slow path.
bool is_plain(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

bool has_non_printable(std::string_view name) {
    if (is_plain(name)) {
        return false;
    }
    bool found = false;
    for_each_char(name, [&](char32_t c, std::string_view) {
        // Stops at the first non-printable character.
        found = is_non_printable(c);
        return !found;
    });
    return found;
}

// The bytes of printable characters are kept exactly; only non-printable characters are dropped.
std::string printable_name(std::string_view name) {
    if (is_plain(name)) {
        return std::string(name);
    }
    std::string out;
    out.reserve(name.size());
    for_each_char(name, [&](char32_t c, std::string_view bytes) {
        if (!is_non_printable(c)) {
            out.append(bytes);
        }
        return true;
    });
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    LineSplitter splitter(text);
    for (std::string_view line; splitter.next(line);) {
        lines.push_back(line);
    }
    return lines;
}

// The layout of ctime without its newline, in local time: the day of the month is space-padded to
// two places and the time fields are zero-padded.
std::string ctime_text(std::time_t time) {
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&time, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", DAYS[local.tm_wday % 7],
                  MONTHS[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return text;
}

}  // namespace brenvik
