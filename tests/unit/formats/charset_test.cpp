#include "formats/charset.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

#include "formats/charset_notes.h"

namespace brenvik {
namespace {

// The UTF-8 text in `charset`, as a PC program would have written it.
std::string encoded(const std::string& utf8, const char* charset) {
    gsize written = 0;
    gchar* converted = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), charset, "UTF-8", nullptr,
                                 &written, nullptr);
    EXPECT_NE(converted, nullptr) << charset;
    std::string bytes = converted ? std::string(converted, written) : std::string();
    g_free(converted);
    return bytes;
}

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

}  // namespace
}  // namespace brenvik
