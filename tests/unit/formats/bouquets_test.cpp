/*
 * Tests the Enigma2 bouquet writer and reader. The writer turns groups of bouquets into index
 * files (bouquets.tv, bouquets.radio) and userbouquet and alternatives files. The reader parses
 * such a folder back into BouquetService entries and keeps the lines it cannot interpret. Helpers
 * build the writer's Service records (dvb, stored, alternatives) and the Bouquet and Bouquets
 * values around them. for_writer turns reader output into writer input, and resave chains reader,
 * converter and writer into a new folder. Reader tests write files into temp folders and check
 * both the parsed values and the stderr log captured by StderrCapture; a parameterized suite does
 * the same against real settings and the counts stated in their SOURCE.txt.
 */
#include "formats/enigma/bouquets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>

#include "base/errors.h"
#include "base/files.h"
#include "stderr_capture.h"
#include "test_env.h"

namespace brenvik::enigma {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// ---- helpers ------------------------------------------------------------------------------------

std::map<std::string, std::string> files_in(const std::string& folder) {
    // Keyed by file name, so comparing two of these maps compares both the set of names and every
    // byte of every file, independent of directory order.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = read_file(entry.path().string());
    }
    return files;
}

// Sorted because directory_iterator gives no fixed order; the ElementsAre checks below list names
// in this sorted order.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A TV service whose reference the writer builds from data_id and fav_id; an empty own_name writes
// no 12th field and no description line (see the first Favourites entry expected below).
Service dvb(const std::string& data_id, const std::string& fav_id, const std::string& own_name = "") {
    Service service;
    service.set_service_type("TV");
    service.set_data_id(data_id);
    service.set_fav_id(fav_id);
    service.set_service(own_name);
    return service;
}

// IPTV, MARKER, SPACE and KEPT entries carry their stored text in fav_id.
Service stored(std::string_view type, std::string_view text) {
    // The stored text may hold a "\n#DESCRIPTION ..." second line, which the writer puts on its
    // own line after the #SERVICE line.
    Service service;
    service.set_service_type(type);
    service.set_fav_id(text);
    return service;
}

// data_id is the key that names the alternatives file unless force_bq_names is set; the name
// becomes that file's #NAME line.
Service alternatives(std::string_view key, std::string_view name, std::vector<Service> services) {
    Service service;
    service.set_service_type("ALT");
    service.set_data_id(key);
    service.set_service(name);
    service.alternatives = std::move(services);
    return service;
}

// A file of nullopt marks a bouquet the writer has to find a key for; a key given is the one it
// was read with and is kept.
Bouquet bouquet(const std::string& name, const std::string& type, std::optional<std::string> file,
                std::vector<Service> entries = {}) {
    Bouquet b;
    b.name = name;
    b.type = type;
    b.file = std::move(file);
    b.entries = std::move(entries);
    return b;
}

// One group is one index file: its name becomes the #NAME line and its type picks bouquets.<type>.
Bouquets group(const std::string& name, const std::string& type, std::vector<Bouquet> bouquets) {
    return Bouquets{name, type, std::move(bouquets)};
}

// What a save hands the writer for what was read, keeping every entry: DVB entries and
// sub-bouquets go back as read.
Service for_writer(const BouquetService& entry) {
    // Covers every BqServiceType, so no read entry is dropped; this is what lets
    // SaveIsLosslessAndAFixedPoint compare entry counts before and after a save.
    Service service;
    switch (entry.type) {
        case BqServiceType::IPTV:
            // For IPTV, data() is the whole stored text, description line included (see
            // ReadsEntryKinds), and the name travels separately as the service name.
            service = stored("IPTV", entry.data());
            service.set_service(entry.name().value_or(""));
            break;
        case BqServiceType::MARKER:
            service = stored("MARKER", entry.data());
            break;
        case BqServiceType::SPACE:
            service = stored("SPACE", entry.data());
            break;
        case BqServiceType::ALT:
            // Recurses so that alternatives nested in the entry convert the same way as top-level
            // entries.
            service = alternatives(entry.data(), entry.name().value_or(""), {});
            for (const auto& alternative : entry.alternatives) {
                service.alternatives.push_back(for_writer(alternative));
            }
            break;
        case BqServiceType::DEFAULT:
        case BqServiceType::BOUQUET:
            // DVB references and sub-bouquet lines go back as raw text, the part after "#SERVICE "
            // with any description line, together with their kept files, so the writer reproduces
            // them byte for byte.
            service = stored(KEPT_ENTRY, entry.raw());
            service.kept_files = entry.kept_files;
            break;
    }
    return service;
}

// Takes the groups by value and appends one writer entry per read service to each bouquet's
// entries, leaving services in place.
std::vector<Bouquets> for_writer(std::vector<Bouquets> groups) {
    for (auto& g : groups) {
        for (auto& b : g.bouquets) {
            for (const auto& entry : b.services) {
                b.entries.push_back(for_writer(entry));
            }
        }
    }
    return groups;
}

// Reads `from` and writes what was read into a fresh folder `to`.
std::string resave(const std::string& from, const std::string& to) {
    const auto folder = test::temp_folder(to);
    // The reader's groups go through for_writer unchanged otherwise, so anything a resave alters
    // comes from the reader or the writer, not from an edit.
    BouquetsWriter(folder, for_writer(BouquetsReader(from).get())).write();
    return folder;
}

std::string index_line(const std::string& file, const std::string& kind = "1") {
    // kind is the service type field of the index line: "1" for TV lists, "2" for radio lists, as
    // the radio index expected in WritesIndexAndBouquetFiles shows.
    return "#SERVICE 1:7:" + kind + ":0:0:0:0:0:0:0:FROM BOUQUET \"" + file + "\" ORDER BY bouquet\n";
}

// ---- writer -------------------------------------------------------------------------------------

// Index files name the bouquets; DVB entries are references, with an own name as a 12th field
// and a description line; entries without a reference are left out.
TEST(BouquetsWriter, WritesIndexAndBouquetFiles) {
    const auto folder = test::temp_folder("out");
    // Its data_id is empty, so no reference can be built; the expected Favourites file has no line
    // for it.
    Service no_reference = dvb("", "1:2:3:C00000");
    std::vector<Bouquets> groups = {
        group("User - bouquets (TV)", "tv",
              {bouquet("Favourites (TV)", "tv", "favourites",
                       {dvb("0001:00c00000:0002:0003:1:0", "1:2:3:C00000"),
                        dvb("445d:00c00000:0453:0001:25:0", "445D:453:1:C00000", "My name"),
                        stored("IPTV",
                               " 4097:0:1:0:0:0:0:0:0:0:http%3a//example.org/live:Live\n#DESCRIPTION Live\n"),
                        no_reference}),
               bouquet("[MARKER!] News", "marker", "#SERVICE 1:64:15:0:0:0:0:0:0:0::News")}),
        group("User - bouquets (Radio)", "radio",
              {bouquet("Favourites (Radio)", "radio", "favourites",
                       {dvb("0010:00c00000:0002:0003:2:0", "10:2:3:C00000")})}),
    };
    BouquetsWriter(folder, groups).write();

    // Four files and no more: the marker bouquet gets only a line in bouquets.tv, and the dropped
    // DVB entry causes no error.
    EXPECT_THAT(names_in(folder), ElementsAre("bouquets.radio", "bouquets.tv", "userbouquet.favourites.radio",
                                              "userbouquet.favourites.tv"));
    // The expected index marker carries number 0 and the caption News, not the 15 in the text
    // passed as its file.
    EXPECT_EQ(read_file(folder + "bouquets.tv"), "#NAME User - bouquets (TV)\n" +
                                                     index_line("userbouquet.favourites.tv") +
                                                     "#SERVICE 1:64:0:0:0:0:0:0:0:0::News\n");
    EXPECT_EQ(read_file(folder + "bouquets.radio"),
              "#NAME User - bouquets (Radio)\n" + index_line("userbouquet.favourites.radio", "2"));
    // Traces: type field 1 stays 1, type 25 is written as hex 19; the IPTV text loses its leading
    // space, keeps its %3a escape and puts its description on its own line.
    EXPECT_EQ(read_file(folder + "userbouquet.favourites.tv"),
              "#NAME Favourites (TV)\n"
              "#SERVICE 1:0:1:1:2:3:C00000:0:0:0:\n"
              "#SERVICE 1:0:19:445D:453:1:C00000:0:0:0::My name\n"
              "#DESCRIPTION My name\n"
              "#SERVICE 4097:0:1:0:0:0:0:0:0:0:http%3a//example.org/live:Live\n"
              "#DESCRIPTION Live\n");
    EXPECT_EQ(read_file(folder + "userbouquet.favourites.radio"),
              "#NAME Favourites (Radio)\n#SERVICE 1:0:2:10:2:3:C00000:0:0:0:\n");
}

// Markers and spaces keep the numbers they were read with, so that a save changes only what the
// user changed; one without a number is numbered by the writer (markers from 1, spaces from 0,
// across all the files it writes). The caption is what follows the 11th ":" (real captions hold
// "::"); a description line stays.
TEST(BouquetsWriter, KeepsMarkerAndSpaceNumbers) {
    const auto folder = test::temp_folder("out");
    // Markers and spaces here either carry a number field (5f, 7, 1C), leave it empty, or hold a
    // non-hex one (zz), to show which are kept and which the writer renumbers.
    std::vector<Bouquets> groups = {group(
        "TV", "tv",
        {bouquet("One", "tv", "a",
                 {stored("MARKER", "1:64:5f:0:0:0:0:0:0:0:\n#DESCRIPTION ---- Sat ----"),
                  stored("SPACE", "1:832:D:7:0:0:0:0:0:0:"),
                  stored("MARKER", "1:64::0:0:0:0:0:0:0::***Film***")}),
         bouquet(
             "Two", "tv", "b",
             {stored("SPACE", "1:832:D::0:0:0:0:0:0:"),
              stored("MARKER", "1:64:1C:0:0:0:0:0:0:0::•••::| News |::•••\n#DESCRIPTION •••::| News |::•••"),
              stored("MARKER", "1:64:zz:0:0:0:0:0:0:0::Odd")})})};
    BouquetsWriter(folder, groups).write();

    // Trace: 5f and space 7 stay as read; the marker with an empty number is the first renumbered
    // marker and gets 1.
    EXPECT_EQ(read_file(folder + "userbouquet.a.tv"),
              "#NAME One\n"
              "#SERVICE 1:64:5f:0:0:0:0:0:0:0:\n#DESCRIPTION ---- Sat ----\n"
              "#SERVICE 1:832:D:7:0:0:0:0:0:0:\n"
              "#SERVICE 1:64:1:0:0:0:0:0:0:0::***Film***\n");
    // The space with an empty number gets 0, the first space number; the zz marker is the second
    // renumbered marker, after ***Film*** in file One, and gets 2, so the count runs across files.
    // The caption with "::" inside stays whole.
    EXPECT_EQ(read_file(folder + "userbouquet.b.tv"),
              "#NAME Two\n"
              "#SERVICE 1:832:D:0:0:0:0:0:0:0:\n"
              "#SERVICE 1:64:1C:0:0:0:0:0:0:0::•••::| News |::•••\n#DESCRIPTION •••::| News |::•••\n"
              "#SERVICE 1:64:2:0:0:0:0:0:0:0::Odd\n");
}

// An alternatives entry is a line naming its file, written beside with the same counters; one
// without alternatives writes neither line nor file.
TEST(BouquetsWriter, WritesAlternativesOnlyWhenThereAreAny) {
    struct Case {
        const char* title;
        bool force_bq_names;
        const char* file;
    };
    // The file key comes from data_id ("sport") or, with force_bq_names, from the name: "Sport HD
    // / Live-1" turns into "sport_hd___live_1", lower case, with space, "/", space and "-" each
    // becoming "_".
    for (const Case& c : {Case{"key of the entry", false, "alternatives.sport.tv"},
                          Case{"name, force_bq_names", true, "alternatives.sport_hd___live_1.tv"}}) {
        SCOPED_TRACE(c.title);
        // The folder is named after the expected file, so the two cases write into different
        // folders.
        const auto folder = test::temp_folder(c.file);
        std::vector<Bouquets> groups = {group(
            "TV", "tv",
            {bouquet(
                "Main", "tv", "main",
                {alternatives("sport", "Sport HD / Live-1",
                              {dvb("0001:00c00000:0002:0003:25:0", "1:2:3:C00000"),
                               stored("MARKER", "1:64:1:0:0:0:0:0:0:0::In alternatives")}),
                 alternatives("empty", "Nothing", {}), stored("MARKER", "1:64:9:0:0:0:0:0:0:0::After")})})};
        // The third argument is force_bq_names; the other constructor calls leave it out.
        BouquetsWriter(folder, groups, c.force_bq_names).write();

        // The "empty" entry leaves no alternatives file; the sort puts the alternatives file
        // first.
        EXPECT_THAT(names_in(folder), ElementsAre(c.file, "bouquets.tv", "userbouquet.main.tv"));
        // Expected: the sport entry becomes a 1:134 line naming its file, the empty entry leaves
        // no line, and the After marker keeps number 9.
        EXPECT_EQ(read_file(folder + "userbouquet.main.tv"),
                  std::string("#NAME Main\n#SERVICE 1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"") + c.file +
                      "\" ORDER BY bouquet\n#SERVICE 1:64:9:0:0:0:0:0:0:0::After\n");
        // Inside the alternatives file the DVB type 25 becomes 19 as in any bouquet file, and the
        // marker keeps its number 1.
        EXPECT_EQ(read_file(folder + c.file),
                  "#NAME Sport HD / Live-1\n#SERVICE 1:0:19:1:2:3:C00000:0:0:0:\n"
                  "#SERVICE 1:64:1:0:0:0:0:0:0:0::In alternatives\n");
    }
}

// Bouquets keep the key they were read with; new ones get the first free deNN or, with
// force_bq_names, a key from their name. No two bouquets ever share one file.
TEST(BouquetsWriter, ChoosesFileKeys) {
    struct Case {
        const char* title;
        std::vector<std::pair<std::string, std::optional<std::string>>> bouquets;  // name, key read
        bool force_bq_names;
        std::vector<std::string> keys;
    };
    // Traces. A and C are new; de01 is taken by B, so A gets de02 and C de03. A second "x" gets
    // de01. Two names that both give Sport_News cannot share it, so the second gets de01. "Old"
    // would name the first bouquet, but the second was read with Old, so the first gets de01: keys
    // read are held before new keys are chosen.
    const std::vector<Case> cases = {
        {"new bouquets next to de01",
         {{"A", std::nullopt}, {"B", "de01"}, {"C", std::nullopt}},
         false,
         {"de02", "de01", "de03"}},
        {"key listed twice", {{"First", "x"}, {"Second", "x"}}, false, {"x", "de01"}},
        {"force_bq_names",
         {{"Sport & News", std::nullopt}, {"Kids (HD)", std::nullopt}},
         true,
         {"Sport_News", "Kids_(HD)"}},
        {"force_bq_names collision",
         {{"Sport & News", std::nullopt}, {"Sport + News", std::nullopt}},
         true,
         {"Sport_News", "de01"}},
        {"force_bq_names meets a key read", {{"Old", std::nullopt}, {"Other", "Old"}}, true, {"de01", "Old"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto folder = test::temp_folder("out");
        // Each case starts from an empty folder, whatever an earlier case wrote into "out".
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Bouquets tv{"TV", "tv", {}};
        for (const auto& [name, key] : c.bouquets) {
            tv.bouquets.push_back(bouquet(name, "tv", key));
        }
        BouquetsWriter(folder, {tv}, c.force_bq_names).write();

        std::string index = "#NAME TV\n";
        // Index lines follow the order of the bouquets, not of their keys; each bouquet file holds
        // only its #NAME line, as no entries are given.
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const std::string file = "userbouquet." + c.keys[i] + ".tv";
            index += index_line(file);
            EXPECT_EQ(read_file(folder + file), "#NAME " + c.bouquets[i].first + "\n");
        }
        EXPECT_EQ(read_file(folder + "bouquets.tv"), index);
    }
}

// What the reader did not understand goes back as read: kept index lines in their place with
// their files, kept entries with theirs. A kept file never replaces a file made from records,
// and a kept name that would leave the folder is refused.
TEST(BouquetsWriter, WritesKeptLinesEntriesAndFilesVerbatim) {
    const auto root = test::temp_folder("root");
    // The output folder sits inside root, so a written "../evil.tv" would land at root +
    // "evil.tv", which is checked below.
    const auto folder = test::temp_folder("root/out");
    Bouquet sub_line;
    sub_line.name = "Sub";
    sub_line.type = "tv";
    sub_line.kept_line = "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userSubBouquet.s.tv\" ORDER BY bouquet";
    // Three kept files: two plain names written as they are, and one that leaves the folder and is
    // expected to be refused with a log line.
    sub_line.kept_files = {{"userSubBouquet.s.tv", "#NAME Sub\r\n#SERVICE 1:0:1:1:2:3:C00000:0:0:0:\r\n"},
                           {"userSubBouquet.nested.tv", "#NAME Nested\r\n"},
                           {"../evil.tv", "outside"}};
    // A DVB reference kept as read, with its own name and description, written back as its two
    // lines.
    Service missing = stored(KEPT_ENTRY, "1:0:1:5:6:7:C00000:0:0:0::Gone\n#DESCRIPTION Gone");
    Service sub_entry =
        stored(KEPT_ENTRY, "1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userSubBouquet.e.tv\" ORDER BY bouquet");
    // The kept copy of userbouquet.main.tv must not replace the Main file the writer builds from
    // records.
    sub_entry.kept_files = {{"userSubBouquet.e.tv", "#NAME E\n"}, {"userbouquet.main.tv", "stale copy"}};

    std::vector<Bouquets> groups = {group(
        "TV", "tv",
        {bouquet("Main", "tv", "main", {missing, sub_entry}), sub_line, bouquet("Last", "tv", "last")})};
    test::StderrCapture log;
    BouquetsWriter(folder, groups).write();

    // The refusal is logged with the name it refused.
    EXPECT_THAT(log.text(), HasSubstr("../evil.tv"));
    EXPECT_FALSE(std::filesystem::exists(root + "evil.tv"));
    EXPECT_EQ(read_file(folder + "bouquets.tv"), "#NAME TV\n" + index_line("userbouquet.main.tv") +
                                                     *sub_line.kept_line + "\n" +
                                                     index_line("userbouquet.last.tv"));
    // Made from records, not the "stale copy" held as a kept file.
    EXPECT_EQ(read_file(folder + "userbouquet.main.tv"),
              "#NAME Main\n"
              "#SERVICE 1:0:1:5:6:7:C00000:0:0:0::Gone\n#DESCRIPTION Gone\n"
              "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userSubBouquet.e.tv\" ORDER BY bouquet\n");
    // CRLF line ends in kept files survive; they are written as the bytes given.
    EXPECT_EQ(read_file(folder + "userSubBouquet.s.tv"), sub_line.kept_files[0].content);
    EXPECT_EQ(read_file(folder + "userSubBouquet.nested.tv"), sub_line.kept_files[1].content);
    EXPECT_EQ(read_file(folder + "userSubBouquet.e.tv"), "#NAME E\n");
}

// The export of one bouquet writes that file and the alternatives files it needs beside it.
TEST(BouquetsWriter, WritesOneBouquetFile) {
    const auto folder = test::temp_folder("export");
    // A writer with no groups; write_bouquet writes only the given path and the alternatives files
    // its entries need.
    BouquetsWriter writer(folder, {});
    writer.write_bouquet(folder + "userbouquet.My list.radio", "My list",
                         {stored("MARKER", "1:64:3:0:0:0:0:0:0:0::Top"),
                          alternatives("r1", "R1", {dvb("0010:00c00000:0002:0003:2:0", "10:2:3:C00000")})});

    // The file name keeps its space; the alternatives file takes the key r1 from data_id and the
    // .radio ending of the bouquet's path.
    EXPECT_THAT(names_in(folder), ElementsAre("alternatives.r1.radio", "userbouquet.My list.radio"));
    EXPECT_EQ(read_file(folder + "userbouquet.My list.radio"),
              "#NAME My list\n#SERVICE 1:64:3:0:0:0:0:0:0:0::Top\n"
              "#SERVICE 1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.r1.radio\" ORDER BY bouquet\n");
    // Radio type 2 in the reference, as in the radio favourites above.
    EXPECT_EQ(read_file(folder + "alternatives.r1.radio"), "#NAME R1\n#SERVICE 1:0:2:10:2:3:C00000:0:0:0:\n");
}

TEST(BouquetsWriter, ReferenceOfAService) {
    // Trace: data_id "0001:00c00000:0002:0003:25:0" gives type 25, written as hex 19, followed by
    // fav_id "1:2:3:C00000" and four more fields; a data_id of too few fields ("1:2") gives no
    // reference at all.
    EXPECT_EQ(to_bouquet_id(dvb("0001:00c00000:0000:0003:1:0", "1:0:3:C00000")), "1:0:1:1:0:3:C00000:0:0:0:");
    EXPECT_EQ(to_bouquet_id(dvb("0001:00c00000:0002:0003:25:0", "1:2:3:C00000")),
              "1:0:19:1:2:3:C00000:0:0:0:");
    EXPECT_EQ(to_bouquet_id(dvb("1:2", "1:2:3:C00000")), std::nullopt);
}

// ---- reader -------------------------------------------------------------------------------------

void write_index(const std::string& folder, const std::vector<std::string>& tv_files,
                 const std::string& radio = "#NAME Radio\n") {
    // Both index files are written; the radio one holds, by default, only a name line.
    std::string index = "#NAME TV\n";
    for (const auto& file : tv_files) {
        index += index_line(file);
    }
    test::write_text(folder + "bouquets.tv", index);
    test::write_text(folder + "bouquets.radio", radio);
}

std::vector<std::string> names_of(const Bouquets& g) {
    std::vector<std::string> names;
    for (const auto& b : g.bouquets) {
        names.push_back(b.name);
    }
    return names;
}

// A KEY listed twice gives two bouquets and one log line; bouquets sharing a name are told apart
// by a running count.
TEST(BouquetsReader, DuplicateKeysAndNames) {
    const auto folder = test::temp_folder("in");
    test::write_text(folder + "userbouquet.a.tv", "#NAME Sport\n#SERVICE 1:0:1:1:2:3:C00000:0:0:0:\n");
    test::write_text(folder + "userbouquet.b.tv", "#NAME Sport\n");
    test::write_text(folder + "userbouquet.c.tv", "#NAME Sport\n");
    test::write_text(folder + "userbouquet.d.tv", "#NAME News\n");

    {
        // The same file twice: two bouquets, both with key d, and exactly one log line about it.
        write_index(folder, {"userbouquet.d.tv", "userbouquet.d.tv"});
        test::StderrCapture log;
        const auto groups = BouquetsReader(folder).get();
        ASSERT_EQ(groups[0].bouquets.size(), 2u);
        EXPECT_EQ(groups[0].bouquets[1].file, "d");
        EXPECT_EQ(test::count_of(log.text(), "The list of bouquets contains duplicate [d] names!"), 1u);
    }
    {
        // Three files all named Sport: the first keeps the name, the later ones get " 1" and " 2"
        // and a log line each.
        write_index(folder, {"userbouquet.a.tv", "userbouquet.b.tv", "userbouquet.c.tv"});
        test::StderrCapture log;
        const auto groups = BouquetsReader(folder).get();
        EXPECT_THAT(names_of(groups[0]), ElementsAre("Sport", "Sport 1", "Sport 2"));
        EXPECT_THAT(log.text(), HasSubstr("Bouquet file 'userbouquet.b.tv' has duplicate name: Sport"));
        EXPECT_THAT(log.text(), HasSubstr("Bouquet file 'userbouquet.c.tv' has duplicate name: Sport"));
    }
}

TEST(BouquetsReader, NameOnlyAndEmptyFiles) {
    const auto folder = test::temp_folder("in");
    test::write_text(folder + "userbouquet.x.tv", "#NAME X\n");
    test::write_text(folder + "userbouquet.e.tv", "");
    test::StderrCapture log;
    const BouquetsReader reader(folder);

    // get_bouquet reads folder + "userbouquet.<key>.<type>" and returns its name and entries; a
    // name-only file gives no entries and no error.
    const auto [name, services] = reader.get_bouquet(folder, "x", "tv");
    EXPECT_EQ(name, "X");
    EXPECT_TRUE(services.empty());

    const auto [empty_name, empty_services] = reader.get_bouquet(folder, "e", "tv");
    // An empty file gets the name "<key> [empty]" and a log line instead of failing.
    EXPECT_EQ(empty_name, "e [empty]");
    EXPECT_TRUE(empty_services.empty());
    EXPECT_THAT(log.text(), HasSubstr("Bouquet file 'userbouquet.e.tv' is empty or wrong!"));
}

// Each entry kind as read from its stored text.
TEST(BouquetsReader, ReadsEntryKinds) {
    struct Case {
        std::string text;  // after "#SERVICE "
        BqServiceType type;
        std::string data;
        std::optional<std::string> name;
    };
    // Traces. Lower-case hex reads as upper-case data. A name holding ":" stays whole. A missing
    // final ":" or a flags field of 320 still reads as DVB. 4097 and 5002 read as IPTV with the
    // whole text as data. "#DESCRIPTION:" still gives the name. A DVB reference with a URL in its
    // 11th field reads as IPTV named by that URL. A marker's name comes from its description and
    // is "" without one.
    const std::vector<Case> cases = {
        {"1:0:1:445d:453:1:c00000:0:0:0:", BqServiceType::DEFAULT, "445D:453:1:C00000", std::nullopt},
        {"1:0:1:445D:453:1:C00000:0:0:0::My name\n#DESCRIPTION My name", BqServiceType::DEFAULT,
         "445D:453:1:C00000", "My name"},
        {"1:0:1:445D:453:1:C00000:0:0:0::News: 24/7\n#DESCRIPTION News: 24/7", BqServiceType::DEFAULT,
         "445D:453:1:C00000", "News: 24/7"},
        {"1:0:19:445D:453:1:C00000:0:0:0", BqServiceType::DEFAULT, "445D:453:1:C00000", std::nullopt},
        {"1:320:0:5:6:7:C00000:0:0:0:", BqServiceType::DEFAULT, "5:6:7:C00000", std::nullopt},
        {"4097:0:1:0:0:0:0:0:0:0:http%3a//example.org/a:Stream A", BqServiceType::IPTV,
         "4097:0:1:0:0:0:0:0:0:0:http%3a//example.org/a:Stream A", "Stream A"},
        {"5002:0:1:0:0:0:0:0:0:0:http%3a//example.org/b:B\n#DESCRIPTION: Stream B", BqServiceType::IPTV,
         "5002:0:1:0:0:0:0:0:0:0:http%3a//example.org/b:B\n#DESCRIPTION: Stream B", "Stream B"},
        {"1:0:1:215:3157:1F41:0:0:0:0:http%3a//0.0.0.0%3a9999", BqServiceType::IPTV,
         "1:0:1:215:3157:1F41:0:0:0:0:http%3a//0.0.0.0%3a9999", "http%3a//0.0.0.0%3a9999"},
        {"1:64:5f:0:0:0:0:0:0:0:\n#DESCRIPTION ---- Sat ----", BqServiceType::MARKER,
         "1:64:5f:0:0:0:0:0:0:0:\n#DESCRIPTION ---- Sat ----", "---- Sat ----"},
        {"1:64:B:0:0:0:0:0:0:0::***Film***", BqServiceType::MARKER, "1:64:B:0:0:0:0:0:0:0::***Film***", ""},
        {"1:832:D:3:0:0:0:0:0:0:", BqServiceType::SPACE, "1:832:D:3:0:0:0:0:0:0:", ""},
    };
    const auto folder = test::temp_folder("in");
    const BouquetsReader reader(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The file is rewritten for each case with one entry, so num is 1 every time.
        test::write_text(folder + "userbouquet.k.tv", "#NAME K\n#SERVICE " + c.text + "\n");
        const auto [name, services] = reader.get_bouquet(folder, "k", "tv");
        ASSERT_EQ(services.size(), 1u);
        EXPECT_EQ(services[0].type, c.type);
        EXPECT_EQ(services[0].data(), c.data);
        EXPECT_EQ(services[0].name(), c.name);
        EXPECT_EQ(services[0].num, 1);
        // raw() is everything after "#SERVICE ", with the description line joined by "\n".
        EXPECT_EQ(services[0].raw(), c.text);
    }
}

// Malformed entries are logged and skipped; their numbers stay used.
TEST(BouquetsReader, SkipsMalformedEntries) {
    const auto folder = test::temp_folder("in");
    // Entry 1 has too few fields and entry 3 is a 1:134 line with no file name; only entry 2
    // survives.
    test::write_text(folder + "userbouquet.k.tv",
                     "#NAME K\n#SERVICE 1:0:1:2:3\n#SERVICE 1:0:1:1:2:3:C00000:0:0:0:\n"
                     "#SERVICE 1:134:1:0:0:0:0:0:0:0:no file here\n");
    test::StderrCapture log;
    const auto [name, services] = BouquetsReader(folder).get_bouquet(folder, "k", "tv");
    ASSERT_EQ(services.size(), 1u);
    // The skipped first entry still used number 1, so the good one keeps number 2.
    EXPECT_EQ(services[0].num, 2);
    EXPECT_THAT(log.text(), HasSubstr("The bouquet [K] service [1] has the wrong data format: [1:0:1:2:3]"));
}

// LF, CR LF, CR and a byte order mark read alike; a name written in another character set than
// UTF-8 keeps its letter.
TEST(BouquetsReader, AcceptsLineEndsAndOtherCharacterSets) {
    // The name holds a lone byte that is not valid UTF-8; it is expected back as é in UTF-8.
    const std::string lf =
        "#NAME Caf\xE9\n#SERVICE 1:0:1:1:2:3:C00000:0:0:0::Own\n#DESCRIPTION Own\n#SERVICE "
        "1:64:1:0:0:0:0:0:0:0::M\n";
    // Rewrites the LF text with another line end, replacing every "\n".
    const auto with_ends = [&](const std::string& end) {
        std::string out;
        for (char ch : lf) {
            out += ch == '\n' ? end : std::string(1, ch);
        }
        return out;
    };
    const auto folder = test::temp_folder("in");
    const BouquetsReader reader(folder);
    // Four spellings of the same file: LF, CR LF, CR alone, and LF after a UTF-8 byte order mark.
    for (const auto& text : {lf, with_ends("\r\n"), with_ends("\r"), "\xEF\xBB\xBF" + lf}) {
        test::write_text(folder + "userbouquet.k.tv", text);
        const auto [name, services] = reader.get_bouquet(folder, "k", "tv");
        EXPECT_EQ(name, "Café");
        ASSERT_EQ(services.size(), 2u);
        EXPECT_EQ(services[0].name(), "Own");
        // Whatever the file's line ends, raw() joins the description with a single "\n".
        EXPECT_EQ(services[0].raw(), "1:0:1:1:2:3:C00000:0:0:0::Own\n#DESCRIPTION Own");
        EXPECT_EQ(services[1].raw(), "1:64:1:0:0:0:0:0:0:0::M");
    }
}

TEST(BouquetsReader, MissingIndexFileIsAnError) {
    const auto folder = test::temp_folder("in");
    // The folder has no bouquets.tv, which is an error for get() rather than an empty result.
    EXPECT_THROW(BouquetsReader(folder).get(), FileError);
}

// Index lines: no "#NAME" line, old-style userbouquet lines, markers, lines the reader does not
// know, and a userbouquet file that is missing (kept, the rest still read).
TEST(BouquetsReader, ReadsIndexLines) {
    const auto folder = test::temp_folder("in");
    test::write_text(folder + "userbouquet.old.tv", "#NAME Old style\n");
    test::write_text(folder + "userbouquet.new.tv", "#NAME New style\n");
    const std::string missing = index_line("userbouquet.gone.tv");
    // No #NAME line. Lines in order: an old-style "#SERVICE:" userbouquet line, a line naming a
    // missing file, a marker, a DVB reference that does not belong in an index, "junk", and a
    // regular line.
    test::write_text(folder + "bouquets.tv", "#SERVICE: 1:7:1:0:0:0:0:0:0:0:userbouquet.old.tv\n" + missing +
                                                 "#SERVICE 1:64:1:0:0:0:0:0:0:0::Cap: tion\n"
                                                 "#SERVICE 1:0:1:1:2:3:C00000:0:0:0:\n"
                                                 "junk\n" +
                                                 index_line("userbouquet.new.tv"));
    test::write_text(folder + "bouquets.radio", "#NAME Radio\n");
    test::StderrCapture log;
    const auto groups = BouquetsReader(folder).get();

    // Without a #NAME line the group gets a default name and a log line.
    EXPECT_EQ(groups[0].name, "Bouquets (TV)");
    EXPECT_THAT(log.text(), HasSubstr("No bouquets name found in 'bouquets.tv'"));
    EXPECT_THAT(log.text(), HasSubstr("userbouquet.gone.tv"));
    EXPECT_THAT(log.text(), HasSubstr("Unsupported or invalid line format: [junk]."));
    EXPECT_THAT(log.text(),
                HasSubstr("Unsupported or invalid data format: [#SERVICE 1:0:1:1:2:3:C00000:0:0:0:]."));
    const auto& b = groups[0].bouquets;
    // Five bouquets from six lines: junk gives none, the other lines one each.
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0].name, "Old style");
    EXPECT_EQ(b[0].file, "old");
    // Kept lines are stored without their line end.
    EXPECT_EQ(b[1].kept_line, missing.substr(0, missing.size() - 1));
    EXPECT_EQ(b[1].file, "gone");
    // An index marker reads as a bouquet named "[MARKER!] " plus its caption, with type "marker".
    EXPECT_EQ(b[2].name, "[MARKER!] Cap: tion");
    EXPECT_EQ(b[2].type, "marker");
    EXPECT_EQ(b[3].kept_line, "#SERVICE 1:0:1:1:2:3:C00000:0:0:0:");
    EXPECT_EQ(b[4].name, "New style");

    // The save of the unchanged lists writes every line back as read, in its place (the old-style
    // line and the marker's number too), but the one it could not read.
    const auto out = resave(folder, "out");
    // Expected: every line but junk, in place; the old-style line, the marker's number 1 and the
    // DVB reference come back as read.
    EXPECT_EQ(read_file(out + "bouquets.tv"), "#SERVICE: 1:7:1:0:0:0:0:0:0:0:userbouquet.old.tv\n" + missing +
                                                  "#SERVICE 1:64:1:0:0:0:0:0:0:0::Cap: tion\n"
                                                  "#SERVICE 1:0:1:1:2:3:C00000:0:0:0:\n" +
                                                  index_line("userbouquet.new.tv"));
    // A kept line for a missing file writes no file.
    EXPECT_FALSE(std::filesystem::exists(out + "userbouquet.gone.tv"));
}

// Names from file contents that would leave the folder are refused and never opened or written.
TEST(BouquetsReader, RefusesUnsafeFileNames) {
    const auto root = test::temp_folder("root");
    const auto folder = test::temp_folder("root/in");
    // Real files outside the folder, so a read that escaped the folder would find them and show up
    // in the entries.
    for (const auto* name : {"x.tv", "evil.tv", "alt.tv", "sub.tv"}) {
        test::write_text(root + name, "#NAME Outside\n#SERVICE 1:0:1:9:9:9:C00000:0:0:0:\n");
    }
    // Main's alternatives entry and its sub-bouquet entry both name files above the folder; only
    // the DVB entry is safe.
    test::write_text(folder + "userbouquet.main.tv",
                     "#NAME Main\n"
                     "#SERVICE 1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"../alt.tv\" ORDER BY bouquet\n"
                     "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"../sub.tv\" ORDER BY bouquet\n"
                     "#SERVICE 1:0:1:1:2:3:C00000:0:0:0:\n");
    // Two of the three index names leave the folder, one of them behind a userbouquet. prefix.
    write_index(folder, {"../x.tv", "userbouquet.../../evil.tv", "userbouquet.main.tv"});
    test::StderrCapture log;
    const auto groups = BouquetsReader(folder).get();

    // Four refusals: the two index names, the alternatives file and the sub-bouquet file.
    EXPECT_EQ(test::count_of(log.text(), "Refused file name outside its folder"), 4u);
    ASSERT_EQ(groups[0].bouquets.size(), 1u);
    const auto& main = groups[0].bouquets[0];
    ASSERT_EQ(main.services.size(), 1u);
    // Only the plain DVB entry remains; neither refused entry is kept for the save.
    EXPECT_EQ(main.services[0].data(), "1:2:3:C00000");

    const auto out = resave(folder, "root/out");
    EXPECT_THAT(names_in(out), ElementsAre("bouquets.radio", "bouquets.tv", "userbouquet.main.tv"));
    // Root holds only the decoys and the two folders, so the save wrote nothing outside out.
    EXPECT_THAT(names_in(root), ElementsAre("alt.tv", "evil.tv", "in", "out", "sub.tv", "x.tv"));
    // A key passed straight to get_bouquet throws instead of being logged and skipped.
    EXPECT_THROW(BouquetsReader(folder).get_bouquet(folder, "../../x", "tv"), UnsafePathError);
}

// Sub-bouquet files, named from the index or from a bouquet, nested or naming themselves, are
// read for display and written back byte for byte beside the lines that name them.
TEST(BouquetsReader, KeepsSubBouquetsAsRead) {
    const auto folder = test::temp_folder("in");
    // outer has CRLF ends and names inner; loop names itself; main names loop. This covers
    // nesting, a self reference and one named from a bouquet.
    const std::string outer =
        "#NAME Outer\r\n#SERVICE 1:0:1:1:2:3:C00000:0:0:0:\r\n"
        "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userSubBouquet.inner.tv\" ORDER BY bouquet\r\n";
    const std::string inner = "#NAME Inner\r\n#SERVICE 1:0:1:4:5:6:C00000:0:0:0:\r\n";
    const std::string loop =
        "#NAME Loop\n#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userSubBouquet.loop.tv\" ORDER BY bouquet\n";
    test::write_text(folder + "userSubBouquet.outer.tv", outer);
    test::write_text(folder + "userSubBouquet.inner.tv", inner);
    test::write_text(folder + "userSubBouquet.loop.tv", loop);
    test::write_text(
        folder + "userbouquet.main.tv",
        "#NAME Main\n#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userSubBouquet.loop.tv\" ORDER BY "
        "bouquet\n");
    const std::string outer_line =
        "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userSubBouquet.outer.tv\" ORDER BY bouquet";
    test::write_text(folder + "bouquets.tv",
                     "#NAME TV\r\n" + outer_line + "\r\n" + index_line("userbouquet.main.tv"));
    test::write_text(folder + "bouquets.radio", "#NAME Radio\n");

    const auto groups = BouquetsReader(folder).get();
    // Two bouquets: the kept index line for outer, and main.
    ASSERT_EQ(groups[0].bouquets.size(), 2u);
    const auto& kept = groups[0].bouquets[0];
    EXPECT_EQ(kept.kept_line, outer_line);
    EXPECT_EQ(kept.name, "Outer");
    // The kept line holds the bytes of every file it reaches, outer before inner.
    EXPECT_EQ(kept.kept_files, (std::vector<KeptFile>{{"userSubBouquet.outer.tv", outer},
                                                      {"userSubBouquet.inner.tv", inner}}));
    // Outer reads for display as its DVB entry and a BOUQUET entry carrying inner as sub_bouquet.
    ASSERT_EQ(kept.services.size(), 2u);
    ASSERT_TRUE(kept.services[1].sub_bouquet);
    EXPECT_EQ(kept.services[1].type, BqServiceType::BOUQUET);
    EXPECT_EQ(kept.services[1].sub_bouquet->name, "Inner");
    EXPECT_EQ(kept.services[1].sub_bouquet->file, "inner");
    EXPECT_EQ(kept.services[1].sub_bouquet->services.size(), 1u);

    const auto& main = groups[0].bouquets[1];
    ASSERT_EQ(main.services.size(), 1u);
    // The self-naming loop file is kept once, not again for each time it names itself.
    EXPECT_EQ(main.services[0].kept_files, (std::vector<KeptFile>{{"userSubBouquet.loop.tv", loop}}));

    // Unchanged, the index keeps its bytes, CRLF line ends and all.
    const auto out = resave(folder, "out");
    // The CRLF index line ends survive a save of unchanged lists.
    EXPECT_EQ(read_file(out + "bouquets.tv"),
              "#NAME TV\r\n" + outer_line + "\r\n" + index_line("userbouquet.main.tv"));
    for (const auto* name :
         {"userSubBouquet.outer.tv", "userSubBouquet.inner.tv", "userSubBouquet.loop.tv"}) {
        EXPECT_EQ(read_file(out + name), read_file(folder + name)) << name;
    }
}

// ---- real settings ------------------------------------------------------------------------------

struct Counts {
    // Spaces count as markers here, to match the one markers figure SOURCE.txt gives.
    size_t entries = 0;
    size_t iptv = 0;
    size_t markers = 0;
    size_t alternatives = 0;
    size_t sub_bouquets = 0;
};

void count(const std::vector<BouquetService>& services, Counts& counts) {
    // Nested entries, in alternatives and in sub-bouquets, count into entries too, each once.
    for (const auto& entry : services) {
        ++counts.entries;
        switch (entry.type) {
            case BqServiceType::IPTV:
                ++counts.iptv;
                break;
            case BqServiceType::MARKER:
            case BqServiceType::SPACE:
                ++counts.markers;
                break;
            case BqServiceType::ALT:
                ++counts.alternatives;
                count(entry.alternatives, counts);
                break;
            case BqServiceType::BOUQUET:
                ++counts.sub_bouquets;
                // Dereferences sub_bouquet of every BOUQUET entry, so these counts need the reader
                // to have attached one.
                count(entry.sub_bouquet->services, counts);
                break;
            case BqServiceType::DEFAULT:
                break;
        }
    }
}

Counts count(const std::vector<Bouquets>& groups) {
    Counts counts;
    for (const auto& g : groups) {
        for (const auto& b : g.bouquets) {
            // A kept index line that brought files counts as one sub-bouquet file on top of those
            // reached through entries; the bool adds 0 or 1.
            counts.sub_bouquets += b.kept_line && !b.kept_files.empty();
            count(b.services, counts);
        }
    }
    return counts;
}

size_t source_count(const std::string& source, const std::string& pattern) {
    std::smatch match;
    // Returns the first capture group; a missing statement fails the test but returns 0 so the
    // other checks still run.
    if (!std::regex_search(source, match, std::regex(pattern))) {
        ADD_FAILURE() << "SOURCE.txt states no " << pattern;
        return 0;
    }
    return std::stoul(match[1]);
}

class RealBouquets : public testing::TestWithParam<const char*> {
protected:
    // Ends in "/" because every path below is formed by appending a file name.
    std::string folder() const { return std::string(BRENVIK_FIXTURES) + "/" + GetParam() + "/"; }
};

// The counts SOURCE.txt states were measured with grep on the files themselves.
TEST_P(RealBouquets, ReadAsTheirSourceCounts) {
    const auto groups = BouquetsReader(folder()).get();
    const std::string source = read_file(folder() + "SOURCE.txt");
    // Two groups, TV first and radio second, one per index file.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].bouquets.size(), source_count(source, R"(bouquets\.tv: (\d+) entries)"));
    EXPECT_EQ(groups[1].bouquets.size(), source_count(source, R"(bouquets\.radio: (\d+) entries)"));

    const Counts counts = count(groups);
    EXPECT_EQ(counts.entries, source_count(source, R"(entries \(#SERVICE\) in them: (\d+))"));
    // Stream-relay DVB references (a URL in the 11th field) read as streams too.
    EXPECT_EQ(counts.iptv, source_count(source, R"(IPTV \([^)]*\): (\d+))") +
                               source_count(source, R"(DVB refs with URL \(stream relay\): (\d+))"));
    EXPECT_EQ(counts.markers, source_count(source, R"(markers \([^)]*\): (\d+))"));
    EXPECT_EQ(counts.alternatives, source_count(source, R"(alternatives refs \(1:134\): (\d+))"));
    EXPECT_EQ(counts.sub_bouquets, source_count(source, R"(sub-bouquet files: (\d+))"));
}

// A save of what was read loses no entry and keeps sub-bouquet files as they were; saving the
// saved files again changes nothing.
TEST_P(RealBouquets, SaveIsLosslessAndAFixedPoint) {
    // Three saves in a chain; the fixed point is checked between the second and third, so the
    // first save is free to differ from the source in files other than the sub-bouquet files.
    const auto first = resave(folder(), "first");
    const auto second = resave(first, "second");
    const auto third = resave(second, "third");

    const auto read = count(BouquetsReader(folder()).get());
    const auto saved = count(BouquetsReader(first).get());
    EXPECT_EQ(saved.entries, read.entries);
    EXPECT_EQ(saved.iptv, read.iptv);
    EXPECT_EQ(saved.markers, read.markers);
    EXPECT_EQ(saved.sub_bouquets, read.sub_bouquets);

    for (const auto& [name, content] : files_in(folder())) {
        // Prefix test: rfind at position 0 matches only names that start with userSubBouquet.
        if (name.rfind("userSubBouquet.", 0) == 0) {
            EXPECT_EQ(read_file(first + name), content) << name;
            EXPECT_EQ(read_file(second + name), content) << name;
        }
    }
    EXPECT_EQ(files_in(third), files_in(second));
}

INSTANTIATE_TEST_SUITE_P(Enigma2Sets, RealBouquets,
                         testing::Values("e2-adil820-nilesat-motor", "e2-mtcnl-ziggo-cable",
                                         "e2-vhannibal-hotbird-dtt-lombardia", "e2v5-khaledali65-motor"),
                         [](const auto& info) {
                             // Parameter names must be letters, digits and underscores, so
                             // "e2-adil820-nilesat-motor" becomes "e2_adil820_nilesat_motor".
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

}  // namespace
}  // namespace brenvik::enigma
