#include "formats/iptv.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "test_env.h"

namespace brenvik {
namespace {

constexpr auto E2 = SettingsType::ENIGMA_2;
constexpr auto NEUTRINO = SettingsType::NEUTRINO_MP;

// The playlist of two News entries: the first with a logo, the second with another attribute.
constexpr const char* NEWS_PLAYLIST =
    "#EXTM3U\n"
    "#EXTINF:-1 tvg-logo=\"L\" group-title=\"News\",First\n"
    "http://u1.example:8080/live\n"
    "#EXTINF:-1 tvg-id=\"x\" group-title=\"News\",Second\n"
    "http://u2.example/b.m3u8\n";

std::vector<M3uEntry> parse(const std::string& text, SettingsType type = E2, bool detect = true) {
    testing::internal::CaptureStderr();
    auto entries = parse_m3u_data(text, "test.m3u", type, detect);
    testing::internal::GetCapturedStderr();
    return entries;
}

std::vector<std::string> names(const std::vector<M3uEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        out.push_back(std::string(e.service.service_type()) + ":" + std::string(e.service.service()));
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "the last line ends with LF";
    return lines;
}

// The bouquet as the main window hands it over: IPTV and MARKER entries with their stored texts.
Bouquet bouquet_of(const std::vector<M3uEntry>& entries, std::string name = "News") {
    Bouquet bouquet;
    bouquet.name = std::move(name);
    int num = 0;
    for (const auto& e : entries) {
        BouquetService entry;
        entry.set_name(e.service.service());
        entry.type = e.service.service_type() == "MARKER" ? BqServiceType::MARKER : BqServiceType::IPTV;
        entry.set_data(e.service.fav_id());
        entry.num = ++num;
        bouquet.services.push_back(entry);
    }
    return bouquet;
}

// ---- Stored texts -------------------------------------------------------------------------------

TEST(IptvFavId, Forms) {
    struct Case {
        std::string got;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {get_fav_id("http://a.b:80/x y", "Name", E2),
         " 4097:0:1:0:0:0:0:0:0:0:http%3A//a.b%3A80/x%20y:Name\n#DESCRIPTION: Name\n"},
        {get_fav_id("rtmp://h/a", "N", E2, {26, 0x1F4, 1, 0xE000000}, "5001", 25),
         " 5001:0:25:1A:1F4:1:E000000:0:0:0:rtmp%3A//h/a:N\n#DESCRIPTION: N\n"},
        {get_fav_id("http://a.b/x", "ignored", NEUTRINO, {5, 6, 7, 8}),
         "http://a.b/x::::0::None::None::None::None::::::1"},
        {marker_fav_id(3, "Sport"), " 1:64:3:0:0:0:0:0:0:0::Sport\n#DESCRIPTION Sport\n"},
        {neutrino_fav_id({"u", "d", std::nullopt, "a", "b", "c", "d", "e", "f", "g"}),
         "u::d::None::a::b::c::d::e::f::g"},
        {percent_encode("Az09_.-~/:?&=%\xC3\xBC "), "Az09_.-~/%3A%3F%26%3D%25%C3%BC%20"},
        {percent_decode("%3a%3A%C3%BC%2x%%41"),
         "::\xC3\xBC"
         "%2x%A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(IptvFavId, StreamTypesBothWays) {
    for (const auto type : {StreamType::DVB_TS, StreamType::NONE_TS, StreamType::NONE_REC_1,
                            StreamType::NONE_REC_2, StreamType::E_SERVICE_URI, StreamType::E_SERVICE_HLS}) {
        EXPECT_EQ(stream_type_from_text(to_text(type)), type);
    }
    EXPECT_EQ(to_text(DEFAULT_STREAM_TYPE), "4097");
    EXPECT_EQ(to_text(StreamType::E_SERVICE_HLS), "8739");
    EXPECT_FALSE(stream_type_from_text("4096"));
}

// The address inside a stored text, decoded for Enigma2: the encoded field of a reference even
// when the name holds ":"; a raw address up to the last ":" unless that is the port's; for
// Neutrino the first value of the key. Any scheme, not only http.
TEST(IptvFavId, FindsTheAddress) {
    struct Case {
        std::string fav_id;
        SettingsType type;
        std::optional<std::string> url;
    };
    const std::vector<Case> cases = {
        {" 4097:0:1:1:0:0:0:0:0:0:http%3A//a.b%3A80/x:Name\n#DESCRIPTION: Name\n", E2, "http://a.b:80/x"},
        {"4097:0:1:1:0:0:0:0:0:0:http%3a//a.b/x:News: live", E2, "http://a.b/x"},
        {"1:0:1:0:0:0:0:0:0:0:http%3a//example.org/live%20tv.m3u8:Live TV", E2,
         "http://example.org/live tv.m3u8"},
        {"1:0:1:215:3157:1F41:0:0:0:0:http%3a//0.0.0.0%3a9999", E2, "http://0.0.0.0:9999"},
        {"4097:0:1:1:0:0:0:0:0:0:http://a.b:8080/x:Name", E2, "http://a.b:8080/x"},
        {"4097:0:1:0:0:0:0:0:0:0:http://example.org:8080/live:Live", E2, "http://example.org:8080/live"},
        {"4097:0:1:0:0:0:0:0:0:0:http://example.org:8080/live", E2, "http://example.org:8080/live"},
        {"4097:0:1:0:0:0:0:0:0:0:http://example.org:8080", E2, "http://example.org:8080"},
        {"4097:0:1:0:0:0:0:0:0:0:rtsp://example.org/cam:Cam", E2, "rtsp://example.org/cam"},
        {"1:0:1:6D66:437:1:C00000:0:0:0:", E2, std::nullopt},
        {"4097:0:1:1:0:0:0:0:0:0:", E2, std::nullopt},
        {" 1:64:1:0:0:0:0:0:0:0::News\n#DESCRIPTION News\n", E2, std::nullopt},
        {"4097:0:1:1:0:0:0:0:0:0:not an address:Name", E2, std::nullopt},
        {"http://a.b/x::::0::None::None::None::None::::::1", NEUTRINO, "http://a.b/x"},
        {"http://a.b/x::A :: description::0::None::None::None::None::::::1", NEUTRINO, "http://a.b/x"},
        {"http://[::1]:8080/x::::0::None::None::None::None::::::1", NEUTRINO, "http://[::1]:8080/x"},
        {"http://a.b/x::::0::None", NEUTRINO, "http://a.b/x"},
        {"http://a/b%20c::::0::None", NEUTRINO, "http://a/b%20c"},
        {"udp://a.b/x::::0::None::None::None::None::::::1", NEUTRINO, "udp://a.b/x"},
        {"2c7d00010085::Name", NEUTRINO, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_iptv_url(c.fav_id, c.type), c.url) << c.fav_id;
    }
}

// Every stream scheme, written as Enigma2 writes it and as it is, is found and decoded whole.
TEST(IptvFavId, FindsTheAddressOfEachScheme) {
    const std::vector<std::string> addresses = {
        "http://example.org:8080/live/1.ts",
        "https://cdn.example.org/a b/index.m3u8?token=x&y=1",
        "rtp://239.0.0.1:5000",
        "rtsp://user:secret@192.0.2.4:554/stream1",
        "udp://@239.1.1.1:1234",
        "mms://media.example.org/radio",
        "rtmp://live.example.org/app/key",
    };
    for (const auto& address : addresses) {
        EXPECT_EQ(find_iptv_url(get_fav_id(address, "Name: one", E2), E2), address) << "written by us";
        EXPECT_EQ(find_iptv_url(get_fav_id(address, "Name", NEUTRINO), NEUTRINO), address) << "Neutrino";
        EXPECT_EQ(find_iptv_url("4097:0:1:0:0:0:0:0:0:0:" + address + ":Name", E2), address) << "as it is";
    }
}

// ---- Reading playlists ---------------------------------------------------------------------------

TEST(M3uReader, GroupsBecomeMarkersAndStreamsAreNumbered) {
    const auto entries = parse(NEWS_PLAYLIST);
    ASSERT_EQ(entries.size(), 3u);
    const Service& marker = entries[0].service;
    EXPECT_EQ(marker.service(), "News");
    EXPECT_EQ(marker.service_type(), "MARKER");
    EXPECT_EQ(marker.fav_id(), " 1:64:1:0:0:0:0:0:0:0::News\n#DESCRIPTION News\n");
    EXPECT_FALSE(marker.coded);
    EXPECT_FALSE(entries[0].logo);

    const Service& first = entries[1].service;
    EXPECT_EQ(first.service(), "First");
    EXPECT_EQ(first.service_type(), "IPTV");
    EXPECT_TRUE(first.coded);
    EXPECT_EQ(first.picon_id(), "1_0_1_0_0_0_0_0_0_0.png");
    EXPECT_EQ(first.data_id(), "http://u1.example:8080/live");
    EXPECT_EQ(first.fav_id(),
              " 4097:0:1:1:0:0:0:0:0:0:http%3A//u1.example%3A8080/live:First\n#DESCRIPTION: First\n");
    EXPECT_EQ(entries[1].logo, "L");

    EXPECT_EQ(entries[2].service.fav_id(),
              " 4097:0:1:2:0:0:0:0:0:0:http%3A//u2.example/b.m3u8:Second\n#DESCRIPTION: Second\n");
    EXPECT_FALSE(entries[2].logo) << "an attribute line without tvg-logo clears the logo";
}

TEST(M3uReader, NumbersAndNeutrinoKeys) {
    testing::internal::CaptureStderr();
    const auto numbered = parse_m3u_data(NEWS_PLAYLIST, "p", E2, true, {100, 2, 3, 4});
    const auto neutrino = parse_m3u_data(NEWS_PLAYLIST, "p", NEUTRINO);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(numbered.size(), 3u);
    EXPECT_EQ(numbered[2].service.fav_id(),
              " 4097:0:1:2:2:3:4:0:0:0:http%3A//u2.example/b.m3u8:Second\n#DESCRIPTION: Second\n")
        << "the service id counts the streams; the other numbers are used as given";
    ASSERT_EQ(neutrino.size(), 3u);
    EXPECT_EQ(neutrino[1].service.fav_id(),
              "http://u1.example:8080/live::::0::None::None::None::None::::::1");
}

// How each kind of line changes the state that the following lines use.
TEST(M3uReader, LineKinds) {
    struct Case {
        std::string label;
        std::string playlist;
        SettingsType type;
        std::vector<std::string> entries;
        std::vector<std::optional<std::string>> logos;  // of the IPTV entries, in order
    };
    const std::vector<Case> cases = {
        {"no attributes: the name only, the logo stays",
         "#EXTINF:-1 tvg-logo=\"L\",One\nu1\n#EXTINF:-1,Third one\nu3\n",
         E2,
         {"IPTV:One", "IPTV:Third one"},
         {"L", "L"}},
        {"#EXTGRP names a group",
         "#EXTGRP:SPORT\n#EXTINF:-1,A\nu\n#EXTGRP: SPORT \n#EXTINF:-1,B\nu\n",
         E2,
         {"MARKER:SPORT", "IPTV:A", "IPTV:B"},
         {std::nullopt, std::nullopt}},
        {"#EXTGRP is an Enigma2 line",
         "#EXTGRP:SPORT\n#EXTINF:-1,A\nu\n",
         NEUTRINO,
         {"IPTV:A"},
         {std::nullopt}},
        {"attributes without group-title add no marker",
         "#EXTINF:-1 tvg-id=\"a\",A\nu\n",
         E2,
         {"IPTV:A"},
         {std::nullopt}},
        {"a name serves every address until the next #EXTINF",
         "#EXTINF:-1,A\nu1\nu2\n",
         E2,
         {"IPTV:A", "IPTV:A"},
         {std::nullopt, std::nullopt}},
        {"commas in a title and in a quoted value",
         "#EXTINF:-1 tvg-logo=\"http://l/a,b.png\" group-title=\"News, World\",Rai 1, HD\nu\n",
         E2,
         {"MARKER:News, World", "IPTV:Rai 1, HD"},
         {"http://l/a,b.png"}},
        {"keys are matched without case",
         "#EXTINF:-1 TVG-LOGO=\"L\" Group-Title=\"G\",A\nu\n",
         E2,
         {"MARKER:G", "IPTV:A"},
         {"L"}},
        {"CR LF and a byte-order mark",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1 group-title=\"G\",A\r\nu\r\n",
         E2,
         {"MARKER:G", "IPTV:A"},
         {std::nullopt}},
        {"other # lines are ignored",
         "#EXTM3U x-tvg-url=\"e\"\n#EXTVLCOPT:http-user-agent=x\n#EXTINF:-1,A\nu\n",
         E2,
         {"IPTV:A"},
         {std::nullopt}},
        {"a group seen before adds no second marker",
         "#EXTINF:-1 group-title=\"G\",A\nu\n#EXTINF:-1 group-title=\"H\",B\nu\n#EXTINF:-1 "
         "group-title=\"G\",C\nu\n",
         E2,
         {"MARKER:G", "IPTV:A", "MARKER:H", "IPTV:B", "IPTV:C"},
         {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto entries = parse(c.playlist, c.type);
        EXPECT_EQ(names(entries), c.entries) << c.label;
        std::vector<std::optional<std::string>> logos;
        for (const auto& e : entries) {
            if (e.service.service_type() == "IPTV") {
                logos.push_back(e.logo);
            }
        }
        EXPECT_EQ(logos, c.logos) << c.label;
    }
}

// An empty line is an address line too: it counts up the service id and is logged.
TEST(M3uReader, EmptyLineCountsAndIsLogged) {
    testing::internal::CaptureStderr();
    const auto entries = parse_m3u_data("#EXTINF:-1,A\nhttp://a\n\n#EXTINF:-1,B\nhttp://b\n", "list.m3u", E2);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[1].service.fav_id().find(" 4097:0:1:3:0:0:0:"), std::string::npos)
        << entries[1].service.fav_id();
    EXPECT_EQ(err,
              "*.m3u* parse error ['list.m3u']: name[A], url[], fav id[ 4097:0:1:2:0:0:0:0:0:0::A\n"
              "#DESCRIPTION: A\n]\n");
}

TEST(M3uReader, AddressBeforeAnyNameIsLogged) {
    testing::internal::CaptureStderr();
    const auto entries = parse_m3u_data("http://a\n", "list.m3u", NEUTRINO);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(entries.empty());
    EXPECT_NE(err.find("name[], url[http://a]"), std::string::npos) << err;
}

TEST(M3uReader, MissingFileIsAFileError) {
    EXPECT_THROW(parse_m3u(test::temp_folder("m3u") + "none.m3u", E2), FileError);
}

// A Cyrillic playlist saved in CP1251 reads right with detection; without it the bytes that are
// not UTF-8 are dropped.
TEST(M3uEncoding, Cp1251IsDetected) {
    const std::string utf8 =
        "#EXTM3U\n"
        "#EXTINF:-1 group-title=\"Новости\",Первый канал\nhttp://a/1\n"
        "#EXTINF:-1 group-title=\"Новости\",Россия 24 — прямой эфир\nhttp://a/2\n"
        "#EXTINF:-1 group-title=\"Кино\",Дом кино Премиум\nhttp://a/3\n"
        "#EXTINF:-1 group-title=\"Кино\",Киноужас и приключения\nhttp://a/4\n"
        "#EXTINF:-1 group-title=\"Детские\",Карусель для всей семьи\nhttp://a/5\n";
    gsize written = 0;
    gchar* converted = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), "CP1251", "UTF-8", nullptr,
                                 &written, nullptr);
    ASSERT_NE(converted, nullptr);
    const std::string path = test::temp_folder("cp1251") + "list.m3u";
    test::write_text(path, std::string(converted, written));
    g_free(converted);

    testing::internal::CaptureStderr();
    const auto detected = parse_m3u(path, E2);
    const auto undetected = parse_m3u(path, E2, false);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(names(detected),
              (std::vector<std::string>{"MARKER:Новости", "IPTV:Первый канал", "IPTV:Россия 24 — прямой эфир",
                                        "MARKER:Кино", "IPTV:Дом кино Премиум", "IPTV:Киноужас и приключения",
                                        "MARKER:Детские", "IPTV:Карусель для всей семьи"}));
    EXPECT_EQ(names(undetected), std::vector<std::string>{"IPTV:24"}) << "only the digits and spaces decode";
}

// ---- Writing playlists ---------------------------------------------------------------------------

TEST(M3uExport, WritesTheBouquetsStreams) {
    const std::string folder = test::temp_folder("export");
    const std::string path = export_to_m3u(folder, bouquet_of(parse(NEWS_PLAYLIST)), E2);
    EXPECT_EQ(path, folder + "News.m3u");
    EXPECT_EQ(read_file(path),
              "#EXTM3U\n"
              "#EXTINF:-1,First\n"
              "#EXTGRP:News\n"
              "http://u1.example:8080/live\n"
              "#EXTINF:-1,Second\n"
              "#EXTGRP:News\n"
              "http://u2.example/b.m3u8\n");
}

TEST(M3uExport, SkipsEntriesWithoutAddressAndKeepsNeutrinoAddressesAsStored) {
    Bouquet bouquet;
    bouquet.name = "B";
    const auto entry = [](std::string_view name, BqServiceType type, std::string_view data, int num) {
        BouquetService e;
        e.set_name(name);
        e.type = type;
        e.set_data(data);
        e.num = num;
        return e;
    };
    bouquet.services = {
        entry("Plain", BqServiceType::DEFAULT, "1:2:3:0", 1),
        entry("Broken", BqServiceType::IPTV, "no address here", 2),
        entry("Web", BqServiceType::IPTV, "http://a/b%20c::::0::None::None::None::None::::::1", 3),
    };
    EXPECT_EQ(bouquet_to_m3u(bouquet, NEUTRINO), "#EXTM3U\n#EXTINF:-1,Web\nhttp://a/b%20c\n");
    EXPECT_EQ(bouquet_to_m3u(bouquet, E2), "#EXTM3U\n");
}

// The file name comes from the bouquet name and never leaves the chosen folder.
TEST(M3uExport, FileNameStaysInTheFolder) {
    struct Case {
        std::string name;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"../../evil", ".._.._evil.m3u"},
        {"/etc/passwd", "_etc_passwd.m3u"},
        {"News/Sport", "News_Sport.m3u"},
        {"a\\b", "a_b.m3u"},
        {"..", "...m3u"},
        {"", ".m3u"},
    };
    for (const auto& c : cases) {
        const std::string folder = test::temp_folder("names");
        Bouquet bouquet;
        bouquet.name = c.name;
        EXPECT_EQ(export_to_m3u(folder, bouquet, E2), folder + c.file) << c.name;
        EXPECT_EQ(read_file(folder + c.file), "#EXTM3U\n") << c.name;
    }
}

// ---- Real files ----------------------------------------------------------------------------------

// The real playlist reads whole (counts as measured at its source), and its export reads back to
// the same streams.
TEST(M3uRealFiles, FreeTvReadsAndRoundTrips) {
    const std::string path = std::string(BRENVIK_FIXTURES) + "/m3u-freetv/playlist.m3u8";
    testing::internal::CaptureStderr();
    const auto entries = parse_m3u(path, E2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    size_t streams = 0;
    size_t markers = 0;
    size_t logos = 0;
    for (const auto& e : entries) {
        streams += e.service.service_type() == "IPTV";
        markers += e.service.service_type() == "MARKER";
        logos += e.logo.has_value();
    }
    EXPECT_EQ(streams, 2059u);
    EXPECT_EQ(markers, 97u);
    EXPECT_EQ(logos, 2059u);
    ASSERT_GT(entries.size(), 1u);
    EXPECT_EQ(entries[1].service.service(), "Kanali 7 \xE2\x93\x88");

    // Nine address lines are notes such as "[NO PUBLIC STREAM]"; the export finds no address in them.
    std::vector<M3uEntry> exportable;
    for (const auto& e : entries) {
        if (e.service.service_type() == "MARKER" || e.service.data_id().find("://") != std::string::npos) {
            exportable.push_back(e);
        }
    }
    EXPECT_EQ(entries.size() - exportable.size(), 9u);
    const std::string folder = test::temp_folder("freetv");
    const std::string exported = export_to_m3u(folder, bouquet_of(entries, "Free TV"), E2);
    const auto again = parse_m3u(exported, E2);
    ASSERT_EQ(again.size(), exportable.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].service.service(), exportable[i].service.service());
        EXPECT_EQ(again[i].service.data_id(), exportable[i].service.data_id());
    }
    EXPECT_EQ(lines_of(read_file(exported)).size(), 1 + 3 * (streams - 9));
}

}  // namespace
}  // namespace brenvik
