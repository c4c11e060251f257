#include "document/document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/errors.h"
#include "base/files.h"
#include "formats/errors.h"
#include "formats/facade.h"
#include "model/enums.h"
#include "test_env.h"

namespace brenvik::document {
namespace {

const std::string FIXTURES = std::string(BRENVIK_FIXTURES) + "/";

struct EntryCounts {
    size_t entries = 0;
    size_t missing = 0;  // DVB entries whose service the services file lacks
};

EntryCounts count_entries(const Document& document) {
    EntryCounts counts;
    const std::function<void(const DocBouquet&)> add = [&](const DocBouquet& bouquet) {
        EXPECT_EQ(bouquet.records.size(), bouquet.bouquet.services.size());
        for (size_t i = 0; i < bouquet.records.size(); ++i) {
            ++counts.entries;
            if (bouquet.bouquet.services[i].type == BqServiceType::DEFAULT &&
                bouquet.records[i] == NO_RECORD) {
                ++counts.missing;
            }
        }
        for (const auto& child : bouquet.children) {
            add(child);
        }
    };
    for (const auto& group : document.groups()) {
        for (const auto& bouquet : group.bouquets) {
            add(bouquet);
        }
    }
    return counts;
}

// Each real set loads whole: every service of its services file is a row in file order, every
// entry shows the record saving writes for it, and entries naming a missing service are kept and
// counted (the counts of missing services were measured on the files independently; khaled's
// 132 stream-relay entries, DVB references with an address, read as streams).
struct RealSet {
    const char* folder;
    SettingsType kind;
    int format_version;
    size_t missing;
};

class RealSets : public testing::TestWithParam<RealSet> {};

TEST_P(RealSets, LoadEveryServiceAndEntry) {
    const auto& set = GetParam();
    const std::string path = FIXTURES + set.folder + "/";
    const Document document = load_folder(path, set.kind, set.format_version);
    const auto services = get_services(path, set.kind, set.format_version);

    ASSERT_EQ(document.service_rows().size(), services.size());
    for (size_t i = 0; i < services.size(); ++i) {
        const Service& row = document.record(document.service_rows()[i]);
        ASSERT_EQ(row.fav_id(), services[i].fav_id()) << i;
        // Real lists hold the same key twice; the first record is the one entries resolve to.
        const auto found = document.find(row.fav_id());
        ASSERT_TRUE(found && *found <= document.service_rows()[i]) << row.fav_id();
        ASSERT_EQ(document.record(*found).fav_id(), row.fav_id());
    }

    const auto read = get_bouquets(path, set.kind);
    ASSERT_EQ(document.groups().size(), read.size());
    for (size_t g = 0; g < read.size(); ++g) {
        EXPECT_EQ(document.groups()[g].name, read[g].name);
        ASSERT_EQ(document.groups()[g].bouquets.size(), read[g].bouquets.size());
        for (const auto& bouquet : document.groups()[g].bouquets) {
            EXPECT_EQ(document.bouquet(bouquet.key()) != nullptr, true) << bouquet.key();
            for (size_t i = 0; i < bouquet.records.size(); ++i) {
                if (bouquet.records[i] == NO_RECORD) {
                    continue;
                }
                const auto& entry = bouquet.bouquet.services[i];
                const Service& record = document.record(bouquet.records[i]);
                if (entry.type == BqServiceType::DEFAULT) {
                    EXPECT_EQ(record.fav_id(), entry.data());
                } else {
                    EXPECT_EQ(record.service_type(),
                              entry.type == BqServiceType::ALT ? "ALT" : to_text(entry.type));
                }
            }
        }
    }
    EXPECT_EQ(count_entries(document).missing, set.missing);
}

INSTANTIATE_TEST_SUITE_P(
    Document, RealSets,
    testing::Values(RealSet{"e2-adil820-nilesat-motor", SettingsType::ENIGMA_2, 4, 0},
                    RealSet{"e2-mtcnl-ziggo-cable", SettingsType::ENIGMA_2, 4, 0},
                    RealSet{"e2-vhannibal-hotbird-dtt-lombardia", SettingsType::ENIGMA_2, 4, 0},
                    RealSet{"e2v5-khaledali65-motor", SettingsType::ENIGMA_2, 5, 7},
                    RealSet{"neutrino-pathauf-astra192", SettingsType::NEUTRINO_MP, 0, 5}),
    [](const testing::TestParamInfo<RealSet>& info) {
        std::string name = info.param.folder;
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

// Streams, markers and alternatives become records of their own; a stream of more than ten
// reference fields names a picon and takes the lock of its reference.
TEST(Document, EntryRecords) {
    const std::string folder = test::temp_folder("set");
    test::write_text(folder + "lamedb", "eDVB services /4/\ntransponders\nend\nservices\nend\n");
    test::write_text(folder + "blacklist", "4097:0:1:2:3:4:5:6:0:0:\n");
    test::write_text(folder + "bouquets.tv",
                     "#NAME Bouquets (TV)\n#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.a.tv\" "
                     "ORDER BY bouquet\n");
    test::write_text(folder + "bouquets.radio", "#NAME Bouquets (Radio)\n");
    test::write_text(folder + "userbouquet.a.tv",
                     "#NAME A\n"
                     "#SERVICE 4097:0:1:2:3:4:5:6:0:0:http%3a//example.org/live:Live\n"
                     "#SERVICE 4097:0:1:0:0:0:0:0:0:0\n"
                     "#SERVICE 1:64:0:0:0:0:0:0:0:0:\n#DESCRIPTION News\n"
                     "#SERVICE 1:0:19:1:1:1:C00000:0:0:0:\n");
    const Document document = load_folder(folder, SettingsType::ENIGMA_2, 4);
    const DocBouquet* bouquet = document.bouquet("A:tv");
    ASSERT_NE(bouquet, nullptr);
    ASSERT_EQ(bouquet->records.size(), 4u);

    const Service& stream = document.record(bouquet->records[0]);
    EXPECT_EQ(stream.service(), "Live");
    EXPECT_EQ(stream.service_type(), "IPTV");
    EXPECT_EQ(stream.data_id(), "4097:0:1:2:3:4:5:6:0:0:http%3a//example.org/live");
    EXPECT_EQ(stream.picon_id(), "4097_0_1_2_3_4_5_6_0_0.png");
    EXPECT_FALSE(stream.locked);  // the blacklist names the reference without its address

    const Service& short_stream = document.record(bouquet->records[1]);
    EXPECT_EQ(short_stream.picon_id(), "");
    EXPECT_FALSE(short_stream.locked);

    const Service& marker = document.record(bouquet->records[2]);
    EXPECT_EQ(marker.service_type(), "MARKER");
    EXPECT_EQ(marker.service(), "News");

    EXPECT_EQ(bouquet->records[3], NO_RECORD);
    EXPECT_EQ(document.service_rows().size(), 0u);
}

// A new configuration starts from each kind's empty lists.
TEST(Document, NewConfigurationSkeletons) {
    const Document enigma = new_configuration(SettingsType::ENIGMA_2, 4);
    ASSERT_EQ(enigma.groups().size(), 2u);
    EXPECT_EQ(enigma.groups()[0].name, "Bouquets (TV)");
    EXPECT_EQ(enigma.groups()[1].type, "radio");
    ASSERT_NE(enigma.bouquet("Favourites (TV):tv"), nullptr);
    ASSERT_NE(enigma.bouquet("Favourites (Radio):radio"), nullptr);
    EXPECT_EQ(enigma.bouquet("Favourites (TV):tv")->bouquet.file, "favourites");
    EXPECT_EQ(enigma.bouquet_count(), 2u);

    const Document neutrino = new_configuration(SettingsType::NEUTRINO_MP, 4);
    std::vector<std::pair<std::string, std::string>> groups;
    for (const auto& group : neutrino.groups()) {
        groups.emplace_back(group.name, group.type);
        EXPECT_TRUE(group.bouquets.empty());
    }
    EXPECT_EQ(groups, (std::vector<std::pair<std::string, std::string>>{
                          {"Providers", "bouquet"}, {"FAV", "tv"}, {"WEBTV", "webtv"}}));
    EXPECT_EQ(neutrino.format_version(), 0);
}

// What a failed load says: a missing services file is a file error, a malformed one names it.
TEST(Document, LoadFailures) {
    const std::string empty = test::temp_folder("empty");
    EXPECT_THROW(load_folder(empty, SettingsType::ENIGMA_2, 4), FileError);
    const std::string broken = test::temp_folder("broken");
    test::write_text(broken + "lamedb", "eDVB services /4/\ntransponders\n");
    test::write_text(broken + "bouquets.tv", "#NAME Bouquets (TV)\n");
    test::write_text(broken + "bouquets.radio", "#NAME Bouquets (Radio)\n");
    try {
        load_folder(broken, SettingsType::ENIGMA_2, 4);
        FAIL() << "a database cut short loaded";
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("lamedb"), std::string::npos) << e.what();
    }
}

// Marker bouquets of an index may be left out on the user's word.
TEST(Document, MarkerBouquetsCanBeDropped) {
    Document document = load_folder(FIXTURES + "e2v5-khaledali65-motor/", SettingsType::ENIGMA_2, 5);
    ASSERT_TRUE(document.has_marker_bouquets());
    const size_t before = document.bouquet_count();
    document.drop_marker_bouquets();
    EXPECT_FALSE(document.has_marker_bouquets());
    EXPECT_EQ(document.bouquet_count() + 3, before);
    for (const auto& group : document.groups()) {
        for (const auto& bouquet : group.bouquets) {
            EXPECT_EQ(document.bouquet(bouquet.key()), &bouquet);
        }
    }
}

}  // namespace
}  // namespace brenvik::document

namespace brenvik::document {
namespace {

// Opening another folder brings its transponder lists into the profile's folder; one it
// replaces is kept in the backup folder first, and nothing else moves.
TEST(Document, TransponderFilesOfAnotherFolder) {
    const std::string source = test::temp_folder("source");
    const std::string profile = test::temp_folder("profile");
    const std::string backup = test::home() + "/backup/";
    test::write_text(source + "satellites.xml", "<satellites new/>");
    test::write_text(source + "cables.xml", "<cables/>");
    test::write_text(source + "lamedb", "eDVB services /4/\n");
    test::write_text(profile + "satellites.xml", "<satellites old/>");
    test::write_text(profile + "cables.xml", "<cables/>");

    EXPECT_EQ(import_transponder_files(source, profile, backup), std::vector<std::string>{"satellites.xml"});
    EXPECT_EQ(read_file(profile + "satellites.xml"), "<satellites new/>");
    EXPECT_FALSE(std::filesystem::exists(profile + "lamedb"));
    EXPECT_FALSE(std::filesystem::exists(profile + "terrestrial.xml"));
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(backup)) {
        kept.push_back(read_file(entry.path().string()));
        EXPECT_EQ(entry.path().filename().string().rfind("satellites.xml.", 0), 0u);
    }
    EXPECT_EQ(kept, std::vector<std::string>{"<satellites old/>"});

    // Twice in the same second: both old files are kept.
    test::write_text(source + "satellites.xml", "<satellites newer/>");
    import_transponder_files(source, profile, backup);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(backup), std::filesystem::directory_iterator()), 2);
}

}  // namespace
}  // namespace brenvik::document
