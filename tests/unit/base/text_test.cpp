/*
 * Checks the text helpers: repairing and validating UTF-8, reading a file as UTF-8, escaping
 * control characters, parsing integers in base 10 and 16, splitting on any line end, and the ctime
 * date text. Each test loops over a table of inputs and expected outputs, naming the case in
 * failures.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/errors.h"
#include "process_state.h"
#include "test_env.h"

namespace brenvik {
namespace {

// What to_valid_utf8 puts in place of each invalid sequence.
constexpr const char* R = "\xEF\xBF\xBD";

struct Utf8Case {
    const char* name;
    std::string in;
    std::string out;
};

// Each maximal invalid subsequence becomes one replacement character, as decoders that
// "replace" do, so text around a bad byte is never swallowed.
TEST(ToValidUtf8, ReplacesEachMaximalInvalidSequence) {
    // A truncated sequence whose bytes so far are valid gives one replacement; otherwise each byte
    // stands alone, so the overlong, surrogate and above-U+10FFFF inputs give one per byte, their
    // second byte being out of the range their first byte allows and the overlong lead byte never
    // valid.
    const std::vector<Utf8Case> cases = {
        {"ascii", "Das Erste HD", "Das Erste HD"},
        {"valid multibyte", "\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9 \xE2\x82\xAC \xF0\x9F\x93\xBA",
         "\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9 \xE2\x82\xAC \xF0\x9F\x93\xBA"},
        {"latin-1 byte", "Caf\xE9 TV", std::string("Caf") + R + " TV"},
        {"lone continuation", "a\x80z", std::string("a") + R + "z"},
        {"truncated three-byte", "a\xE2\x82z", std::string("a") + R + "z"},
        {"truncated at end", "a\xF0\x9F\x93", std::string("a") + R},
        {"overlong", "\xC0\xAF", std::string(R) + R},
        {"surrogate", "\xED\xA0\x80", std::string(R) + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::string(R) + R + R + R},
        {"embedded NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.name;
        // Input counts as valid exactly when repairing it changes nothing.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.name;
    }
}

TEST(ReadTextUtf8, ReadsFilesAndReportsMissingOnes) {
    const auto path = test::home() + "/list.txt";
    // One invalid byte shows that the file is repaired as it is read.
    test::write_text(path, "ok\xFF\n");
    EXPECT_EQ(read_text_utf8(path), std::string("ok") + R + "\n");
    EXPECT_THROW(read_text_utf8(test::home() + "/missing"), FileError);
}

TEST(EscapeControls, LeavesNothingATerminalWouldObey) {
    // Tab, CR and LF become C escapes; other C0 controls and DEL become lowercase hex escapes; a
    // C1 control encoded as UTF-8 becomes a u escape of its code point; bytes that are not valid
    // UTF-8 are escaped one by one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"226 Transfer complete.", "226 Transfer complete."},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 stays as it is
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x1B]0;title\x07\x1B[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7F", "del\\x7f"},
        {"csi\xC2\x9B"
         "31m",
         "csi\\u009b31m"},  // C1 control as UTF-8
        {"latin1 \xE9 and \x9B", "latin1 \\xe9 and \\x9b"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(escape_controls(text), escaped) << text;
    }
}

TEST(ParseInteger, ReadsDecimalAndHexadecimalAsFilesHoldThem) {
    // "19" reads as 25 in base 16, and a 0x prefix is accepted only there; blanks around the
    // number and a leading plus are allowed, while a fraction, empty text, doubled sign or value
    // too big for long long gives nothing.
    const struct {
        const char* text;
        std::optional<long long> integer;
        std::optional<long long> hex;
    } cases[] = {
        {"192", 192, 0x192},
        {"-50", -50, -0x50},
        {" 7 ", 7, 7},
        {"+3", 3, 3},
        {"19", 19, 25},
        {"0x1F", std::nullopt, 31},
        {"ef10", std::nullopt, 0xef10},
        {"19.2", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
        {"zz", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_integer(c.text), c.integer) << c.text;
        EXPECT_EQ(parse_integer(c.text, 16), c.hex) << c.text;
    }
}

// Receivers and editors write LF, CR LF or CR; each ends a line, and a last line end adds none.
TEST(SplitLines, KnowsEveryLineEnd) {
    // A lone CR and a CR LF pair each end one line, so two CRs in a row leave an empty line
    // between them.
    const struct {
        const char* text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_lines(c.text), c.lines) << testing::PrintToString(std::string(c.text));
    }
}

// The date form of C's ctime: a day of one digit is padded with a space, and the time is local.
TEST(CtimeText, WritesTheFixedFormInLocalTime) {
    // In the POSIX TZ sign convention "UTC-3" lies three hours east, so 10:00 UTC reads as 13:00.
    const struct {
        std::time_t time;
        const char* zone;
        const char* text;
    } cases[] = {
        {1704103200, "UTC", "Mon Jan  1 10:00:00 2024"},
        {1704103200, "UTC-3", "Mon Jan  1 13:00:00 2024"},
        {1615745109, "UTC", "Sun Mar 14 18:05:09 2021"},
        {946684799, "UTC-3", "Sat Jan  1 02:59:59 2000"},
    };
    for (const auto& c : cases) {
        const test::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(ctime_text(c.time), c.text) << c.zone;
    }
}

}  // namespace
}  // namespace brenvik
