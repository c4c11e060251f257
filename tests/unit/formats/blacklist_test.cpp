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

// With the file as read, the lines of references still locked keep their bytes and order (line
// ends and blanks too); an unlocked one goes, a new one comes last, in the line ends of the file.
TEST(Blacklist, KeepsTheLinesAsReadOfWhatStaysLocked) {
    const std::string as_read =
        "1:0:1:B:2:3:C00000:0:0:0:\r\n\r\n 1:0:1:A:2:3:C00000:0:0:0:\r\n1:0:1:C:2:3:C00000:0:0:0:";
    const auto folder = test::temp_folder("out");
    const std::set<std::string> read = {
        "1:0:1:A:2:3:C00000:0:0:0:", "1:0:1:B:2:3:C00000:0:0:0:", "1:0:1:C:2:3:C00000:0:0:0:"};
    write_blacklist(folder, read, as_read);
    EXPECT_EQ(read_file(folder + "blacklist"), as_read);

    auto edited = read;
    edited.erase("1:0:1:A:2:3:C00000:0:0:0:");
    edited.insert("1:0:1:D:2:3:C00000:0:0:0:");
    write_blacklist(folder, edited, as_read);
    EXPECT_EQ(read_file(folder + "blacklist"),
              "1:0:1:B:2:3:C00000:0:0:0:\r\n\r\n1:0:1:C:2:3:C00000:0:0:0:\r\n1:0:1:D:2:3:C00000:0:0:0:");
}

}  // namespace
}  // namespace brenvik::enigma
