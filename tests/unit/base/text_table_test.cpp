#include "base/text_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenvik {
namespace {

enum class Kind { TV, RADIO, DATA };

constexpr TextTable<Kind, 3> KINDS = {{{Kind::TV, "1"}, {Kind::RADIO, "2"}, {Kind::DATA, "1"}}};

// Two rows may share a text (codes that read alike): the first row wins either way, and a
// value or text the table lacks gives nothing rather than a default.
TEST(TextTable, FirstRowWinsAndMissingGivesNothing) {
    static_assert(to_text(KINDS, Kind::RADIO) == "2", "usable at compile time");
    EXPECT_EQ(to_text(KINDS, Kind::DATA), "1");
    EXPECT_EQ(from_text(KINDS, "1"), Kind::TV);
    EXPECT_FALSE(from_text(KINDS, "3").has_value());
    EXPECT_FALSE(from_text(KINDS, "").has_value());

    const std::vector<std::pair<std::string, std::string>> codes = {{"0", "Auto"}, {"28", "Auto"}};
    EXPECT_EQ(from_text(codes, "Auto"), "0");
    EXPECT_EQ(to_text(codes, std::string_view("28")), "Auto");
    EXPECT_FALSE(to_text(codes, std::string_view("5")).has_value());
}

}  // namespace
}  // namespace brenvik
