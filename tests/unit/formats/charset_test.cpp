#include "formats/charset.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "formats/charset_notes.h"
#include "formats/enigma/blacklist.h"
#include "formats/enigma/bouquets.h"
#include "formats/enigma/lamedb.h"
#include "formats/neutrino/xml.h"
#include "test_env.h"

namespace brenvik {
namespace {

using test::encoded;

// A bouquet file of names as receivers lay it out: each name on a DVB entry and its description.
std::string bouquet_text(const std::vector<std::string>& names) {
    std::string text = "#NAME " + names.front() + "\n";
    for (size_t i = 1; i < names.size(); ++i) {
        const std::string sid = std::to_string(i);
        text += "#SERVICE 1:0:19:" + sid + ":3F:1:C00000:0:0:0::" + names[i] + "\n#DESCRIPTION " + names[i] +
                "\n";
    }
    return text;
}

const std::vector<std::string> FRENCH = {"Télé Café", "France Télévisions", "Chaîne Découverte",
                                         "Ciné+ Frisson", "Ñ ß €"};
const std::vector<std::string> POLISH = {"Polskie kanały", "Telewizja Polska", "Wiadomości", "Łódź TV",
                                         "Świat"};
const std::vector<std::string> RUSSIAN = {"Русские каналы", "Первый канал", "Россия 1", "Пятый канал"};

// ---- Decoding -----------------------------------------------------------------------------------

// Valid UTF-8 is never looked at again: no copy, no guess.
TEST(Charset, ValidUtf8IsLeftAsItIs) {
    for (const std::string& text : {std::string(), std::string("#NAME Plain\n"), bouquet_text(FRENCH),
                                    "\xEF\xBB\xBF" + bouquet_text(RUSSIAN), std::string("a\0b", 3)}) {
        EXPECT_EQ(decode_non_utf8(text), std::nullopt) << text;
    }
}

// Text in a PC's character set comes back with its letters, read as the set it was written in;
// what the guess cannot read is read as WINDOWS-1252, which keeps every byte.
TEST(Charset, NoLetterIsLost) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        std::string charset;
    };
    const std::string french = bouquet_text(FRENCH);
    const std::string polish = bouquet_text(POLISH);
    const std::string russian = bouquet_text(RUSSIAN);
    const Case cases[] = {
        {"Western names", encoded(french, "CP1252"), french, "WINDOWS-1252"},
        {"Central European names", encoded(polish, "CP1250"), polish, "WINDOWS-1250"},
        {"Cyrillic names", encoded(russian, "CP1251"), russian, "WINDOWS-1251"},
        {"byte order mark kept", "\xEF\xBB\xBF" + encoded(french, "CP1252"), "\xEF\xBB\xBF" + french,
         "WINDOWS-1252"},
        // A UTF-8 file with one name pasted from a Windows program: only that name is re-read.
        {"UTF-8 with a stray byte", russian + "#NAME Caf\xE9\n", russian + "#NAME Café\n", "WINDOWS-1252"},
        // Too few letters for a sure guess: uchardet names DOS and Nordic sets here ("TÚlÚ", "Seņal").
        {"one short name", "#NAME T\xE9l\xE9\n", "#NAME Télé\n", "WINDOWS-1252"},
        {"another short name",
         "#NAME Se\xF1"
         "al\n",
         "#NAME Señal\n", "WINDOWS-1252"},
        // The five bytes WINDOWS-1252 leaves undefined keep their Latin-1 meaning.
        {"undefined bytes", "\x81\x8D\x8F\x90\x9D abc", "\u0081\u008D\u008F\u0090\u009D abc", "WINDOWS-1252"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_non_utf8(c.bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->text, c.text);
        EXPECT_EQ(decoded->charset, c.charset);
    }
}

// The notes as "FILE: CHARSET", joined with ", ".
std::string text_of(const CharsetNotes& notes) {
    std::string text;
    for (const auto& note : notes.notes()) {
        text += (text.empty() ? "" : ", ") + note.file + ": " + note.charset;
    }
    return text;
}

// Notes go to the innermost collector of the reading thread, each file once; without a collector
// a note is dropped.
TEST(Charset, NotesBelongToTheirCollector) {
    note_charset("lost", "WINDOWS-1252");
    const CharsetNotes outer;
    note_charset("blacklist", "WINDOWS-1252");
    {
        const CharsetNotes inner;
        note_charset("lamedb", "WINDOWS-1251");
        EXPECT_EQ(text_of(inner), "lamedb: WINDOWS-1251");
    }
    note_charset("blacklist", "WINDOWS-1252");
    EXPECT_EQ(text_of(outer), "blacklist: WINDOWS-1252");
}

// ---- Readers ------------------------------------------------------------------------------------

constexpr const char* TV_LINE =
    "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.a.tv\" ORDER BY bouquet\n";
const std::string TV_INDEX = std::string("#NAME Bouquets (TV)\n") + TV_LINE;
constexpr const char* RADIO_INDEX = "#NAME Bouquets (Radio)\n";

// The bouquet's name and its entries' own names, joined with "|".
std::string names_read(const std::string& folder) {
    const auto groups = enigma::BouquetsReader(folder).get();
    std::string out = groups[0].name;
    for (const auto& bouquet : groups[0].bouquets) {
        out += "|" + bouquet.name;
        for (const auto& entry : bouquet.services) {
            out += "|" + std::string(entry.name().value_or(""));
        }
    }
    return out;
}

std::string lamedb_text(const std::string& name, const std::string& provider) {
    return "eDVB services /4/\ntransponders\n00c00000:0002:0003\n\ts 11720000:27500000:0:2:192:2:0\n/\nend\n"
           "services\n0001:00c00000:0002:0003:1:0\n" +
           name + "\np:" + provider + ",c:000101\nend\n";
}

// Every reader of a settings folder reads a file written in another character set with its
// letters and notes it under its name; files in UTF-8 read as they always did and are not noted.
TEST(Charset, ReadersKeepTheLettersAndNoteTheFile) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::function<std::string(const std::string&)> read;
        std::string expected;
        std::string notes;
    };
    const std::string french = bouquet_text(FRENCH);
    const std::string french_names =
        "Bouquets (TV)|Télé Café|France Télévisions|Chaîne Découverte|Ciné+ Frisson|Ñ ß €";
    const auto with_crlf = [](std::string text) {
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
            text.replace(at, 1, "\r\n");
        }
        return text;
    };
    const auto services = [](const std::string& folder) {
        const auto read = enigma::get_services(folder, 4);
        return std::string(read.at(0).service()) + "|" + std::string(read.at(0).package());
    };
    // An attribute of the first `element` below the root of a Neutrino file.
    const auto xml_value = [](const char* file, const char* element, const char* attribute) {
        return [=](const std::string& folder) {
            return std::string(neutrino::XmlHandler::parse(folder, file)
                                   .child("zapit")
                                   .child(element)
                                   .attribute(attribute)
                                   .value());
        };
    };
    const std::string long_name = "Münchner Stadtfernsehen Südwest";
    const std::string provider = "Größe Österreich Ärzte";
    const Case cases[] = {
        {"userbouquet",
         {{"bouquets.tv", TV_INDEX},
          {"bouquets.radio", RADIO_INDEX},
          {"userbouquet.a.tv", encoded(french, "CP1252")}},
         names_read,
         french_names,
         "userbouquet.a.tv: WINDOWS-1252"},
        {"userbouquet with CR LF",
         {{"bouquets.tv", TV_INDEX},
          {"bouquets.radio", RADIO_INDEX},
          {"userbouquet.a.tv", encoded(with_crlf(french), "CP1252")}},
         names_read,
         french_names,
         "userbouquet.a.tv: WINDOWS-1252"},
        {"UTF-8 with a byte order mark and CR LF",
         {{"bouquets.tv", "\xEF\xBB\xBF" + with_crlf(TV_INDEX)},
          {"bouquets.radio", RADIO_INDEX},
          {"userbouquet.a.tv", "\xEF\xBB\xBF" + with_crlf(french)}},
         names_read,
         french_names,
         ""},
        {"index file",
         {{"bouquets.tv", encoded(std::string("#NAME Télé Café Découverte\n") + TV_LINE, "CP1252")},
          {"bouquets.radio", RADIO_INDEX},
          {"userbouquet.a.tv", "#NAME A\n"}},
         names_read,
         "Télé Café Découverte|A",
         "bouquets.tv: ISO-8859-1"},
        {"lamedb",
         {{"lamedb", encoded(lamedb_text(long_name, provider), "CP1252")}},
         services,
         long_name + "|" + provider,
         "lamedb: ISO-8859-1"},
        {"lamedb in UTF-8",
         {{"lamedb", lamedb_text(long_name, provider)}},
         services,
         long_name + "|" + provider,
         ""},
        {"blacklist",
         {{"blacklist", encoded("1:0:19:1:2:3:C00000:0:0:0::Canal Sur Andalucía €\n", "CP1252")}},
         [](const std::string& folder) { return *enigma::get_blacklist(folder).begin(); },
         "1:0:19:1:2:3:C00000:0:0:0::Canal Sur Andalucía €",
         "blacklist: WINDOWS-1252"},
        {"Neutrino file naming its encoding",
         {{"services.xml",
           encoded("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<zapit><S n=\"Ciné\"/></zapit>\n",
                   "ISO-8859-1")}},
         xml_value("services.xml", "S", "n"),
         "Ciné",
         "services.xml: ISO-8859-1"},
        {"Neutrino file naming no encoding",
         {{"bouquets.xml",
           "<zapit>\n<Bouquet name=\"" + encoded(french_names, "CP1252") + "\"/>\n</zapit>\n"}},
         xml_value("bouquets.xml", "Bouquet", "name"),
         french_names,
         "bouquets.xml: WINDOWS-1252"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = test::temp_folder("in");
        for (const auto& [name, bytes] : c.files) {
            test::write_text(folder + name, bytes);
        }
        const CharsetNotes notes;
        EXPECT_EQ(c.read(folder), c.expected);
        EXPECT_EQ(text_of(notes), c.notes);
    }
}

}  // namespace
}  // namespace brenvik
