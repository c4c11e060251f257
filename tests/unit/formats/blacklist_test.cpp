#include "formats/enigma/blacklist.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "test_env.h"

namespace brenvik::enigma {
namespace {

// The parental-lock list reads as trimmed, non-empty lines whatever the line ends.
TEST(Blacklist, ReadsTrimmedNonEmptyLines) {
    const auto folder = test::temp_folder("in");
    test::write_text(
        folder + "blacklist",
        "1:0:19:1:2:3:C00000:0:0:0:\r\n\r\n  1:0:1:1CBB:1CE8:71:820000:0:0:0: \r1:0:2:5:6:7:C00000:0:0:0:");
    EXPECT_EQ(get_blacklist(folder),
              (std::set<std::string>{"1:0:19:1:2:3:C00000:0:0:0:", "1:0:1:1CBB:1CE8:71:820000:0:0:0:",
                                     "1:0:2:5:6:7:C00000:0:0:0:"}));
}

TEST(Blacklist, MissingOrEmptyFileReadsAsEmptyList) {
    const auto folder = test::temp_folder("in");
    EXPECT_TRUE(get_blacklist(folder).empty());
    test::write_text(folder + "blacklist", "");
    EXPECT_TRUE(get_blacklist(folder).empty());
}

// LF between references, none after the last; an empty list is an empty file.
TEST(Blacklist, WritesReferencesJoinedByLf) {
    const auto folder = test::temp_folder("out");
    write_blacklist(folder, {"1:0:1:5:6:7:C00000:0:0:0:", "1:0:19:1:2:3:C00000:0:0:0:"});
    EXPECT_EQ(read_file(folder + "blacklist"), "1:0:19:1:2:3:C00000:0:0:0:\n1:0:1:5:6:7:C00000:0:0:0:");

    write_blacklist(folder, {});
    EXPECT_EQ(read_file(folder + "blacklist"), "");
}

}  // namespace
}  // namespace brenvik::enigma
