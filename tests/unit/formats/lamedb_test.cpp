#include "formats/enigma/lamedb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "formats/enigma/blacklist.h"
#include "formats/errors.h"
#include "model/enums.h"
#include "model/identifiers.h"
#include "test_env.h"

namespace brenvik::enigma {
namespace {

constexpr const char* HEADER = "eDVB services /4/\ntransponders\n";
constexpr const char* CLOSING = "# File was created in Brenvik.\n# ....Enjoy watching!....\n";

// A format-4 database from its transponder entries (key, text) and its service lines.
std::string database(const std::vector<std::pair<std::string, std::string>>& transponders,
                     const std::vector<std::string>& service_lines, const std::string& header = HEADER) {
    std::string text = header;
    for (const auto& [key, tr] : transponders) {
        text += key + "\n\t" + tr + "\n/\n";
    }
    text += "end\nservices\n";
    for (const auto& line : service_lines) {
        text += line + "\n";
    }
    return text + "end\n";
}

// One service on one transponder.
std::vector<Service> read_one(const std::string& transponder, const std::string& name = "Name",
                              const std::string& tail = "p:Provider") {
    return LameDbReader().get_services_list(
        database({{"00c00000:0002:0003", transponder}}, {"0001:00c00000:0002:0003:1:0", name, tail}));
}

Service record(std::string data_id, std::string name, std::string flags_cas, std::string transponder) {
    Service s;
    s.set_data_id(std::move(data_id));
    s.set_service(std::move(name));
    s.set_flags_cas(std::move(flags_cas));
    s.on_transponder = TransponderFields{.transponder = std::move(transponder)};
    return s;
}

const std::string TP_A = "s 11720000:27500000:0:2:192:2:0";
const std::string TP_B = "s 10832000:22000000:1:3:-50:2:0:1:2:0:2";

// Three services on two transponders, the later key first; the first and third share one.
std::vector<Service> writer_input() {
    return {
        record("0003:00c00000:0002:0003:1:0", "B", "p:ARD,c:000065", TP_A),
        record("0001:00820000:0001:0002:25:0", "A, with comma", "p:", TP_B),
        record("0004:00c00000:0002:0003:2:0", "C", "p:,C:0500,f:40", TP_A),
    };
}

std::string folder_with(const std::string& name, const std::string& file, const std::string& data) {
    const std::string folder = test::temp_folder(name);
    test::write_text(folder + file, data);
    return folder;
}

// ---- Writing ------------------------------------------------------------------------------------

// Format 4 is written byte for byte: sorted distinct transponders, the services as stored.
TEST(LameDbWriter, Format4IsByteExact) {
    const std::string expected =
        "eDVB services /4/\n"
        "transponders\n"
        "00820000:0001:0002\n"
        "\ts 10832000:22000000:1:3:-50:2:0:1:2:0:2\n"
        "/\n"
        "00c00000:0002:0003\n"
        "\ts 11720000:27500000:0:2:192:2:0\n"
        "/\n"
        "end\n"
        "services\n"
        "0003:00c00000:0002:0003:1:0\nB\np:ARD,c:000065\n"
        "0001:00820000:0001:0002:25:0\nA, with comma\np:\n"
        "0004:00c00000:0002:0003:2:0\nC\np:,C:0500,f:40\n"
        "end\n"
        "# File was created in Brenvik.\n"
        "# ....Enjoy watching!....\n";
    EXPECT_EQ(lamedb_text(writer_input(), 4), expected);

    std::string joined;
    for (const auto& line : LameDbReader::get_services_lines(writer_input())) {
        joined += line + "\n";
    }
    EXPECT_EQ(joined, expected);

    const std::string folder = test::temp_folder("out");
    LameDbWriter(folder, writer_input()).write();
    EXPECT_EQ(read_file(folder + "lamedb"), expected);
}

// Format 5: one line per record; a "p:"-only tail leaves nothing after the closing quote, while an
// empty provider among other entries is written as stored.
TEST(LameDbWriter, Format5IsByteExact) {
    const std::string expected =
        "eDVB services /5/\n"
        "t:00820000:0001:0002,s:10832000:22000000:1:3:-50:2:0:1:2:0:2\n"
        "t:00c00000:0002:0003,s:11720000:27500000:0:2:192:2:0\n"
        "s:0003:00c00000:0002:0003:1:0,\"B\",p:ARD,c:000065\n"
        "s:0001:00820000:0001:0002:25:0,\"A, with comma\"\n"
        "s:0004:00c00000:0002:0003:2:0,\"C\",p:,C:0500,f:40\n"
        "# File was created in Brenvik.\n"
        "# ....Enjoy watching!....\n";
    EXPECT_EQ(lamedb_text(writer_input(), 5), expected);

    const std::string folder = test::temp_folder("out");
    write_services(folder, writer_input(), 5);
    EXPECT_EQ(read_file(folder + "lamedb5"), expected);
}

// Transponder entries depend on the set of services, not on their order; writing is repeatable.
TEST(LameDbWriter, TranspondersSortedWhateverTheServiceOrder) {
    auto services = writer_input();
    std::rotate(services.begin(), services.begin() + 1, services.end());  // the lower key first now
    for (const int format : {4, 5}) {
        SCOPED_TRACE(format);
        const auto text = lamedb_text(services, format);
        EXPECT_EQ(text, lamedb_text(services, format));
        const auto transponders = [&](const std::string& t) {
            return t.substr(0, t.find(format == 4 ? "\nservices\n" : "\ns:"));
        };
        EXPECT_EQ(transponders(text), transponders(lamedb_text(writer_input(), format)));
    }
}

TEST(LameDbWriter, OtherFormatNumbersAreRefused) {
    for (const int format : {3, 6}) {
        EXPECT_THROW(lamedb_text(writer_input(), format), FormatError);
        EXPECT_THROW(LameDbWriter(test::temp_folder("out"), writer_input(), format).write(), FormatError);
    }
}

// ---- Reading format 3 and 4 ---------------------------------------------------------------------

// Every field of one service, from its data line, name, tail and transponder.
TEST(LameDbReader, FillsTheServiceFields) {
    const auto services = LameDbReader().get_services_list(
        database({{"00c00000:0000:0003", TP_A}},
                 {"0001:00C00000:0000:0003:1:0", "Das Erste", "p:ARD,c:000065,C:0500,f:02"}));
    ASSERT_EQ(services.size(), 1u);
    const Service& s = services[0];
    EXPECT_EQ(s.flags_cas(), "p:ARD,c:000065,C:0500,f:02");
    EXPECT_EQ(s.transponder_type(), "s");
    EXPECT_TRUE(s.coded);
    EXPECT_EQ(s.service(), "Das Erste");
    EXPECT_FALSE(s.locked);
    EXPECT_TRUE(s.hide);
    EXPECT_EQ(s.package(), "ARD");
    EXPECT_EQ(s.service_type(), "TV");
    EXPECT_EQ(s.picon_id(), "1_0_1_1_0_3_C00000_0_0_0.png");
    EXPECT_EQ(s.ssid(), "0001");
    EXPECT_EQ(s.freq(), "11720");
    EXPECT_EQ(s.rate(), "27500");
    EXPECT_EQ(s.pol(), "H");
    EXPECT_EQ(s.fec(), "2/3");
    EXPECT_EQ(s.system(), "DVB-S");
    EXPECT_EQ(s.pos(), "19.2E");
    EXPECT_EQ(s.data_id(), "0001:00c00000:0000:0003:1:0");
    EXPECT_EQ(s.fav_id(), "1:0:3:C00000");
    EXPECT_EQ(s.transponder(), TP_A);
}

// What the list shows of each transponder type.
TEST(LameDbReader, TransponderFields) {
    struct Case {
        std::string transponder;
        std::string type, freq, rate;
        std::optional<std::string> pol, fec, system;
        std::string pos;
    };
    const std::vector<Case> cases = {
        {"s 11720000:27500000:0:2:192:2:0", "s", "11720", "27500", "H", "2/3", "DVB-S", "19.2E"},
        {"s 10832000:22000000:1:3:-50:2:0:1:2:0:2", "s", "10832", "22000", "V", "3/4", "DVB-S2", "5.0W"},
        {"s 12000000:27500000:3:0:0:2:0:1", "s", "12000", "27500", "R", "Auto", "DVB-S2", "0.0E"},
        // Codes missing from their tables and values the text lacks give absent fields.
        {"s 12000000:27500000:7:99:130:2:0", "s", "12000", "27500", std::nullopt, std::nullopt, "DVB-S",
         "13.0E"},
        {"s 12000000:27500000", "s", "12000", "27500", std::nullopt, std::nullopt, "DVB-S", ""},
        // The system is value 11; value 10 holds the transponder's flags.
        {"t 474000000:0:5:5:3:2:4:4:2:0:1:0", "t", "474000", "0", std::nullopt, "Auto", "DVB-T2", "T"},
        {"t 474000000:0:5:5:3:2:4:4:2:1:0:0", "t", "474000", "0", std::nullopt, "Auto", "DVB-T", "T"},
        {"t 474000000:0:2", "t", "474000", "0", std::nullopt, "3/4", std::nullopt, "T"},
        {"c 425000:6875000:2:5:3:0:0", "c", "425", "6875", std::nullopt, "3/4", "DVB-C", "C"},
        {"a 57000000:2:0:0:0", "a", "57000", "0", std::nullopt, "Auto", "ATSC", "T"},
        // A number that is not an integer, and those after it, keep their stored text.
        {"s 11720000:27500x:0:2:192:2:0", "s", "11720", "27500x", "H", "2/3", "DVB-S", "192"},
        {"s 11720000:27500000:0:2:19.2:2:0", "s", "11720", "27500", "H", "2/3", "DVB-S", "19.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transponder);
        const auto services = read_one(c.transponder);
        ASSERT_EQ(services.size(), 1u);
        const Service& s = services[0];
        EXPECT_EQ(s.transponder_type(), c.type);
        EXPECT_EQ(s.freq(), c.freq);
        EXPECT_EQ(s.rate(), c.rate);
        EXPECT_EQ(s.pol(), c.pol);
        EXPECT_EQ(s.fec(), c.fec);
        EXPECT_EQ(s.system(), c.system);
        EXPECT_EQ(s.pos(), c.pos);
        EXPECT_EQ(s.transponder(), c.transponder);
    }
}

// Receivers write the flags entry in hexadecimal; it is read that way and kept as stored.
TEST(LameDbReader, FlagsEntryIsHexadecimal) {
    struct Case {
        std::string tail;
        bool hide;
        bool is_new;  // of the first flags entry, as the flags dialog reads it
    };
    const std::vector<Case> cases = {
        {"p:x,f:1000", false, false}, {"p:x,f:42", true, true}, {"f:2", true, false}, {"f:a", true, false},
        {"f:40,f:2", false, true},    {"f:zz", false, false},   {"f:", false, false}, {"p:f:2", false, false},
    };
    const auto first_flags = [](std::string_view tail) -> std::optional<unsigned> {
        for (const auto entry : split(tail, ",")) {
            if (entry.starts_with("f:")) {
                return parse_flags(entry.substr(2));
            }
        }
        return std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        const auto services = read_one(TP_A, "Name", c.tail);
        ASSERT_EQ(services.size(), 1u);
        EXPECT_EQ(services[0].hide, c.hide);
        EXPECT_EQ(services[0].flags_cas(), c.tail);
        const auto flags = first_flags(services[0].flags_cas());
        EXPECT_EQ(flags && is_new(*flags), c.is_new);
    }
}

// The name loses control, separator and format characters, keeping plain spaces and letters.
TEST(LameDbReader, NameWithoutNonPrintableCharacters) {
    const struct {
        std::string stored, shown;
    } cases[] = {
        {"Plain Name", "Plain Name"},
        {"Tab\there\x01", "Tabhere"},
        {"No\xC2\xA0"
         "break\xE2\x80\x8Bzero\xEF\xBB\xBF",
         "Nobreakzero"},                                                             // U+00A0, U+200B, U+FEFF
        {"\xD8\xA7\xD9\x84\xD8\xAC\xD8\xB2\xD9\x8A\xD8\xB1\xD8\xA9 HD\xE2\x80\x8F",  // RLM at the end
         "\xD8\xA7\xD9\x84\xD8\xAC\xD8\xB2\xD9\x8A\xD8\xB1\xD8\xA9 HD"},
        {"\xC2\x85"
         "Line\xE2\x80\xA8"
         "sep\xE3\x80\x80"
         "x \xE2\x80\xA2",
         "Linesepx \xE2\x80\xA2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto services = read_one(TP_A, c.stored);
        ASSERT_EQ(services.size(), 1u);
        EXPECT_EQ(services[0].service(), c.shown);
    }
}

TEST(LameDbReader, LockedFromTheFoldersBlacklist) {
    const std::string folder = folder_with(
        "db", "lamedb",
        database({{"00c00000:0002:0003", TP_A}}, {"0001:00c00000:0002:0003:25:0", "Locked",
                                                  "p:", "0002:00c00000:0002:0003:25:0", "Open", "p:"}));
    // The reference holds the type in hexadecimal: 25 is 19.
    test::write_text(folder + "blacklist", "1:0:19:1:2:3:C00000:0:0:0:\n");
    const auto services = LameDbReader(folder).parse();
    ASSERT_EQ(services.size(), 2u);
    EXPECT_TRUE(services[0].locked);
    EXPECT_FALSE(services[1].locked);

    // Without a path no blacklist is read.
    EXPECT_FALSE(LameDbReader().get_services_list(read_file(folder + "lamedb"))[0].locked);
}

// A format-3 database is padded and completed to the format-4 layout, and saved as format 4.
TEST(LameDbReader, Format3IsCompletedAndWrittenAsFormat4) {
    const std::string text = database(
        {{"00c00000:0002:0003", "S 11720000:27500000:0:2:192:2"},
         {"00c00000:0004:0003", "s 11720000:27500000:0:2:192:2:0:1:2"},
         {"00c00000:0005:0003", "c 425000:6875000:2:5:3"},
         {"00c00000:0006:0003", "t 474000000:0:5:5:3:2:4:4:2:0"}},
        {"1:00c00000:2:3:1:0", "Sat", "p:", "0001:00c00000:0004:0003:1:0", "Sat2",
         "p:", "0001:00c00000:0005:0003:1:0", "Cable", "p:", "0001:00c00000:0006:0003:1:0", "Terr", "p:"},
        "eDVB services /3/\ntransponders\n");
    const auto services = LameDbReader().get_services_list(text);
    ASSERT_EQ(services.size(), 4u);
    EXPECT_EQ(services[0].data_id(), "0001:00c00000:0002:0003:1:0");
    EXPECT_EQ(services[0].transponder(), "s 11720000:27500000:0:2:192:2:0");
    EXPECT_EQ(services[1].transponder(), "s 11720000:27500000:0:2:192:2:0:0:1:2:0:2");
    EXPECT_EQ(services[1].system(), "DVB-S2");
    EXPECT_EQ(services[2].transponder(), "c 425000:6875000:2:5:3:0:0:0");
    EXPECT_EQ(services[3].transponder(), "t 474000000:0:5:5:3:2:4:4:2:0:0:0");

    const auto written = lamedb_text(services, 4);
    EXPECT_TRUE(written.starts_with("eDVB services /4/\n"));
    EXPECT_NE(written.find("\n0001:00c00000:0002:0003:1:0\nSat\np:\n"), std::string::npos);
}

// A service whose transponder is not in the transponder block is dropped, and so gone from a save;
// the log tells how many went.
TEST(LameDbReader, ServiceWithoutTransponderIsDropped) {
    testing::internal::CaptureStderr();
    const auto services = LameDbReader().get_services_list(
        database({{"00c00000:0002:0003", TP_A}},
                 {"0001:00c00000:0002:0003:1:0", "Kept", "p:", "0002:00c00000:0009:0003:1:0", "Orphan",
                  "p:", "0003:00c00000:0002:0004:1:0", "Orphan too", "p:"}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "lamedb: 2 services dropped: their transponder is missing."),
              std::string::npos);
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].service(), "Kept");
    EXPECT_EQ(lamedb_text(services, 4).find("Orphan"), std::string::npos);
}

// No services: an empty list, written back as the bare frame.
TEST(LameDbReader, EmptyDatabase) {
    const auto services = LameDbReader().get_services_list(database({{"00c00000:0002:0003", TP_A}}, {}));
    EXPECT_TRUE(services.empty());
    EXPECT_EQ(lamedb_text(services, 4),
              std::string("eDVB services /4/\ntransponders\nend\nservices\nend\n") + CLOSING);
}

// LF, CR LF and CR line ends read alike; a trailer after "end" is ignored, an incomplete group is not.
TEST(LameDbReader, LineEndsAndTrailer) {
    const std::string lf =
        database({{"00c00000:0002:0003", TP_A}}, {"0001:00c00000:0002:0003:1:0", "One", "p:A",
                                                  "0002:00c00000:0002:0003:2:0", "", "p:B,f:2"}) +
        "Have a lot of bugs!\n0003:00c00000:0002:0003:1:0\n";
    const auto expected = LameDbReader().get_services_list(lf);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[1].service(), "");
    for (const std::string end : {"\r\n", "\r"}) {
        std::string text;
        for (const char c : lf) {
            text += c == '\n' ? end : std::string(1, c);
        }
        EXPECT_EQ(LameDbReader().get_services_list(text), expected);
    }

    const std::string unfinished =
        "eDVB services /4/\ntransponders\n00c00000:0002:0003\n\t" + TP_A +
        "\n/\nend\nservices\n0001:00c00000:0002:0003:1:0\nOne\np:A\n0002:00c00000:0002:0003:1:0\n";
    try {
        LameDbReader().get_services_list(unfinished);
        ADD_FAILURE() << "no error";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "lamedb: line 11: the last service is cut short.");
    }
}

// A wrong header or format number stops the reading with the text the user sees.
TEST(LameDbReader, RefusesUnsupportedFiles) {
    for (const std::string text :
         {"eDVB services /5/\ntransponders\nend\nservices\nend\n",
          "eDVB services /4/ x\ntransponders\nend\nservices\nend\n", "", "garbage"}) {
        SCOPED_TRACE(text);
        try {
            LameDbReader().get_services_list(text);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), "lamedb parsing error: unsupported format.");
        }
    }

    const std::string v4 = folder_with("v4", "lamedb", database({}, {}));
    for (const int format : {3, 6}) {
        try {
            LameDbReader(v4, format).parse();
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), "Unsupported version of the format.");
        }
    }

    const std::string wrong5 = folder_with("v5", "lamedb5", "eDVB services /4/\n");
    try {
        get_services(wrong5, 5);
        ADD_FAILURE() << "no error";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.what(), wrong5 + "lamedb5: lamedb ver.5 parsing error: unsupported format.");
    }

    EXPECT_THROW(get_services(test::temp_folder("empty"), 4), FileError);
    EXPECT_THROW(get_services(test::temp_folder("empty"), 5), FileError);
}

// A database written in another character set than UTF-8 reads with its letters, from the folder
// and from its text alike, instead of failing the reading.
TEST(LameDbReader, OtherCharacterSetsKeepTheirLetters) {
    const std::string folder =
        folder_with("db", "lamedb",
                    database({{"00c00000:0002:0003", TP_A}}, {"0001:00c00000:0002:0003:1:0", "Caf\xE9 TV",
                                                              "p:Gr\xFC\xDF"
                                                              "e"}));
    const auto services = get_services(folder, 4);
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].service(), "Café TV");
    EXPECT_EQ(services[0].package(), "Grüße");
    EXPECT_EQ(LameDbReader().get_services_list(read_file(folder + "lamedb")), services);
}

// ---- Reading format 5 ---------------------------------------------------------------------------

TEST(LameDb5Reader, ReadsTheWrittenRecords) {
    const std::string folder = test::temp_folder("v5");
    write_services(folder, writer_input(), 5);
    const auto services = get_services(folder, 5);
    ASSERT_EQ(services.size(), 3u);
    EXPECT_EQ(services[0].flags_cas(), "p:ARD,c:000065");
    // A name with a comma stays whole; a line without a tail reads as the bare provider entry.
    EXPECT_EQ(services[1].service(), "A, with comma");
    EXPECT_EQ(services[1].flags_cas(), "p:");
    EXPECT_EQ(services[1].system(), "DVB-S2");
    EXPECT_EQ(services[1].pos(), "5.0W");
    EXPECT_EQ(services[1].transponder(), TP_B);
    EXPECT_EQ(services[2].flags_cas(), "p:,C:0500,f:40");
    EXPECT_TRUE(services[2].coded);
    EXPECT_EQ(lamedb_text(services, 5), lamedb_text(writer_input(), 5));
}

TEST(LameDb5Reader, ServiceLines) {
    const struct {
        std::string line, name, tail;
    } cases[] = {
        {"s:0001:00c00000:0002:0003:1:0,\"Sky, Cinema\",p:Sky,c:000065", "Sky, Cinema", "p:Sky,c:000065"},
        {"s:0001:00c00000:0002:0003:1:0,\"Quote \"x\" inside\",p:A ", "Quote \"x\" inside", "p:A"},
        {"s:0001:00c00000:0002:0003:1:0,\"Bare\"", "Bare", "p:"},
        {"s:0001:00c00000:0002:0003:1:0,\"Empty tail\",", "Empty tail", "p:"},
        // A quote followed by a comma ends the name; the rest stays in the tail and is saved as read.
        {"s:0001:00c00000:0002:0003:1:0,\"A\",B\",p:C", "A", "B\",p:C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text =
            "eDVB services /5/\n# comment\nt:00c00000:0002:0003,s:11720000:27500000:0:2:192:2:0,"
            "MIS/PLS:1:0:0\n" +
            c.line + "\n";
        const std::string folder = folder_with("v5", "lamedb5", text);
        const auto services = get_services(folder, 5);
        ASSERT_EQ(services.size(), 1u);
        EXPECT_EQ(services[0].service(), c.name);
        EXPECT_EQ(services[0].flags_cas(), c.tail);
        EXPECT_EQ(services[0].transponder(), TP_A + ":1:0:0") << "the multistream part as format-4 values";
        if (c.name == "A") {
            EXPECT_NE(lamedb_text(services, 5).find(c.line + "\n"), std::string::npos);
        }
    }
    EXPECT_TRUE(get_services(folder_with("empty", "lamedb5", ""), 5).empty());
}

// Receivers write an empty provider entry in format 4; a trip through format 5 brings it back, so the
// format-4 save after it is the first one, byte for byte.
TEST(LameDbRoundTrip, EmptyProviderSurvivesFormat5) {
    const std::string folder =
        folder_with("v4", "lamedb",
                    database({{"00c00000:0002:0003", TP_A}},
                             {"0001:00c00000:0002:0003:1:0", "Empty provider", "p:,c:000065,f:40",  //
                              "0002:00c00000:0002:0003:1:0", "Bare", "p:",                          //
                              "0003:00c00000:0002:0003:1:0", "Named", "p:ORF,c:000065,C:0500",      //
                              "0004:00c00000:0002:0003:1:0", "Provider last", "c:000065,p:"}));
    const auto services = get_services(folder, 4);
    const std::string first = test::temp_folder("first");
    write_services(first, services, 4);

    const std::string v5 = test::temp_folder("v5");
    write_services(v5, services, 5);
    EXPECT_NE(read_file(v5 + "lamedb5").find(",\"Empty provider\",p:,c:000065,f:40\n"), std::string::npos);
    const std::string back = test::temp_folder("back");
    write_services(back, get_services(v5, 5), 4);
    EXPECT_EQ(read_file(back + "lamedb"), read_file(first + "lamedb"));
}

// ---- Damaged files ------------------------------------------------------------------------------

// Thirty services on two transponders, as a whole database of the format.
std::string generated(int format) {
    std::vector<Service> services;
    for (int i = 1; i <= 30; ++i) {
        const bool a = i % 2 != 0;
        char sid[8];
        std::snprintf(sid, sizeof sid, "%04x", i);
        services.push_back(
            record(std::string(sid) + (a ? ":00c00000:0002:0003:1:0" : ":00820000:0001:0002:1:0"),
                   "Service " + std::to_string(i), "p:Provider,c:000065", a ? TP_A : TP_B));
    }
    return lamedb_text(services, format);
}

std::string cut_at_a_third(const std::string& text) {
    return text.substr(0, text.size() / 3);
}

// The text cut at a third, moved on to inside a line when the cut falls on a line end: format 5 has
// no section ends, so a cut between two records leaves a smaller database that no reader can tell
// from a whole one. A cut inside a record is what it can catch.
std::string cut_inside_a_line(const std::string& text) {
    size_t at = text.size() / 3;
    while (at < text.size() && text[at - 1] == '\n') {
        ++at;
    }
    return text.substr(0, at);
}

struct Damaged {
    std::string name;
    int format;
    std::string text;
    std::string says;  // what the message holds after the file's path
};

void PrintTo(const Damaged& c, std::ostream* out) {
    *out << c.name;
}

class LameDbDamaged : public testing::TestWithParam<Damaged> {};

// A database cut short or holding lines that do not read is refused with the file and line named,
// never read as the smaller database it looks like.
TEST_P(LameDbDamaged, IsRefusedNamingTheFileAndLine) {
    const auto& c = GetParam();
    const std::string file = c.format == 5 ? "lamedb5" : "lamedb";
    const std::string folder = folder_with("db", file, c.text);
    try {
        const auto services = get_services(folder, c.format);
        ADD_FAILURE() << "read as " << services.size() << " services";
    } catch (const FormatError& e) {
        const std::string message = e.what();
        EXPECT_TRUE(message.starts_with(folder + file + ": line ")) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

const std::string SERVICES_4 = "end\nservices\n0001:00c00000:0002:0003:1:0\nName\np:\nend\n";
const std::string TRANSPONDER_A = "00c00000:0002:0003\n\t" + TP_A + "\n/\n";
const std::string HEADER_5 = "eDVB services /5/\n";
const std::string TRANSPONDER_5 = "t:00c00000:0002:0003,s:11720000:27500000:0:2:192:2:0\n";

INSTANTIATE_TEST_SUITE_P(
    Enigma2, LameDbDamaged,
    testing::Values(
        Damaged{"Format4CutAtAThird", 4, cut_at_a_third(generated(4)), "cut short"},
        Damaged{"Format4CutInTheTransponders", 4, std::string(HEADER) + TRANSPONDER_A + "00c00000:00",
                "line 6: the transponder section has no \"end\" line"},
        Damaged{"Format4GarbageInTheTransponders", 4,
                std::string(HEADER) + TRANSPONDER_A + "#~x! garbage\n/\n" + SERVICES_4,
                "line 6: a transponder entry that cannot be read: '#~x! garbage'."},
        Damaged{"Format4TransponderKeyOfTwoFields", 4,
                std::string(HEADER) + "00c00000:0002\n\t" + TP_A + "\n/\n" + SERVICES_4,
                "line 3: a transponder key that cannot be read: '00c00000:0002'."},
        Damaged{"Format4TransponderWithoutType", 4,
                std::string(HEADER) + "00c00000:0002:0003\n\t11720000:27500000\n/\n" + SERVICES_4,
                "line 4: a transponder that cannot be read"},
        Damaged{"Format4TranspondersWithoutEnd", 4,
                std::string(HEADER) + TRANSPONDER_A + SERVICES_4.substr(4),
                "line 6: the transponder section has no \"end\" line"},
        Damaged{"Format4ServicesWithoutEnd", 4,
                std::string(HEADER) + TRANSPONDER_A + SERVICES_4.substr(0, SERVICES_4.size() - 4),
                "line 10: the services section has no \"end\" line"},
        Damaged{"Format4ServiceCutShort", 4,
                std::string(HEADER) + TRANSPONDER_A + "end\nservices\n0001:00c00000:0002:0003:1:0\nName",
                "line 8: the last service is cut short."},
        Damaged{
            "Format4DataLineThatIsNone", 4,
            std::string(HEADER) + TRANSPONDER_A + "end\nservices\n0001:00c00000:zz:0003:1:0\nName\np:\nend\n",
            "line 8: a service data line that cannot be read: '0001:00c00000:zz:0003:1:0'."},
        Damaged{"Format5CutAtAThird", 5, cut_inside_a_line(generated(5)), "the file is cut short"},
        Damaged{"Format5TransponderWithoutText", 5, HEADER_5 + "t:broken line\n",
                "line 2: a transponder that cannot be read: 't:broken line'."},
        Damaged{"Format5TransponderKeyThatIsNone", 5, HEADER_5 + "t:00c00000:zz:0003,s:11720000:27500000\n",
                "line 2: a transponder that cannot be read"},
        Damaged{"Format5NameWithoutClosingQuote", 5,
                HEADER_5 + TRANSPONDER_5 + "s:0001:00c00000:0002:0003:1:0,\"Name\n",
                "line 3: a service name without its closing quote"},
        Damaged{"Format5DataLineThatIsNone", 5, HEADER_5 + TRANSPONDER_5 + "s:0001:00c00000,\"Name\"\n",
                "line 3: a service that cannot be read"},
        Damaged{"Format5LineThatIsNoRecord", 5, HEADER_5 + TRANSPONDER_5 + "\x01\x02 garbage\n",
                "line 3: a line that is neither a record nor a comment"},
        Damaged{"Format5LastRecordWithoutLineEnd", 5,
                HEADER_5 + TRANSPONDER_5 + "s:0001:00c00000:0002:0003:1:0,\"Name\",p:AR",
                "line 3: the last record has no line end; the file is cut short"}),
    [](const auto& info) { return info.param.name; });

// ---- Real settings ------------------------------------------------------------------------------

struct RealSet {
    std::string folder;
    int format;
    size_t services;  // as counted in the set's SOURCE.txt
};

void PrintTo(const RealSet& set, std::ostream* out) {
    *out << set.folder << " (format " << set.format << ")";
}

class LameDbRealSets : public testing::TestWithParam<RealSet> {};

// Each set reads whole, its first save holds what it held, and a save of the saved file changes
// nothing.
TEST_P(LameDbRealSets, ReadsAndSavesToAFixedPoint) {
    const auto& set = GetParam();
    const std::string source = std::string(BRENVIK_FIXTURES) + "/" + set.folder + "/";
    const auto services = get_services(source, set.format);
    EXPECT_EQ(services.size(), set.services);

    std::vector<std::string> outputs;
    std::vector<Service> current = services;
    for (int round = 0; round < 3; ++round) {
        const std::string folder = test::temp_folder("round" + std::to_string(round));
        write_services(folder, current, set.format);
        // The parental locks live in the blacklist beside it.
        write_blacklist(folder, get_blacklist(source));
        outputs.push_back(read_file(folder + (set.format == 5 ? "lamedb5" : "lamedb")));
        current = get_services(folder, set.format);
        // The first save holds what the source held: every service as read, in its order. (Not
        // its bytes: transponders nobody uses are not written, the rest in the writer's order.)
        EXPECT_TRUE(current == services) << "round " << round;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[1], outputs[2]);
}

INSTANTIATE_TEST_SUITE_P(Enigma2, LameDbRealSets,
                         testing::Values(RealSet{"e2-adil820-nilesat-motor", 4, 11827},
                                         RealSet{"e2-mtcnl-ziggo-cable", 4, 557},
                                         RealSet{"e2-vhannibal-hotbird-dtt-lombardia", 4, 1725},
                                         RealSet{"e2v5-khaledali65-motor", 4, 8059},
                                         RealSet{"e2v5-khaledali65-motor", 5, 8059}),
                         [](const auto& info) {
                             std::string name = info.param.folder + "_" + std::to_string(info.param.format);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A real database cut short, wherever the cut falls, is refused and names the file.
TEST_P(LameDbRealSets, CutShortIsRefused) {
    const auto& set = GetParam();
    const std::string file = set.format == 5 ? "lamedb5" : "lamedb";
    const std::string whole = read_file(std::string(BRENVIK_FIXTURES) + "/" + set.folder + "/" + file);
    for (const size_t thirds : {1, 2}) {
        SCOPED_TRACE(thirds);
        const std::string folder = folder_with("cut", file, whole.substr(0, whole.size() * thirds / 3));
        try {
            get_services(folder, set.format);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(folder + file + ": line ")) << e.what();
            EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
        }
    }
}

// The two files of one receiver describe the same services. They differ only in how they store
// them: the receiver writes cached PIDs without padding in lamedb5.
TEST(LameDbRealSets, Format4And5OfOneReceiverAgree) {
    const std::string source = std::string(BRENVIK_FIXTURES) + "/e2v5-khaledali65-motor/";
    const auto v4 = get_services(source, 4);
    const auto v5 = get_services(source, 5);
    ASSERT_EQ(v4.size(), v5.size());
    for (size_t i = 0; i < v4.size(); ++i) {
        SCOPED_TRACE(v4[i].data_id());
        auto a = v4[i];
        auto b = v5[i];
        EXPECT_EQ(a.transponder(), b.transponder());
        a.set_flags_cas("");
        b.set_flags_cas("");
        ASSERT_EQ(a, b);
    }
}

}  // namespace
}  // namespace brenvik::enigma

namespace brenvik::enigma {
namespace {

// Format 5 keeps multistream data in a part of its own; it must survive both a format-5 and a
// format-4 save (where it is three more transponder values).
TEST(LameDbMultistream, SurvivesSavesInBothFormats) {
    // T2-MI alone: format 4 holds the "no multistream" values before it, format 5 leaves them out.
    const std::string t2mi =
        "eDVB services /5/\n"
        "t:00a0ac8a:0190:0000,s:11402000:17500000:1:3:160:2:0:1:2:0:2,T2MI:0:4096\n"
        "s:0001:00a0ac8a:0190:0000:1:0,\"T2MI\",p:Test\n";
    const auto t2mi_folder = test::temp_folder("t2mi");
    test::write_text(t2mi_folder + "lamedb5", t2mi);
    const auto t2mi_services = LameDbReader(t2mi_folder, 5).parse();
    ASSERT_EQ(t2mi_services.size(), 1u);
    EXPECT_EQ(t2mi_services[0].transponder(), "s 11402000:17500000:1:3:160:2:0:1:2:0:2:-1:0:1:0:4096");
    EXPECT_NE(lamedb_text(t2mi_services, 5)
                  .find("t:00a0ac8a:0190:0000,s:11402000:17500000:1:3:160:2:0:1:2:0:2,T2MI:0:4096\n"),
              std::string::npos);

    const std::string v5 =
        "eDVB services /5/\n"
        "t:00a00000:14b4:2064,s:12537000:13910000:1:3:160:2:0:1:1:0:2,MIS/PLS:3:210115:1\n"
        "s:0001:00a00000:14b4:2064:1:0,\"Multi\",p:Test\n";
    const auto folder = test::temp_folder("v5");
    test::write_text(folder + "lamedb5", v5);
    const auto services = LameDbReader(folder, 5).parse();
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].transponder(), "s 12537000:13910000:1:3:160:2:0:1:1:0:2:3:210115:1");
    const std::string again = lamedb_text(services, 5);
    EXPECT_NE(again.find("t:00a00000:14b4:2064,s:12537000:13910000:1:3:160:2:0:1:1:0:2,MIS/PLS:3:210115:1\n"),
              std::string::npos)
        << again;
    EXPECT_NE(lamedb_text(services, 4).find("\ts 12537000:13910000:1:3:160:2:0:1:1:0:2:3:210115:1\n"),
              std::string::npos);
}

}  // namespace
}  // namespace brenvik::enigma
