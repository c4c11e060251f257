/*
 * Tests the satellites.xml reader and writer: parse_satellites and get_satellites turn a document
 * into Satellite records whose Transponder fields hold texts such as V, 3/4 and DVB-S2, and
 * satellites_to_xml and write_satellites turn them back into numeric codes in a fixed layout under
 * a header comment, declared as iso-8859-1. Attributes without a field ride along in
 * extra_attributes, a FEC code the table cannot give back is kept so an unedited value saves
 * unchanged, and bad transponders are skipped with a logged line and a count. Real settings files
 * check that reading and saving reach a fixed point.
 */
#include "formats/satellites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "formats/errors.h"
#include "stderr_capture.h"
#include "test_env.h"

namespace brenvik {
namespace {

// Each written file starts with this declaration and comment, so the expected texts below are
// built on it; the writer declares iso-8859-1 whatever encoding was read.
constexpr const char* WRITTEN_HEAD =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
    "<!--   File was created in Brenvik\n"
    "\n"
    "usable flags are\n"
    "\t1: Network Scan\n"
    "\t2: use BAT\n"
    "\t4: use ONIT\n"
    "\t8: skip NITs of known networks\n"
    "\tand combinations of this.\n"
    "\n"
    "transponder parameters:\n"
    "polarization: 0 - Horizontal, 1 - Vertical, 2 - Left Circular, 3 - Right Circular\n"
    "fec_inner: 0 - Auto, 1 - 1/2, 2 - 2/3, 3 - 3/4, 4 - 5/6, 5 - 7/8, 6 -  8/9, 7 - 3/5,\n"
    "8 - 4/5, 9 - 9/10, 15 - None\n"
    "modulation: 0 - Auto, 1 - QPSK, 2 - 8PSK, 4 - 16APSK, 5 - 32APSK\n"
    "rolloff: 0 - 0.35, 1 - 0.25, 2 - 0.20, 3 - Auto\n"
    "pilot: 0 - Off, 1 - On, 2 - Auto\n"
    "inversion: 0 = Off, 1 = On, 2 = Auto (default)\n"
    "system: 0 = DVB-S, 1 = DVB-S2\n"
    "is_id: 0 - 255\n"
    "pls_mode: 0 - Root, 1 - Gold, 2 - Combo\n"
    "pls_code: 0 - 262142\n"
    "\n"
    "-->\n";

// A DVB-S2 transponder with fixed frequency, rate and polarization; only FEC and modulation vary
// between tests.
Transponder transponder(std::string fec, std::string modulation = "QPSK") {
    Transponder tr;
    tr.frequency = "11727000";
    tr.symbol_rate = "27500000";
    tr.polarization = "V";
    tr.fec_inner = std::move(fec);
    tr.system = "DVB-S2";
    tr.modulation = std::move(modulation);
    return tr;
}

// A file of one satellite holding the given transponder elements.
std::string file_with(const std::string& transponders, const std::string& declaration = "UTF-8",
                      const std::string& name = "19.2E Astra") {
    // The declaration text goes into the encoding attribute unchecked, so tests can declare an
    // unknown charset and give names raw bytes of the declared one.
    return "<?xml version=\"1.0\" encoding=\"" + declaration + "\"?>\n<satellites>\n<sat name=\"" + name +
           "\" flags=\"1\" position=\"192\">\n" + transponders + "</sat>\n</satellites>\n";
}

std::string tp_element(const std::string& fec, const std::string& tail = "") {
    // Codes 1 for polarization, system and modulation read back as V, DVB-S2 and QPSK; tail is
    // spliced just before /> and needs its own leading space.
    return "<transponder frequency=\"11727000\" symbol_rate=\"27500000\" polarization=\"1\" fec_inner=\"" +
           fec + "\" system=\"1\" modulation=\"1\"" + tail + "/>\n";
}

std::string fixture(const std::string& folder) {
    return std::string(BRENVIK_FIXTURES) + "/" + folder + "/satellites.xml";
}

// ---- Writing ------------------------------------------------------------------------------------

// The layout, the attribute order, escaping and the encoding are written byte for byte.
TEST(SatellitesWriter, IsByteExact) {
    Transponder with_pls = transponder("Auto", "8PSK");
    with_pls.polarization = "H";
    with_pls.pls_mode = "0";
    with_pls.pls_code = "262142";
    Transponder with_is_id = transponder("3/4");
    with_is_id.system = "DVB-S";
    with_is_id.is_id = "5";
    // An empty pls_code is left out like an unset one, while pls_mode "0" is written.
    with_is_id.pls_code = "";  // set but empty: left out
    const std::vector<Satellite> satellites = {
        {"4.8E T\xC3\xBCrk & <Co> \"\xD0\x96\"", "1", "48", {with_pls, with_is_id}},
        {"30.0W Hispasat", "0", "-300", {}},
    };
    // The name is re-encoded for iso-8859-1: a character Latin-1 has becomes its single byte, one
    // it lacks becomes a numeric reference, and &, <, > and quotes become entities. H is written 0
    // and V 1, Auto FEC 0 and 3/4 3, as the header's tables say, and the satellite without
    // transponders closes itself.
    const std::string expected =
        std::string(WRITTEN_HEAD) +
        "<satellites>\n"
        "    <sat name=\"4.8E T\xFCrk &amp; &lt;Co&gt; &quot;&#1046;&quot;\" flags=\"1\" "
        "position=\"48\">\n"
        "        <transponder frequency=\"11727000\" symbol_rate=\"27500000\" "
        "polarization=\"0\" fec_inner=\"0\" system=\"1\" modulation=\"2\" pls_mode=\"0\" "
        "pls_code=\"262142\"/>\n"
        "        <transponder frequency=\"11727000\" symbol_rate=\"27500000\" "
        "polarization=\"1\" fec_inner=\"3\" system=\"0\" modulation=\"1\" is_id=\"5\"/>\n"
        "    </sat>\n"
        "    <sat name=\"30.0W Hispasat\" flags=\"0\" position=\"-300\"/>\n"
        "</satellites>\n";
    EXPECT_EQ(satellites_to_xml(satellites), expected);
}

TEST(SatellitesWriter, EmptyListIsAnEmptyRoot) {
    // Even with no satellites the header comment is written, followed by a self-closing root.
    EXPECT_EQ(satellites_to_xml({}), std::string(WRITTEN_HEAD) + "<satellites/>\n");
}

// Texts outside the tables are written as code "0"; extra attributes follow the named ones.
TEST(SatellitesWriter, UnknownTextsAndExtraAttributes) {
    Transponder tr = transponder("7/9", "64APSK");
    tr.polarization = "X";
    tr.extra_attributes = {{"t2mi_plp_id", "2"}, {"t2mi_pid", "4096"}};
    const std::string xml = satellites_to_xml({{"S", "1", "1", {tr}}});
    // 7/9, 64APSK and X are not in the tables, so each is written as 0; the extras follow in the
    // order they were set.
    EXPECT_NE(
        xml.find("<transponder frequency=\"11727000\" symbol_rate=\"27500000\" polarization=\"0\" "
                 "fec_inner=\"0\" system=\"1\" modulation=\"0\" t2mi_plp_id=\"2\" t2mi_pid=\"4096\"/>\n"),
        std::string::npos)
        << xml;
}

TEST(SatellitesWriter, ReplacesTheFile) {
    const std::string path = test::temp_folder("sat") + "satellites.xml";
    test::write_text(path, "old");
    const std::vector<Satellite> satellites = {{"S", "1", "1", {transponder("1/2")}}};
    // The old content is replaced, not appended to: reading back gives exactly the one satellite.
    write_satellites(satellites, path);
    EXPECT_EQ(get_satellites(path), satellites);
}

// ---- Reading ------------------------------------------------------------------------------------

TEST(SatellitesReader, ReadsTextsOfTheCodes) {
    const auto satellites =
        parse_satellites(file_with(tp_element("3", " is_id=\"7\" pls_mode=\"1\" pls_code=\"8\"")));
    ASSERT_EQ(satellites.size(), 1u);
    EXPECT_EQ(satellites[0].name, "19.2E Astra");
    EXPECT_EQ(satellites[0].flags, "1");
    EXPECT_EQ(satellites[0].position, "192");
    ASSERT_EQ(satellites[0].transponders.size(), 1u);
    const Transponder& tr = satellites[0].transponders[0];
    EXPECT_EQ(tr.frequency, "11727000");
    EXPECT_EQ(tr.symbol_rate, "27500000");
    // Code 1 reads as V; the writer test shows the reverse.
    EXPECT_EQ(tr.polarization, "V");
    EXPECT_EQ(tr.fec_inner, "3/4");
    EXPECT_EQ(tr.system, "DVB-S2");
    EXPECT_EQ(tr.modulation, "QPSK");
    EXPECT_EQ(tr.is_id, "7");
    EXPECT_EQ(tr.pls_mode, "1");
    EXPECT_EQ(tr.pls_code, "8");
    EXPECT_TRUE(tr.extra_attributes.empty());
}

// A transponder that cannot be read is logged, skipped and counted; the satellite keeps the others.
TEST(SatellitesReader, SkipsBadTransponders) {
    struct Case {
        std::string element;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"<transponder frequency=\"1\" symbol_rate=\"2\" polarization=\"1\" fec_inner=\"3\" system=\"1\" "
         "modulation=\"3\"/>\n",
         "unknown modulation code '3'"},
        {"<transponder frequency=\"1\" symbol_rate=\"2\" polarization=\"4\" fec_inner=\"3\" system=\"1\" "
         "modulation=\"1\"/>\n",
         "unknown polarization code '4'"},
        {"<transponder frequency=\"1\" polarization=\"1\" fec_inner=\"3\" system=\"1\" modulation=\"1\"/>\n",
         "missing attribute 'symbol_rate'"},
        {"<transponder frequency=\"1\" symbol_rate=\"2\" polarization=\"1\" fec_inner=\"29\" system=\"1\" "
         "modulation=\"1\"/>\n",
         "unknown fec_inner code '29'"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        size_t skipped = 0;
        const auto satellites =
            parse_satellites(file_with(c.element + tp_element("2") + c.element), &skipped);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(skipped, 2u) << c.element;
        ASSERT_EQ(satellites.size(), 1u) << c.element;
        ASSERT_EQ(satellites[0].transponders.size(), 1u) << c.element;
        EXPECT_EQ(satellites[0].transponders[0].fec_inner, "2/3");
        const std::string line =
            "Error: can't parse transponder for '19.2E Astra' satellite! " + c.reason + "\n";
        // Each skipped transponder logs exactly one line naming its satellite and the reason.
        EXPECT_EQ(err, line + line);
    }
}

TEST(SatellitesReader, Failures) {
    EXPECT_THROW(get_satellites(test::temp_folder("none") + "satellites.xml"), FileError);
    // Read from a file, the message says which.
    const auto cut = test::temp_folder("cut") + "satellites.xml";
    test::write_text(cut, "<satellites><sat name=\"a\" flags=\"1\" position=\"1\">");
    try {
        get_satellites(cut);
        ADD_FAILURE() << "no error";
    } catch (const FormatError& e) {
        // Read from a file, the message is prefixed with the path and the parser's syntax error
        // label.
        EXPECT_TRUE(std::string(e.what()).starts_with(cut + ": XML syntax error: ")) << e.what();
    }
    EXPECT_THROW(parse_satellites("<satellites><sat name=\"a\" flags=\"1\" position=\"1\"></satellites>"),
                 FormatError);
    EXPECT_THROW(parse_satellites(""), FormatError);
    // name, flags and position are each required on a sat with attributes; missing any one fails
    // the file.
    for (const char* sat : {"<sat flags=\"1\" position=\"1\"/>", "<sat name=\"a\" position=\"1\"/>",
                            "<sat name=\"a\" flags=\"1\"/>"}) {
        EXPECT_THROW(parse_satellites(std::string("<satellites>") + sat + "</satellites>"), FormatError)
            << sat;
    }
    // Elements without any attribute are passed over.
    const auto satellites = parse_satellites(
        "<satellites><sat/><sat name=\"a\" flags=\"1\" position=\"1\">"
        "<transponder/></sat></satellites>");
    // Only the named sat counts, and the transponder without attributes leaves it with none.
    ASSERT_EQ(satellites.size(), 1u);
    EXPECT_TRUE(satellites[0].transponders.empty());
}

// The DTD is never processed: no entity of it is expanded, nothing outside the file is loaded.
TEST(SatellitesReader, IgnoresDoctypeEntities) {
    const std::string secret_path = test::temp_folder("secret") + "secret.txt";
    test::write_text(secret_path, "SECRET");
    std::string doctype = "<!DOCTYPE satellites [\n<!ENTITY lol \"lol\">\n";
    // Each lol entity is ten references to the one before, so lol9 would expand to 10^9 copies of
    // lol.
    for (int i = 1; i < 10; ++i) {
        std::string ten;
        for (int j = 0; j < 10; ++j) {
            ten += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        }
        doctype += "<!ENTITY lol" + std::to_string(i) + " \"" + ten + "\">\n";
    }
    // An external entity pointing at a local file written just above.
    doctype += "<!ENTITY secret SYSTEM \"file://" + secret_path + "\">\n]>\n";
    const std::string xml =
        "<?xml version=\"1.0\"?>\n" + doctype +
        "<satellites><sat name=\"&lol9;&secret;\" flags=\"1\" position=\"1\"/></satellites>";
    const auto satellites = parse_satellites(xml);
    ASSERT_EQ(satellites.size(), 1u);
    // &lol9;&secret; is 14 characters, so any expansion would exceed 20 and fail here.
    EXPECT_LT(satellites[0].name.size(), 20u) << "an entity was expanded";
    EXPECT_EQ(satellites[0].name.find("SECRET"), std::string::npos);
}

// ---- Codes that the table cannot give back --------------------------------------------------------

// FEC codes 10 to 27 share their texts with 1 to 9; Enigma2 reads 10 as 6/7 and 15 as None. The code
// read is written back while the text is the one it gave; a changed text writes the table's code.
TEST(SatellitesFec, StoredCodesSurviveASave) {
    struct Case {
        std::string code_read;
        std::string text;
        std::optional<std::string> edited_text;
        std::string code_written;
    };
    const std::vector<Case> cases = {
        {"10", "1/2", std::nullopt, "10"}, {"15", "8/9", std::nullopt, "15"},
        {"11", "2/3", std::nullopt, "11"}, {"28", "Auto", std::nullopt, "28"},
        {"2", "2/3", std::nullopt, "2"},   {"15", "8/9", "3/4", "3"},
        {"28", "Auto", "Auto", "28"},      {"10", "1/2", "Auto", "0"},
    };
    // Read 15 shows 8/9 and saves as 15; edited to 3/4 it saves the table's 3; 10 edited to Auto
    // saves 0, while 28 set to the Auto it already had still saves 28, so only a changed text
    // drops the stored code.
    for (const auto& c : cases) {
        auto satellites = parse_satellites(file_with(tp_element(c.code_read)));
        ASSERT_EQ(satellites[0].transponders.size(), 1u) << c.code_read;
        Transponder& tr = satellites[0].transponders[0];
        EXPECT_EQ(tr.fec_inner, c.text) << c.code_read;
        if (c.edited_text) {
            tr.fec_inner = *c.edited_text;
        }
        const std::string xml = satellites_to_xml(satellites);
        EXPECT_NE(xml.find(" fec_inner=\"" + c.code_written + "\" system="), std::string::npos)
            << c.code_read << " -> " << c.code_written;
        // The stored code must not also leak into extra_attributes and be written twice.
        EXPECT_EQ(test::count_of(xml, "fec_inner=\""), 1u)
            << "the code read is not repeated as an extra attribute";
    }
}

// Attributes without a field are written back as read, after the named ones, in their order.
TEST(SatellitesExtraAttributes, AreKeptInOrderAfterTheNamedOnes) {
    const std::string element =
        "<transponder t2mi_plp_id=\"102\" frequency=\"3962000\" symbol_rate=\"5715000\" polarization=\"2\" "
        "fec_inner=\"3\" system=\"1\" modulation=\"2\" t2mi_pid=\"64\" is_id=\"1\"/>\n";
    const auto satellites = parse_satellites(file_with(element));
    const auto& tr = satellites.at(0).transponders.at(0);
    const std::vector<std::pair<std::string, std::string>> extra = {{"t2mi_plp_id", "102"},
                                                                    {"t2mi_pid", "64"}};
    EXPECT_EQ(tr.extra_attributes, extra);
    // is_id, a named field, is written among the named ones though it came last in the element,
    // and t2mi_plp_id moves from the front to after them.
    EXPECT_NE(satellites_to_xml(satellites)
                  .find("<transponder frequency=\"3962000\" symbol_rate=\"5715000\" polarization=\"2\" "
                        "fec_inner=\"3\" system=\"1\" modulation=\"2\" is_id=\"1\" t2mi_plp_id=\"102\" "
                        "t2mi_pid=\"64\"/>\n"),
              std::string::npos);
}

// XML cannot hold control characters, so the writer leaves them out; the reader does the same,
// raw or as character references, and a save reads back as what was read.
TEST(SatellitesExtraAttributes, ControlCharactersAreLeftOutOnReading) {
    const std::string element =
        "<transponder frequency=\"11766000\" symbol_rate=\"27500000\" polarization=\"0\" "
        "fec_inner=\"3\" system=\"1\" modulation=\"2\" pilot=\"\x12\" rolloff=\"&#1;0\"/>\n";
    const auto satellites = parse_satellites(file_with(element));
    // The raw control byte leaves pilot empty and the &#1; reference is dropped from rolloff,
    // leaving 0.
    const std::vector<std::pair<std::string, std::string>> extra = {{"pilot", ""}, {"rolloff", "0"}};
    EXPECT_EQ(satellites.at(0).transponders.at(0).extra_attributes, extra);
    EXPECT_EQ(parse_satellites(satellites_to_xml(satellites)), satellites);
}

// ---- Encodings ----------------------------------------------------------------------------------

// The declared encoding is honoured; names come out as UTF-8 and survive writing and reading back.
TEST(SatellitesEncoding, RoundTrips) {
    struct Case {
        std::string label;
        std::string file;
        std::string name;
    };
    const std::string utf8_name = "42.0E T\xC3\xBCrksat \xD0\x96 \xE2\x84\x96";
    const std::vector<Case> cases = {
        {"UTF-8", file_with(tp_element("2"), "UTF-8", utf8_name), utf8_name},
        {"Latin-1", file_with(tp_element("2"), "iso-8859-1", "78.0W Sim\xF3n Bol\xEDvar"),
         "78.0W Sim\xC3\xB3n Bol\xC3\xADvar"},
        {"Latin-1, CR LF",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<satellites>\r\n\t<sat name=\"T\xFC\" "
         "flags=\"1\" position=\"1\">\r\n\t</sat>\r\n</satellites>",
         "T\xC3\xBC"},
        {"references", file_with(tp_element("2"), "UTF-8", "A &#1046; &#x2116; &amp;"),
         "A \xD0\x96 \xE2\x84\x96 &"},
        {"UTF-8 with a stray Latin-1 byte", file_with(tp_element("2"), "UTF-8", "T\xFCrksat"),
         "T\xC3\xBCrksat"},
        {"no declaration", "<satellites><sat name=\"\xD0\x96\" flags=\"1\" position=\"1\"/></satellites>",
         "\xD0\x96"},
        {"byte-order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><satellites><sat "
         "name=\"\xD0\x96\" flags=\"1\" position=\"1\"/></satellites>",
         "\xD0\x96"},
    };
    // Captures stderr to keep any log output of the decoding out of the test output.
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const auto satellites = parse_satellites(c.file);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(satellites.size(), 1u) << c.label;
        EXPECT_EQ(satellites[0].name, c.name) << c.label;
        const std::string written = satellites_to_xml(satellites);
        // Writing goes through iso-8859-1 with references for what it lacks, yet reading back must
        // give the same UTF-8 names; the byte-order mark wins over the iso-8859-1 declaration in
        // its case.
        EXPECT_EQ(parse_satellites(written), satellites) << c.label;
    }
}

TEST(SatellitesEncoding, UnknownEncodingIsAFormatError) {
    // An encoding the reader cannot convert from fails the file instead of being read as bytes.
    EXPECT_THROW(parse_satellites(file_with("", "x-no-such-charset")), FormatError);
}

// ---- Real files -----------------------------------------------------------------------------------

// Every satellites.xml of the real settings reads whole; a save reads back to the same records,
// keeping the t2mi attributes and FEC codes, and a second save writes the same bytes.
TEST(SatellitesRealFiles, ReadAndSaveAreAFixedPoint) {
    struct Case {
        std::string folder;
        size_t satellites;
        size_t transponders;
    };
    const std::vector<Case> cases = {
        {"satxml-openpli-tuxbox", 208, 3368},
        {"e2-adil820-nilesat-motor", 248, 4156},
        {"e2-mtcnl-ziggo-cable", 233, 4181},
        {"e2v5-khaledali65-motor", 209, 3360},
    };
    for (const auto& c : cases) {
        const std::string original = read_file(fixture(c.folder));
        const auto satellites = parse_satellites(original);
        EXPECT_EQ(satellites.size(), c.satellites) << c.folder;
        size_t transponders = 0;
        for (const auto& sat : satellites) {
            transponders += sat.transponders.size();
        }
        EXPECT_EQ(transponders, c.transponders) << c.folder;

        const std::string first = satellites_to_xml(satellites);
        EXPECT_EQ(parse_satellites(first), satellites) << c.folder;
        const std::string second = satellites_to_xml(parse_satellites(first));
        const std::string third = satellites_to_xml(parse_satellites(second));
        // first may differ in layout from the original, but second and third must equal it byte
        // for byte.
        EXPECT_EQ(second, first) << c.folder;
        EXPECT_EQ(third, second) << c.folder;

        for (const std::string attribute : {"t2mi_plp_id=\"", "t2mi_pid=\"", "is_id=\"", "pls_code=\""}) {
            // Equal counts in the original and the first save show that no such attribute was lost
            // or written twice.
            EXPECT_EQ(test::count_of(first, attribute), test::count_of(original, attribute))
                << c.folder << " " << attribute;
        }
        // Files holding FEC code 10 keep every one of them through a save, rather than turning
        // them into the table's code.
        EXPECT_EQ(test::count_of(first, " fec_inner=\"10\""), test::count_of(original, " fec_inner=\"10\""))
            << c.folder;
    }
}

// The Latin-1 files' names arrive as UTF-8.
TEST(SatellitesRealFiles, Latin1NamesAreDecoded) {
    const auto satellites = get_satellites(fixture("e2-mtcnl-ziggo-cable"));
    // Position -780 is the satellite at 78.0W, whose name in the file is Latin-1.
    const auto found = std::find_if(satellites.begin(), satellites.end(),
                                    [](const Satellite& s) { return s.position == "-780"; });
    ASSERT_NE(found, satellites.end());
    EXPECT_EQ(found->name, "78.0W Sim\xC3\xB3n Bol\xC3\xADvar Ku Band");
}

}  // namespace
}  // namespace brenvik
