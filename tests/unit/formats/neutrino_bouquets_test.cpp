/*
 * Tests the readers and writers for Neutrino bouquet files: the provider, user-bouquet and webtv
 * files of a settings folder, and the "::"-joined key that holds a web stream's fields.
 * get_bouquets reads a folder into three groups in a fixed order (providers, favourites, web
 * streams). bouquet_document and webtv_document render a group as XML text, and write_bouquet and
 * write_bouquets put that text on disk. The helpers below build Service records and scratch files.
 * Some tests run on a fixture set, checking counts and that a second save reproduces the first
 * byte for byte.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unordered_map>

#include "base/files.h"
#include "formats/errors.h"
#include "formats/facade.h"
#include "formats/neutrino/bouquets.h"
#include "formats/neutrino/save.h"
#include "formats/neutrino/services.h"
#include "model/code_tables.h"
#include "test_env.h"

namespace brenvik::neutrino {
namespace {

using testing::HasSubstr;

// Every writer output is expected to begin with HEAD and end with TAIL, so the tests wrap the
// expected body in both and compare the whole text exactly.
constexpr const char* HEAD = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr const char* TAIL = "<!-- File was created in Brenvik. Enjoy watching! -->\n";

// The path ends with a slash because file names are appended to it directly, the same way they are
// appended to temp_folder results.
std::string real_set() {
    return std::string(BRENVIK_FIXTURES) + "/neutrino-pathauf-astra192/";
}

// Writes the text into the "bouquets" scratch folder and returns the full path, ready for the
// single-file readers.
std::string write_file(const std::string& name, const std::string& content) {
    const std::string path = test::temp_folder("bouquets") + name;
    test::write_text(path, content);
    return path;
}

// The fav id holds t:on:i, so "3fb:1:283d" is written as t="3fb" on="1" i="283d". The writer takes
// s from a position pair in flags_cas: "position_::_192" gives s="192", and flags without a
// position give s="0".
Service service_on(const std::string& fav_id, const std::string& name, const std::string& freq,
                   const std::string& flags_cas) {
    Service service;
    service.set_fav_id(fav_id);
    service.set_service(name);
    service.set_flags_cas(flags_cas);
    service.on_transponder = TransponderFields{.transponder_type = "s", .freq = freq};
    return service;
}

// A web stream record: the IPTV service type plus a fav id that carries the whole webtv key, which
// the webtv writer splits back into attributes.
Service stream(std::string_view title, std::string_view key) {
    Service service;
    service.set_service(title);
    service.set_service_type("IPTV");
    service.set_fav_id(key);
    return service;
}

// The provider file below holds an escaped ampersand, an entry with only i, a name without
// brackets, a later bouquet that reuses on="4d", and a Bouquet without attributes.
TEST(NeutrinoBouquets, ReadsTheThreeGroupsOfAFolder) {
    const auto folder = test::temp_folder("folder");
    test::write_text(folder + BOUQUETS_FILE,
                     "<zapit api=\"4\">\n"
                     "\t<Bouquet name=\"[E019.2] Zweites &amp; Mehr\" bqID=\"3\" epg=\"1\">\n"
                     "\t\t<S i=\"2b66\" t=\"3f3\" on=\"4d\" s=\"192\" frq=\"11362\" n=\"ZDF HD\"/>\n"
                     "\t\t<S i=\"1\"/>\n"
                     "\t</Bouquet>\n"
                     "\t<Bouquet name=\"No bracket\"><S t=\"1\" on=\"4e\" i=\"1\"/></Bouquet>\n"
                     "\t<Bouquet name=\"[E] Later name\"><S t=\"1\" on=\"4d\" i=\"1\"/></Bouquet>\n"
                     "\t<Bouquet/>\n"
                     "</zapit>\n");
    // The user file sets hidden and locked to "1" on one bouquet and to "0" on the other, so both
    // values of each flag are read.
    test::write_text(
        folder + UBOUQUETS_FILE,
        "<zapit><Bouquet name=\"Fav\" hidden=\"1\" locked=\"1\"><S i=\"1\" t=\"2\" on=\"3\"/></Bouquet>"
        "<Bouquet name=\"Open\" hidden=\"0\" locked=\"0\"/></zapit>");
    const auto groups = get_bouquets(folder);

    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "Providers");
    EXPECT_EQ(groups[0].type, "bouquet");
    EXPECT_EQ(groups[1].name, "FAV");
    EXPECT_EQ(groups[1].type, "tv");
    EXPECT_EQ(groups[2].name, "WEBTV");
    EXPECT_EQ(groups[2].type, "webtv");
    // With no webtv file in the folder, the WEBTV group is still returned in third place, only
    // empty.
    EXPECT_TRUE(groups[2].bouquets.empty()) << "no webtv.xml";

    const auto& providers = groups[0].bouquets;
    ASSERT_EQ(providers.size(), 3u) << "a Bouquet without attributes is skipped";
    EXPECT_EQ(providers[0].name, "[E019.2] Zweites & Mehr");
    EXPECT_EQ(providers[0].type, "bouquet");
    // file keeps every attribute in read order, each as name_::_value and joined by _:::_, with
    // entities already decoded.
    EXPECT_EQ(providers[0].file, "name_::_[E019.2] Zweites & Mehr_:::_bqID_::_3_:::_epg_::_1");
    ASSERT_EQ(providers[0].services.size(), 2u);
    EXPECT_EQ(providers[0].services[0].name(), std::nullopt);
    EXPECT_EQ(providers[0].services[0].type, BqServiceType::DEFAULT);
    // data is t:on:i, taken from the t, on and i attributes whatever order they appear in.
    EXPECT_EQ(providers[0].services[0].data(), "3f3:4d:2b66");
    EXPECT_EQ(providers[0].services[0].num, 0);
    // The entry with only i="1" gets "0" for the missing t and on, giving "0:0:1".
    EXPECT_EQ(providers[0].services[1].data(), "0:0:1");

    // Provider names: the text after the first "]", or empty; an earlier name is kept.
    EXPECT_EQ(provider_name(0x4d), " Zweites & Mehr");
    // The "No bracket" bouquet registers on 0x4e with an empty provider name, since there is no
    // "]" in its name.
    EXPECT_EQ(provider_name(0x4e), "");

    const auto& favourites = groups[1].bouquets;
    ASSERT_EQ(favourites.size(), 2u);
    EXPECT_TRUE(favourites[0].hidden);
    EXPECT_TRUE(favourites[0].locked);
    EXPECT_EQ(favourites[0].type, "tv");
    EXPECT_FALSE(favourites[1].hidden);
    EXPECT_FALSE(favourites[1].locked);
}

// A bare "&" makes the text malformed XML; the reader reports this on stderr, repairs it and then
// reads the file as usual.
TEST(NeutrinoBouquets, BareAmpersandInANameIsReadAfterTheRepair) {
    const auto file = write_file(
        "ubouquets.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zapit api=\"4\">\n"
        "\t<Bouquet name=\"Tom & Jerry\"><S i=\"1\" t=\"2\" on=\"3\" n=\"Tom & Jerry\"/></Bouquet>\n"
        "</zapit>\n");
    testing::internal::CaptureStderr();
    const auto group = read_bouquet_file(file, "FAV", "tv");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("is not formatted correctly"));
    ASSERT_EQ(group.bouquets.size(), 1u);
    EXPECT_EQ(group.bouquets[0].name, "Tom & Jerry");
    // raw() uses the same _::_ and _:::_ layout as a bouquet's file field and keeps the literal
    // "&".
    EXPECT_EQ(group.bouquets[0].services[0].raw(), "i_::_1_:::_t_::_2_:::_on_::_3_:::_n_::_Tom & Jerry");
}

// Real ubouquets.xml files may start with a comment before the declaration.
TEST(NeutrinoBouquets, CommentBeforeTheDeclarationIsRead) {
    const auto file =
        write_file("ubouquets.xml",
                   "<!-- Neutrino user bouquets -->\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<zapit api=\"4\"><Bouquet name=\"A\"><S i=\"1\" t=\"2\" on=\"3\"/></Bouquet></zapit>\n");
    const auto group = read_bouquet_file(file, "FAV", "tv");
    ASSERT_EQ(group.bouquets.size(), 1u);
    EXPECT_EQ(group.bouquets[0].services.size(), 1u);
}

// These counts are fixed by the fixture set, so they change only if that set changes.
TEST(NeutrinoBouquets, RealSetCounts) {
    const auto groups = get_bouquets(real_set());
    size_t provider_entries = 0;
    for (const auto& bouquet : groups[0].bouquets) {
        provider_entries += bouquet.services.size();
        // No provider bouquet in the set carries a hidden or locked mark.
        EXPECT_FALSE(bouquet.hidden || bouquet.locked);
    }
    size_t favourite_entries = 0;
    for (const auto& bouquet : groups[1].bouquets) {
        favourite_entries += bouquet.services.size();
    }
    EXPECT_EQ(groups[0].bouquets.size(), 54u);
    EXPECT_EQ(provider_entries, 1294u);
    EXPECT_EQ(groups[1].bouquets.size(), 14u);
    EXPECT_EQ(favourite_entries, 322u);
    EXPECT_TRUE(groups[2].bouquets.empty());
}

// The bouquet writer starts from the attributes read, sets the name in place, writes the marks
// only when set, and writes each entry from its service record.
TEST(NeutrinoBouquetWriter, WritesBouquetFilesExactly) {
    Bouquets group{"FAV", "tv", {}};
    Bouquet read;
    read.name = "Kids' & \"Family\"";
    // The stored attributes decide the order: bqID comes before name, and the old name is replaced
    // in place. The stored hidden="0" and locked="0" are dropped because both marks are false
    // here.
    read.file = "bqID_::_7_:::_name_::_Old_:::_hidden_::_0_:::_locked_::_0_:::_epg_::_1";
    read.entries = {service_on("3fb:1:283d", "Das Erste HD", "11494", "name_::_Astra_:::_position_::_192"),
                    service_on("a:2:b", "Cable <1>", "346000", "name_::_Kabel")};
    Bouquet marked;
    marked.name = "Marked";
    marked.hidden = true;
    marked.locked = true;
    group.bouquets = {read, marked};

    // The expected text shows ', &, " and < > escaped as entities, a four-space indent, and
    // entries written in i, n, t, on, frq, s order. The marked bouquet has no entries and no
    // stored attributes, so it is written self-closed with name, hidden and locked.
    EXPECT_EQ(bouquet_document(group).to_string(),
              std::string(HEAD) +
                  "<zapit api=\"4\">\n"
                  "    <Bouquet bqID=\"7\" name=\"Kids&apos; &amp; &quot;Family&quot;\" epg=\"1\">\n"
                  "        <S i=\"283d\" n=\"Das Erste HD\" t=\"3fb\" on=\"1\" frq=\"11494\" s=\"192\"/>\n"
                  "        <S i=\"b\" n=\"Cable &lt;1&gt;\" t=\"a\" on=\"2\" frq=\"346000\" s=\"0\"/>\n"
                  "    </Bouquet>\n"
                  "    <Bouquet name=\"Marked\" hidden=\"1\" locked=\"1\"/>\n"
                  "</zapit>\n" +
                  TAIL);
}

// Even with no bouquets, the file gets HEAD, a self-closed root with api="4", and TAIL.
TEST(NeutrinoBouquetWriter, EmptyGroupWritesAClosedRoot) {
    const auto file = test::temp_folder("empty") + BOUQUETS_FILE;
    write_bouquet(file, Bouquets{"Providers", "bouquet", {}});
    EXPECT_EQ(read_file(file), std::string(HEAD) + "<zapit api=\"4\"/>\n" + TAIL);
}

// An entry whose service is missing from services.xml is written back exactly as read.
TEST(NeutrinoBouquetWriter, SaveKeepsEntriesWithoutAService) {
    const auto file = write_file("ubouquets.xml",
                                 "<zapit><Bouquet name=\"A\">"
                                 "<S i=\"1\" t=\"2\" on=\"3\" s=\"192\" frq=\"11000\" n=\"Known\"/>"
                                 "<S i=\"9\" t=\"8\" on=\"7\" s=\"130\" frq=\"12000\" n=\"Gone\" x=\"y\"/>"
                                 "</Bouquet></zapit>");
    const auto read = read_bouquet_file(file, "FAV", "tv");
    // The map key "2:3:1" is the t:on:i of the first entry. That entry takes the new name and
    // frequency and is rewritten in writer order, while the unmatched "Gone" entry keeps its own
    // order and its unknown x attribute.
    const std::unordered_map<std::string, Service> services = {
        {"2:3:1", service_on("2:3:1", "Known now", "11001", "position_::_192")}};
    const auto groups = groups_for_save({read}, services);
    EXPECT_EQ(bouquet_document(groups[0]).to_string(),
              std::string(HEAD) +
                  "<zapit api=\"4\">\n"
                  "    <Bouquet name=\"A\">\n"
                  "        <S i=\"1\" n=\"Known now\" t=\"2\" on=\"3\" frq=\"11001\" s=\"192\"/>\n"
                  "        <S i=\"9\" t=\"8\" on=\"7\" s=\"130\" frq=\"12000\" n=\"Gone\" x=\"y\"/>\n"
                  "    </Bouquet>\n"
                  "</zapit>\n" +
                  TAIL);
}

// The second webtv element has no attributes and is skipped, so three elements give two entries.
TEST(NeutrinoWebTv, ReadsEntriesIntoTheDefaultBouquet) {
    const auto file =
        write_file("webtv.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<webtvs>\n"
                   "\t<webtv title=\"One\" url=\"http://a/1\" description=\"Desc\" urlkey=\"k\" "
                   "account=\"acc\" usrname=\"u\" psw=\"p\" type=\"2\" iconsrc=\"i\" iconsrc_b=\"ib\" "
                   "group=\"News\"/>\n"
                   "\t<webtv/>\n"
                   "\t<webtv url=\"http://a/2\"/>\n"
                   "</webtvs>\n");
    const auto group = read_webtv_file(file);
    EXPECT_EQ(group.name, "WEBTV");
    EXPECT_EQ(group.type, "webtv");
    ASSERT_EQ(group.bouquets.size(), 1u);
    const auto& bouquet = group.bouquets[0];
    // Every webtv element lands in one bouquet named "default", which has no stored file
    // attributes.
    EXPECT_EQ(bouquet.name, "default");
    EXPECT_EQ(bouquet.type, "webtv");
    EXPECT_FALSE(bouquet.file);
    ASSERT_EQ(bouquet.services.size(), 2u);
    EXPECT_EQ(bouquet.services[0].name(), "One");
    EXPECT_EQ(bouquet.services[0].type, BqServiceType::IPTV);
    // data joins ten fields with "::": url, description, urlkey, account, usrname, psw, type,
    // iconsrc, iconsrc_b and group.
    EXPECT_EQ(bouquet.services[0].data(), "http://a/1::Desc::k::acc::u::p::2::i::ib::News");
    EXPECT_EQ(bouquet.services[1].name(), "");
    // A missing title reads as an empty name and a missing description as empty text, while the
    // other missing fields read as "None".
    EXPECT_EQ(bouquet.services[1].data(), "http://a/2::::None::None::None::None::None::None::None::None");
}

// A missing description comes back empty, a missing group stays missing; the attribute order is
// the receiver's.
TEST(NeutrinoWebTv, WritesWebTvFilesExactly) {
    Bouquet bouquet;
    bouquet.name = "default";
    bouquet.entries = {stream("Das Erste", "http://a/1?x=1&y=2::Desc::k::acc::u::p::2::i::ib::News"),
                       stream("Kids' TV", "http://a/2::::None::None::None::None::None::None::None::None")};
    EXPECT_EQ(
        webtv_document(Bouquets{"WEBTV", "webtv", {bouquet}}).to_string(),
        std::string(HEAD) +
            "<webtvs>\n"
            "    <webtv title=\"Das Erste\" url=\"http://a/1?x=1&amp;y=2\" description=\"Desc\" urlkey=\"k\" "
            "account=\"acc\" usrname=\"u\" psw=\"p\" type=\"2\" iconsrc=\"i\" iconsrc_b=\"ib\" "
            "group=\"News\"/>\n"
            "    <webtv title=\"Kids&apos; TV\" url=\"http://a/2\" description=\"\"/>\n"
            "</webtvs>\n" +
            TAIL);
}

// Texts that hold the key's separator, end with a colon or are "None" themselves survive a
// read and a write unchanged.
TEST(NeutrinoWebTv, AwkwardTextsSurviveAWriteUnchanged) {
    // Each value here would break a plain split on "::" or a plain "None" check: embedded "::", an
    // IPv6 url, trailing colons, and the literal text "None".
    const std::string file_text =
        std::string(HEAD) +
        "<webtvs>\n"
        "    <webtv title=\"a::b\" url=\"http://[::1]:8001/live\" description=\"Note:\" "
        "urlkey=\"::\" account=\"None\" usrname=\":\" psw=\"None:\" "
        "group=\":a:::b:\"/>\n"
        "</webtvs>\n" +
        TAIL;
    const auto file = write_file("webtv.xml", file_text);
    const auto read = read_webtv_file(file);
    // Writing uses entries, not the services read, so each read entry is turned back into a stream
    // record with the same key.
    Bouquets group = read;
    for (auto& bouquet : group.bouquets) {
        for (const auto& entry : bouquet.services) {
            bouquet.entries.push_back(stream(std::string(*entry.name()), entry.data()));
        }
    }
    EXPECT_EQ(webtv_document(group).to_string(), file_text);
    // Splitting the key gives back the whole url, colons included.
    EXPECT_EQ(split_webtv_key(read.bouquets[0].services[0].data())[0], "http://[::1]:8001/live");
}

TEST(NeutrinoWebTv, KeyStoresEachTextSoThatItSplitsBack) {
    const std::vector<std::string> texts = {
        "",    "plain", "a::b",  "a:",   ":",      "::",         ":::",
        "a:b", "None",  "None:", "\x1F", ":\x1F:", "x\x1F\x1F:", "http://h/p?a=1"};
    for (const auto& text : texts) {
        WebTvTexts fields;
        // Each text fills all ten fields, and the fourth is then set to absent, so the round trip
        // must keep an absent field apart from the text "None".
        fields.fill(text);
        fields[3] = std::nullopt;
        const auto key = make_webtv_key(fields);
        EXPECT_EQ(split_webtv_key(key), fields) << text;
    }
    // Ordinary texts are stored as they are.
    WebTvTexts plain = {"http://h/p", "",           "0", std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, "",  "",           "1"};
    // Absent fields turn into "None" and empty texts stay empty, so the plain key needs no extra
    // marks.
    EXPECT_EQ(make_webtv_key(plain), "http://h/p::::0::None::None::None::None::::::1");
}

TEST(NeutrinoBouquetWriter, WritesEachGroupToItsFileAndReadsItBack) {
    const auto folder = test::temp_folder("groups");
    Bouquet provider;
    provider.name = "[E019.2] Provider";
    provider.entries = {service_on("3fb:1:283d", "Das Erste HD", "11494", "position_::_192")};
    Bouquet favourite;
    favourite.name = "Fav";
    favourite.hidden = true;
    Bouquet web;
    web.name = "default";
    web.entries = {stream("S", "http://s::::None::None::None::None::None::None::None::None")};
    // The favourite bouquet has no entries, yet its hidden mark has to survive the write and read.
    write_bouquets(folder, {Bouquets{"Providers", "bouquet", {provider}}, Bouquets{"FAV", "tv", {favourite}},
                            Bouquets{"WEBTV", "webtv", {web}}});

    const auto groups = get_bouquets(folder);
    ASSERT_EQ(groups.size(), 3u);
    ASSERT_EQ(groups[0].bouquets.size(), 1u);
    EXPECT_EQ(groups[0].bouquets[0].services[0].data(), "3fb:1:283d");
    ASSERT_EQ(groups[1].bouquets.size(), 1u);
    EXPECT_TRUE(groups[1].bouquets[0].hidden);
    ASSERT_EQ(groups[2].bouquets.size(), 1u);
    // After the round trip, the web entry's data equals the key it was written from.
    EXPECT_EQ(groups[2].bouquets[0].services[0].data(), web.entries[0].fav_id());
}

TEST(NeutrinoBouquetWriter, FacadeExportsOneBouquetToTheNamedFile) {
    const auto file = test::temp_folder("export") + "Fav";
    Bouquet bouquet;
    bouquet.name = "Fav";
    bouquet.type = "tv";
    bouquet.entries = {service_on("1:2:3", "N", "10000", "")};
    // The facade writes one bouquet as a complete document at the given path. The empty flags_cas
    // gives s="0".
    format_for(SettingsType::NEUTRINO_MP).write_bouquet(file, bouquet);
    EXPECT_EQ(read_file(file), std::string(HEAD) +
                                   "<zapit api=\"4\">\n"
                                   "    <Bouquet name=\"Fav\">\n"
                                   "        <S i=\"3\" n=\"N\" t=\"1\" on=\"2\" frq=\"10000\" s=\"0\"/>\n"
                                   "    </Bouquet>\n"
                                   "</zapit>\n" +
                                   TAIL);
}

// Loading and saving the real set as the editor does is a fixed point after the first save.
TEST(NeutrinoBouquets, RealSetSaveIsAFixedPoint) {
    // Works as the editor does: services are indexed by fav id (emplace keeps the first record for
    // a repeated id), the services file is written, and the bouquets are written through
    // groups_for_save.
    const auto save = [](const std::string& from, const std::string& to) {
        const auto groups = get_bouquets(from);
        const auto services = get_services(from);
        std::unordered_map<std::string, Service> by_fav_id;
        for (const auto& service : services) {
            by_fav_id.emplace(service.fav_id(), service);
        }
        write_services(to, services);
        auto for_save = groups_for_save(groups, by_fav_id);
        for_save.pop_back();  // the set has no webtv.xml
        write_bouquets(to, for_save);
    };
    const auto once = test::temp_folder("once");
    const auto twice = test::temp_folder("twice");
    save(real_set(), once);
    // Comparing the first save with the second, rather than with the fixture files, allows the
    // first save to normalise the text and still requires it to be stable afterwards.
    save(once, twice);
    for (const char* file : {BOUQUETS_FILE, UBOUQUETS_FILE}) {
        EXPECT_TRUE(read_file(once + file) == read_file(twice + file)) << file;
    }
    size_t entries = 0;
    // Index 1 is the favourites group, and 322 is the fixture's count, so no entry is lost across
    // the save.
    for (const auto& bouquet : get_bouquets(once)[1].bouquets) {
        entries += bouquet.services.size();
    }
    EXPECT_EQ(entries, 322u) << "the 5 entries without a service are kept";
}

}  // namespace
}  // namespace brenvik::neutrino
