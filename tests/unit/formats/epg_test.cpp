/*
 * Tests the epg.dat reader and the channel-reference XML writer and reader. Helpers build epg.dat
 * bytes in memory, so `read_epg_refs` is checked on exact layouts and truncations, and
 * `get_epg_refs` on the same bytes read from a file. The XML tests check the writer's output byte
 * for byte, read it back with `get_refs_from_xml`, and pass hand-written XML to
 * `parse_channel_refs` for comment pairing, short references, entities and malformed input.
 */
#include "formats/epg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "formats/errors.h"
#include "test_env.h"

namespace brenvik {
namespace {

// ---- epg.dat ------------------------------------------------------------------------------------

std::string u32(uint32_t value) {
    // Little-endian: 0x98765432 becomes the bytes 32 54 76 98, so the "other byte order" case,
    // which writes 98 76 54 32, is the same magic in the opposite order.
    std::string out;
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

// Ids of one channel plus one length byte per event; the lengths only decide how many bytes
// `epg_file` writes for each event.
struct EpgChannel {
    uint32_t sid;
    uint32_t onid;
    uint32_t tsid;
    std::vector<uint8_t> event_lengths;
};

// Layout: magic, the 13-byte version string, channel count, then for each channel sid, onid, tsid
// and event count. Each event is 0x01, its length byte, 10 header bytes and 4*((length-10)/4)
// checksum bytes. Length 22 gives 3 checksums (12 bytes); 13 gives none and 14 gives one. Length 0
// still writes the 10 header bytes.
std::string epg_file(const std::vector<EpgChannel>& channels) {
    std::string out = u32(0x98765432) + "ENIGMA_EPG_V7" + u32(static_cast<uint32_t>(channels.size()));
    for (const auto& channel : channels) {
        out += u32(channel.sid) + u32(channel.onid) + u32(channel.tsid) +
               u32(static_cast<uint32_t>(channel.event_lengths.size()));
        for (const uint8_t length : channel.event_lengths) {
            out += '\x01';
            out += static_cast<char>(length);
            out += std::string(10, '\x7F');  // the event header
            if (length > 10) {
                out += std::string(4 * ((length - 10) / 4), '\x55');  // checksums
            }
        }
    }
    return out;
}

TEST(EpgDat, ReadsTheChannelsSkippingEvents) {
    struct Case {
        std::vector<EpgChannel> channels;
        std::set<std::string> refs;
    };
    // Refs are sid:tsid:onid in upper-case hex, so {0x445D, 1, 0x453} reads as "445D:453:1". An
    // empty channel list yields an empty set.
    const std::vector<Case> cases = {
        {{{0x445D, 1, 0x453, {10, 22}}}, {"445D:453:1"}},
        {{{0x1, 0x70, 0x0, {}}, {0xFFFFFFFF, 0x1, 0x2, {0, 13, 14, 255}}}, {"1:0:70", "FFFFFFFF:2:1"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_epg_refs(epg_file(c.channels)), c.refs);
    }
    const std::string path = test::temp_folder("epg") + "epg.dat";
    test::write_text(path, epg_file(cases[0].channels));
    EXPECT_EQ(get_epg_refs(path), cases[0].refs);
}

TEST(EpgDat, Failures) {
    // The file header is 21 bytes: 4 magic, 13 version and 4 count. A cut at 10 bytes falls inside
    // it, and a cut at 30 bytes falls 9 bytes into the 16-byte channel record.
    const std::string good = epg_file({{0x445D, 1, 0x453, {10, 22}}});
    struct Case {
        std::string label;
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"other byte order", "\x98\x76\x54\x32" + good.substr(4), "Epg file has incorrect byte order!"},
        {"other format", u32(0x98765432) + "ENIGMA_EPG_V8" + good.substr(17),
         "Unsupported format of epd.dat file!"},
        {"empty", "", "The epg.dat file is truncated."},
        {"cut in the header", good.substr(0, 10), "The epg.dat file is truncated."},
        {"cut in a channel", good.substr(0, 30), "The epg.dat file is truncated."},
        {"cut in the checksums", good.substr(0, good.size() - 1), "The epg.dat file is truncated."},
    };
    for (const auto& c : cases) {
        try {
            read_epg_refs(c.bytes);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.label;
        }
    }
    // A missing file fails as a FileError, not as a FormatError.
    EXPECT_THROW(get_epg_refs(test::temp_folder("none") + "epg.dat"), FileError);
    // Read from a file, the message says which.
    const auto cut = test::temp_folder("cut") + "epg.dat";
    test::write_text(cut, good.substr(0, 30));
    try {
        get_epg_refs(cut);
        ADD_FAILURE() << "no error";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), cut + ": The epg.dat file is truncated.");
    }
}

// ---- Channel-reference files --------------------------------------------------------------------

std::tm fixed_time() {
    // tm_mon counts from zero, so 2 is the third month, which the expected header prints as "03".
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    return t;
}

BouquetService entry(std::string name, BqServiceType type, std::string data, int num) {
    BouquetService e;
    e.set_name(name);
    e.type = type;
    e.set_data(std::move(data));
    e.num = num;
    return e;
}

// The leading space and the "#DESCRIPTION" line mirror a bouquet entry's raw data; the writer
// keeps only the first ten reference fields.
const std::string IPTV_TEXT = " 4097:0:1:A:0:0:0:0:0:0:http%3a//x:Name\n#DESCRIPTION: Name\n";

TEST(ChannelRefsWriter, IsByteExact) {
    const std::vector<BouquetService> entries = {
        entry("Group & more", BqServiceType::MARKER, " 1:64:1:0:0:0:0:0:0:0::Group\n#DESCRIPTION Group\n", 1),
        entry("Name", BqServiceType::IPTV, IPTV_TEXT, 3),
        entry("DVB", BqServiceType::DEFAULT, "1:2:3:0", 4),
        entry("<b>", BqServiceType::IPTV, "4097:0:1:B:0:0:0:0:0:0:http%3a//y&z:<b>", 5),
    };
    // Markers become bare comments and the DEFAULT entry is left out. Each IPTV entry takes `num`
    // as its id, and names go into comments unescaped ("&", "<b>").
    EXPECT_EQ(channel_refs_to_xml(entries, fixed_time()),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<!--  Created in Brenvik. -->\n"
              "<!--05.03.2024 07:08:09-->\n"
              "<channels>\n"
              "<!--Group & more-->\n"
              "<channel id=\"3\">4097:0:1:A:0:0:0:0:0:0</channel> <!--Name-->\n"
              "<channel id=\"5\">4097:0:1:B:0:0:0:0:0:0</channel> <!--<b>-->\n"
              "</channels>");
}

TEST(ChannelRefsReader, ReadsWhatTheWriterWrote) {
    const std::string path = test::temp_folder("refs") + "News.xml";
    write_refs_to_xml(path, {entry("Name", BqServiceType::IPTV, IPTV_TEXT, 3)});
    const auto refs = get_refs_from_xml(path);
    ASSERT_EQ(refs.entries.size(), 1u);
    EXPECT_EQ(refs.entries[0].name, "Name");
    // The service key is reference fields 4 to 7 and the channel key fields 4 to 6.
    EXPECT_EQ(refs.entries[0].service_key, "A:0:0:0");
    EXPECT_EQ(refs.entries[0].channel_key, "A:0:0");
    EXPECT_TRUE(refs.description.starts_with("  Created in Brenvik. \n")) << refs.description;
    // Two newlines: one for each comment before `<channels>`, the tool line and the timestamp.
    EXPECT_EQ(std::count(refs.description.begin(), refs.description.end(), '\n'), 2);
}

// Only a comment right after a channel with a reference names an entry.
TEST(ChannelRefsReader, CommentsNameTheChannelBeforeThem) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!-- first -->\n<!--second-->\n"
        "<channels>\n"
        "  <!-- a group -->\n"
        "  <channel id=\"a\">1:0:1:445d:453:1:c00000:0:0:0:</channel> <!--  One  -->\n"
        "  <!-- a second comment gives nothing -->\n"
        "  <channel id=\"b\">1:0:1:2:3:4</channel><!-- too short: skipped -->\n"
        "  <channel id=\"c\"></channel><!-- no reference: nothing -->\n"
        "  <channel id=\"d\"><![CDATA[1:0:19:5:6:7:8:0:0:0:]]></channel><!--Two-->\n"
        "</channels>\n"
        "<!-- after -->\n";
    // Anything the parser prints while skipping bad channels is captured and discarded so it does
    // not clutter the test output.
    testing::internal::CaptureStderr();
    const auto refs = parse_channel_refs(xml);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(refs.entries.size(), 2u);
    EXPECT_EQ(refs.entries[0].name, "One");
    // Lower-case hex "445d" in the reference comes back upper-cased, and the spaces around "One"
    // are trimmed.
    EXPECT_EQ(refs.entries[0].service_key, "445D:453:1:C00000");
    EXPECT_EQ(refs.entries[0].channel_key, "445D:453:1");
    EXPECT_EQ(refs.entries[1].name, "Two");
    EXPECT_EQ(refs.entries[1].service_key, "5:6:7:8");
    EXPECT_EQ(refs.description, " first \nsecond\n after \n");
}

TEST(ChannelRefsReader, Failures) {
    EXPECT_THROW(get_refs_from_xml(test::temp_folder("none") + "x.xml"), FileError);
    // An unclosed `<channel>` makes the XML malformed, which surfaces as a FormatError.
    EXPECT_THROW(parse_channel_refs("<channels><channel>1:0</channels>"), FormatError);
    const std::string bomb =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE channels [<!ENTITY a \"1:0:1:2:3:4:5:0:0:0\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c SYSTEM \"file:///etc/hostname\">]>\n"
        "<channels><channel id=\"1\">&b;&c;</channel><!--X--></channels>";
    testing::internal::CaptureStderr();
    const auto refs = parse_channel_refs(bomb);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(refs.entries.empty()) << "entities stay unexpanded, so there is no reference";
}

// Names are written into comments; none of them may end a comment early or break the file, and
// each still names its channel when read back.
TEST(ChannelRefsWriter, NamesCannotBreakComments) {
    const std::vector<std::string> names = {"A--B", "ends-", "--", "x-->y<!--z", "-", "Tab\tand\nline", "ok"};
    std::vector<BouquetService> entries;
    // Each name gets an IPTV entry with sid i+1 and a marker entry with the same name, so both
    // kinds of comment are exercised.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string sid = std::to_string(i + 1);
        entries.push_back(entry(names[i], BqServiceType::IPTV,
                                "4097:0:1:" + sid + ":0:0:0:0:0:0:http%3a//x:n", static_cast<int>(i)));
        entries.push_back(entry(names[i], BqServiceType::MARKER, " 1:64:1:0:0:0:0:0:0:0::m\n", 0));
    }
    const std::string xml = channel_refs_to_xml(entries, fixed_time());

    // Every comment's text is XML-valid: no "--" inside, no "-" at its end.
    size_t comments = 0;
    for (size_t open = xml.find("<!--"); open != std::string::npos; open = xml.find("<!--", open + 4)) {
        const size_t close = xml.find("-->", open + 4);
        ASSERT_NE(close, std::string::npos);
        const std::string text = xml.substr(open + 4, close - open - 4);
        EXPECT_EQ(text.find("--"), std::string::npos) << text;
        EXPECT_FALSE(text.ends_with("-")) << text;
        open = close;
        ++comments;
    }
    // Two header comments plus one comment per entry, and there are two entries per name.
    EXPECT_EQ(comments, 2 + 2 * names.size());

    // Markers carry no reference, so only the IPTV entries come back, in order.
    const auto refs = parse_channel_refs(xml);
    ASSERT_EQ(refs.entries.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(refs.entries[i].service_key, std::to_string(i + 1) + ":0:0:0");
        EXPECT_FALSE(refs.entries[i].name.empty() && !names[i].empty()) << names[i];
    }
    // The writer breaks "--" with a space, which is how "A--B" reads back.
    EXPECT_EQ(refs.entries[0].name, "A- -B");
    EXPECT_EQ(refs.entries[6].name, "ok");
}

}  // namespace
}  // namespace brenvik
