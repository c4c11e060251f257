// A small generated folder reads back as what the generator says it wrote, in both database
// formats; the benchmarks rely on the generator making settings the readers take in full.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "formats/enigma/bouquets.h"
#include "formats/enigma/lamedb.h"
#include "formats/enigma/save.h"
#include "model/identifiers.h"
#include "settings_generator.h"

namespace {

namespace fs = std::filesystem;
using namespace brenvik;
using namespace brenvik::enigma;

// Each test gets its own new directory under /tmp, which TearDown removes with everything the test
// wrote into it, so the tests share no files.
class GeneratedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing XXXXXX of this buffer with the name it chose, so it must
        // be a writable array and not a string literal.
        char pattern[] = "/tmp/brenvik-gen-test-XXXXXX";
        // A fatal failure in SetUp skips the test body, so no test runs without a directory.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // The trailing slash lets callers append a file name directly, as in folder("a") + name;
    // folder("a") under root /tmp/brenvik-gen-test-Q1w2E3 gives "/tmp/brenvik-gen-test-Q1w2E3/a/".
    std::string folder(const std::string& name) const { return (root_ / name).string() + "/"; }

    // Binary mode keeps the bytes as stored, so comparisons of two files are byte-exact; a file
    // that cannot be opened reads as an empty string.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Holds bare file names, not paths, in a set, so two folders compare regardless of the order
    // the directory listing gives.
    static std::set<std::string> file_names(const std::string& dir) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path root_;
};

// The figures the tests read back from a services file, one field for each figure the generator
// reports.
struct ServiceTotals {
    int transponders = 0;
    int dvb_s2 = 0;
    int west = 0;
    int hidden = 0;
    int coded = 0;
    int locked = 0;
};

// Transponders are counted as distinct transponder_key values of the services' data ids, so a
// generated transponder that carries no service is not counted; this is why the result is compared
// with transponders_used and not with the number requested.
ServiceTotals totals(const std::vector<Service>& services) {
    ServiceTotals t;
    std::set<std::string> keys;
    for (const auto& s : services) {
        keys.insert(transponder_key(s.data_id()));
        t.dvb_s2 += s.system() == "DVB-S2" ? 1 : 0;
        t.west += s.pos().ends_with("W") ? 1 : 0;
        t.hidden += s.hide ? 1 : 0;
        t.coded += s.coded ? 1 : 0;
        t.locked += s.locked ? 1 : 0;
    }
    t.transponders = static_cast<int>(keys.size());
    return t;
}

TEST_F(GeneratedFolder, ServicesOfBothFormatsMatchWhatWasWritten) {
    const auto dir = folder("settings");
    const auto counts = bench::generate_settings(dir, {.services = 200, .transponders = 20, .seed = 7});

    // Both database formats are read from the same folder, so each must report the same figures as
    // the single generation.
    for (const int format : {4, 5}) {
        SCOPED_TRACE(format);
        const auto services = get_services(dir, format);
        // Fatal here, so the totals are never compared for a list of the wrong length.
        ASSERT_EQ(static_cast<int>(services.size()), counts.services);
        const auto t = totals(services);
        EXPECT_EQ(t.transponders, counts.transponders_used);
        EXPECT_EQ(t.dvb_s2, counts.dvb_s2_services);
        EXPECT_EQ(t.west, counts.west_services);
        EXPECT_EQ(t.hidden, counts.hidden_services);
        EXPECT_EQ(t.coded, counts.coded_services);
        EXPECT_EQ(t.locked, counts.locked_services);
    }
}

TEST_F(GeneratedFolder, BothFormatsDescribeTheSameServices) {
    const auto dir = folder("settings");
    bench::generate_settings(dir, {.services = 200, .transponders = 20, .seed = 11});

    // The transparent comparator lets find take data_id() as it is, without building a std::string
    // key for each lookup.
    std::map<std::string, const Service*, std::less<>> by_data_id;
    const auto v4 = get_services(dir, 4);
    const auto v5 = get_services(dir, 5);
    for (const auto& s : v4) {
        // The map holds pointers into v4, which stays alive and unchanged for the rest of the
        // test.
        by_data_id[std::string(s.data_id())] = &s;
    }
    // A data id repeated in the format 4 list would collapse into one key, so this size check and
    // the lookups below together require a one-to-one match.
    ASSERT_EQ(by_data_id.size(), v5.size());
    for (const auto& s : v5) {
        const auto it = by_data_id.find(s.data_id());
        ASSERT_NE(it, by_data_id.end()) << s.data_id();
        const auto& other = *it->second;
        EXPECT_EQ(s.service(), other.service()) << s.data_id();
        EXPECT_EQ(s.package(), other.package()) << s.data_id();
        EXPECT_EQ(s.pos(), other.pos()) << s.data_id();
        EXPECT_EQ(s.freq(), other.freq()) << s.data_id();
        EXPECT_EQ(s.system(), other.system()) << s.data_id();
        EXPECT_EQ(s.hide, other.hide) << s.data_id();
    }
}

TEST_F(GeneratedFolder, BouquetEntriesMatchWhatWasWritten) {
    const auto dir = folder("settings");
    const auto counts = bench::generate_settings(dir, {.services = 200, .transponders = 20, .seed = 3});

    const auto groups = BouquetsReader(dir).get();
    // Group 0 is read as the tv group and group 1 as the radio group throughout this test.
    ASSERT_EQ(groups.size(), 2u);
    int tv = 0, index_markers = 0, dvb = 0, named = 0, iptv = 0, markers = 0, spaces = 0, alts = 0,
        alt_services = 0;
    for (const auto& bouquet : groups[0].bouquets) {
        (bouquet.type == "marker" ? index_markers : tv) += 1;
    }
    for (const auto& group : groups) {
        for (const auto& bouquet : group.bouquets) {
            for (const auto& entry : bouquet.services) {
                switch (entry.type) {
                    case BqServiceType::DEFAULT:
                        ++dvb;
                        named += entry.name().has_value() ? 1 : 0;
                        break;
                    case BqServiceType::IPTV:
                        ++iptv;
                        break;
                    case BqServiceType::MARKER:
                        ++markers;
                        break;
                    case BqServiceType::SPACE:
                        ++spaces;
                        break;
                    case BqServiceType::ALT:
                        ++alts;
                        alt_services += static_cast<int>(entry.alternatives.size());
                        break;
                    // Entries that point to another bouquet are counted under no figure.
                    case BqServiceType::BOUQUET:
                        break;
                }
            }
        }
    }
    EXPECT_EQ(tv, counts.tv_bouquets);
    EXPECT_EQ(index_markers, counts.index_markers);
    EXPECT_EQ(static_cast<int>(groups[1].bouquets.size()), counts.radio_bouquets);
    EXPECT_EQ(dvb, counts.dvb_entries);
    EXPECT_EQ(named, counts.named_entries);
    EXPECT_EQ(iptv, counts.iptv_entries);
    EXPECT_EQ(markers, counts.marker_entries);
    EXPECT_EQ(spaces, counts.space_entries);
    EXPECT_EQ(alts, counts.alternatives_entries);
    EXPECT_EQ(alt_services, counts.alternatives_services);

    // Every DVB entry but those naming a missing service resolves against the services file.
    const auto services = get_services(dir, 4);
    int kept = 0;
    // The entries come out per bouquet after groups_for_save matches them against the services of
    // the format 4 file; those marked KEPT_ENTRY are counted against dangling_entries.
    for (const auto& entries : groups_for_save(groups, ServiceIndex(services)).entries) {
        for (const auto& entry : entries) {
            kept += entry.record->service_type() == KEPT_ENTRY ? 1 : 0;
        }
    }
    EXPECT_EQ(kept, counts.dangling_entries);
}

TEST_F(GeneratedFolder, SameSeedGivesSameFiles) {
    // Folders a and b use seed 5 and must agree byte for byte; folder c uses seed 6 and its lamedb
    // must differ, which shows the seed is used.
    bench::generate_settings(folder("a"), {.services = 300, .transponders = 30, .seed = 5});
    bench::generate_settings(folder("b"), {.services = 300, .transponders = 30, .seed = 5});
    bench::generate_settings(folder("c"), {.services = 300, .transponders = 30, .seed = 6});

    const auto names = file_names(folder("a"));
    EXPECT_EQ(names, file_names(folder("b")));
    for (const auto& name : names) {
        EXPECT_EQ(read(folder("a") + name), read(folder("b") + name)) << name;
    }
    EXPECT_NE(read(folder("a") + "lamedb"), read(folder("c") + "lamedb"));
}

TEST_F(GeneratedFolder, BigBouquetIsOneMoreTvBouquetAndLeavesTheOtherFilesAlone) {
    // Both folders use the same sizes and seed 9; only b asks for a big bouquet of 400 services.
    const auto plain =
        bench::generate_settings(folder("a"), {.services = 1000, .transponders = 50, .seed = 9});
    const auto big = bench::generate_settings(
        folder("b"), {.services = 1000, .transponders = 50, .seed = 9, .big_bouquet = 400});

    auto names = file_names(folder("b"));
    for (const auto& name : file_names(folder("a"))) {
        // erase returns 1 only when b has the file as well; after the loop, names holds just the
        // files that only b has.
        ASSERT_EQ(names.erase(name), 1u) << name;
        // The tv index is exempt from the byte comparison because it gains a line for the added
        // bouquet.
        if (name != "bouquets.tv") {
            EXPECT_EQ(read(folder("a") + name), read(folder("b") + name)) << name;
        }
    }
    ASSERT_EQ(names.size(), 1u);
    const std::string added = *names.begin();
    EXPECT_TRUE(added.starts_with("userbouquet.") && added.ends_with(".tv")) << added;
    const auto index = read(folder("b") + "bouquets.tv");
    // The old index must be an exact prefix of the new one, so the added bouquet is appended after
    // every existing line.
    EXPECT_TRUE(index.starts_with(read(folder("a") + "bouquets.tv")));
    EXPECT_NE(index.find('"' + added + '"'), std::string::npos);
    EXPECT_EQ(big.tv_bouquets, plain.tv_bouquets + 1);
    EXPECT_EQ(big.services, plain.services);

    // The added bouquet reads back last among the tv bouquets, with that many distinct services
    // of the services file among its entries.
    const auto groups = BouquetsReader(folder("b")).get();
    ASSERT_FALSE(groups.empty());
    ASSERT_FALSE(groups[0].bouquets.empty());
    const auto& bouquet = groups[0].bouquets.back();
    EXPECT_EQ(bouquet.name, "Big bouquet");
    const auto services = get_services(folder("b"), 4);
    const auto saved = groups_for_save(groups, ServiceIndex(services));
    // One entry list per bouquet, tv bouquets first, which makes groups[0].bouquets.size() - 1 the
    // index of the last tv bouquet.
    ASSERT_EQ(saved.entries.size(), groups[0].bouquets.size() + groups[1].bouquets.size());
    std::set<const Service*> members;
    for (const auto& entry : saved.entries[groups[0].bouquets.size() - 1]) {
        // Only records that point into the services vector count; any other record is left out,
        // and the set counts a service repeated in the bouquet once, so 400 means 400 distinct
        // services.
        if (entry.record >= services.data() && entry.record < services.data() + services.size()) {
            members.insert(entry.record);
        }
    }
    EXPECT_EQ(members.size(), 400u);
}

}  // namespace
