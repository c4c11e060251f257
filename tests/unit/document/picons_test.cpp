#include "document/picons.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "document/document.h"
#include "document/entry_record.h"
#include "edit_fixtures.h"
#include "test_env.h"

namespace brenvik::document {
namespace {

namespace fs = std::filesystem;

// A removed picon goes into the backup folder; a second removal of the same name keeps the first
// backup and takes a numbered name. Names without a file and names that climb out are passed over.
TEST(Picons, RemovalNeverReplacesAnEarlierBackup) {
    const std::string folder = test::temp_folder("picons");
    const std::string backup = test::temp_folder("backup") + "picons/";
    test::write_text(folder + "a.png", "first");
    auto moved = remove_picons(folder, backup, {"a.png", "missing.png", "../a.png", "a.png"});
    EXPECT_EQ(moved, std::vector<std::string>{backup + "a.png"});
    EXPECT_FALSE(fs::exists(folder + "a.png"));

    test::write_text(folder + "a.png", "second");
    test::write_text(folder + "b.png", "b");
    moved = remove_picons(folder, backup, {"a.png", "b.png"});
    EXPECT_EQ(moved, (std::vector<std::string>{backup + "a-1.png", backup + "b.png"}));
    EXPECT_EQ(read_file(backup + "a.png"), "first");
    EXPECT_EQ(read_file(backup + "a-1.png"), "second");
    test::write_text(folder + "a.png", "third");
    remove_picons(folder, backup, {"a.png"});
    EXPECT_EQ(read_file(backup + "a-2.png"), "third");
}

// The picons no record names: a service's, a stream's (its reference read without the blank the
// stored text starts with) stay; other files than picons are not counted.
TEST(Picons, UnusedAreThoseNoRecordNames) {
    const Document document = small_document();
    const std::string folder = test::temp_folder("picons");
    const std::string a = std::string(document.record(id_of(document, "A")).picon_id());
    ASSERT_EQ(a, "1_0_1_1_2_3_C00000_0_0_0.png");
    for (const auto& name : {a, std::string("1_0_1_7_7_7_C00000_0_0_0.png"), std::string("notes.txt")}) {
        test::write_text(folder + name, "x");
    }
    EXPECT_EQ(unused_picons(document, folder), std::vector<std::string>{"1_0_1_7_7_7_C00000_0_0_0.png"});
}

// A stream's picon name comes from its reference without the blank its stored text may start
// with: the name the picon is found, removed and copied by.
TEST(Picons, StreamPiconNamesAreTrimmed) {
    BouquetService entry;
    entry.type = BqServiceType::IPTV;
    entry.set_data(" 4097:0:1:5:6:7:8:0:0:0:http%3a//example.org/live:Live");
    const Service record = entry_record(entry, {});
    EXPECT_EQ(record.picon_id(), "4097_0_1_5_6_7_8_0_0_0.png");
}

}  // namespace
}  // namespace brenvik::document
