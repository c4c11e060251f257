#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/errors.h"
#include "document/document.h"
#include "document/save.h"
#include "edit_fixtures.h"
#include "test_env.h"

namespace brenvik::document {
namespace {

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The small set with the tails of some services changed ("A" holds the provider and f:01).
Document set_with_tails(const std::vector<std::pair<std::string, std::string>>& tails) {
    const std::string folder = small_set();
    std::string lamedb = read(folder + "lamedb");
    for (const auto& [name, tail] : tails) {
        const std::string old = "\n" + name + "\np:Test\n";
        const auto at = lamedb.find(old);
        EXPECT_NE(at, std::string::npos) << name;
        lamedb.replace(at, old.size(), "\n" + name + "\n" + tail + "\n");
    }
    test::write_text(folder + "lamedb", lamedb);
    return load_folder(folder, SettingsType::ENIGMA_2, 4);
}

TEST(Flags, WithFlagChangesTheFlagsEntryInItsPlace) {
    struct Case {
        const char* tail;
        bool on;
        const char* expected;
    };
    const Case cases[] = {
        {"p:Test,f:01", true, "p:Test,f:03"},
        {"p:Test,f:03", false, "p:Test,f:01"},
        {"p:Test,f:02,c:000100", false, "p:Test,c:000100"},
        {"p:Test", true, "p:Test,f:02"},
        {"", true, "f:02"},
        {"p:Test,f:40,C:0100", true, "p:Test,f:42,C:0100"},
        // Hexadecimal, as receivers write it: 0x08 (locked) with the hide bit is 0x0a.
        {"p:Test,f:08", true, "p:Test,f:0a"},
        {"p:Test,f:02", true, "p:Test,f:02"},
        {"p:Test,f:zz", true, "p:Test,f:zz"},
        // Only the first flags entry counts, as the reader takes it.
        {"f:01,f:04", true, "f:03,f:04"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(with_flag(c.tail, Flag::HIDE, c.on), c.expected) << c.tail << (c.on ? " on" : " off");
    }
}

// One locked service in the selection unlocks them all; none locked locks them all. Markers and
// streams without a reference are passed over; a stream with one is locked by its reference.
TEST(Flags, LockOfAMixedSelection) {
    Document document = small_document();
    const RecordId a = id_of(document, "A");
    const RecordId c = id_of(document, "C");
    const auto& b = bouquet_of(document, "b:tv");
    const RecordId stream = b.records[1];
    const RecordId marker = b.records[2];
    std::vector<Change> changes;
    document.set_change_listener([&changes](const Change& change) { changes.push_back(change); });

    EXPECT_TRUE(document.toggle_locked({a, stream, marker}));
    EXPECT_TRUE(document.record(a).locked);
    EXPECT_TRUE(document.record(stream).locked);
    EXPECT_FALSE(document.record(marker).locked);
    EXPECT_EQ(document.blacklist(), (std::set<std::string>{"1:0:1:1:2:3:C00000:0:0:0:",
                                                           std::string(document.record(stream).data_id())}));
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_TRUE(changes[0].services);
    // "a" and "b" both hold A.
    EXPECT_EQ(std::set<std::string>(changes[0].bouquets.begin(), changes[0].bouquets.end()),
              (std::set<std::string>{"a:tv", "b:tv"}));

    // C is not locked, A is: the selection is unlocked.
    EXPECT_FALSE(document.toggle_locked({c, a}));
    EXPECT_FALSE(document.record(a).locked);
    EXPECT_FALSE(document.record(c).locked);
    EXPECT_EQ(document.blacklist(), std::set<std::string>{std::string(document.record(stream).data_id())});

    // Nothing to lock: no change told.
    changes.clear();
    EXPECT_TRUE(document.toggle_locked({marker}));
    EXPECT_TRUE(changes.empty());
}

// f:01 -> f:03 -> f:01; a service whose entry is f:02 loses it when shown again. A selection
// with one hidden service is shown again, all of it.
TEST(Flags, HideAndShowKeepTheOtherEntries) {
    Document document = set_with_tails({{"A", "p:Test,f:01"}, {"B", "p:Test,f:02"}});
    const RecordId a = id_of(document, "A");
    const RecordId b = id_of(document, "B");
    const RecordId c = id_of(document, "C");
    ASSERT_TRUE(document.record(b).hide);

    EXPECT_TRUE(document.toggle_hidden({a, c}));
    EXPECT_EQ(document.record(a).flags_cas(), "p:Test,f:03");
    EXPECT_EQ(document.record(c).flags_cas(), "p:Test,f:02");
    EXPECT_TRUE(document.record(a).hide && document.record(c).hide);

    EXPECT_FALSE(document.toggle_hidden({a, b}));
    EXPECT_EQ(document.record(a).flags_cas(), "p:Test,f:01");
    EXPECT_EQ(document.record(b).flags_cas(), "p:Test");
    EXPECT_FALSE(document.record(a).hide || document.record(b).hide);
    EXPECT_TRUE(document.record(c).hide);
}

// The lock list and the services file hold the change after a save, and it reads back.
TEST(Flags, LockAndHideAreSaved) {
    Document document = small_document();
    document.toggle_locked({id_of(document, "B")});
    document.toggle_hidden({id_of(document, "D")});
    const std::string folder = test::temp_folder("saved");
    run_save_job(make_save_job(document, SaveTarget{.folder = folder}));
    EXPECT_EQ(read(folder + "blacklist"), "1:0:1:2:1:2:820000:0:0:0:");
    EXPECT_NE(read(folder + "lamedb").find("\nD\np:Test,f:02\n"), std::string::npos);

    const Document again = load_folder(folder, SettingsType::ENIGMA_2, 4);
    EXPECT_TRUE(again.record(id_of(again, "B")).locked);
    EXPECT_TRUE(again.record(id_of(again, "D")).hide);
    EXPECT_FALSE(again.record(id_of(again, "A")).locked || again.record(id_of(again, "A")).hide);
    EXPECT_FALSE(again.modified());
}

TEST(Flags, NeutrinoMarksBouquetsAndRefusesServices) {
    Document document = load_folder(FIXTURES + "neutrino-pathauf-astra192/", SettingsType::NEUTRINO_MP, 0);
    const std::string key = document.groups()[1].bouquets.at(0).key();
    const bool locked = document.bouquet(key)->bouquet.locked;
    const bool hidden = document.bouquet(key)->bouquet.hidden;
    document.toggle_bouquet_mark(key, Document::BouquetMark::LOCKED);
    EXPECT_EQ(document.bouquet(key)->bouquet.locked, !locked);
    EXPECT_EQ(document.bouquet(key)->bouquet.hidden, hidden);
    document.toggle_bouquet_mark(key, Document::BouquetMark::HIDDEN);
    EXPECT_EQ(document.bouquet(key)->bouquet.hidden, !hidden);
    EXPECT_TRUE(document.modified());

    EXPECT_THROW(document.toggle_locked({document.service_rows().front()}), EditError);
    EXPECT_THROW(document.toggle_hidden({document.service_rows().front()}), EditError);
    Document enigma = small_document();
    EXPECT_THROW(enigma.toggle_bouquet_mark("a:tv", Document::BouquetMark::LOCKED), EditError);
}

}  // namespace
}  // namespace brenvik::document
