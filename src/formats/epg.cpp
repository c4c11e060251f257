/*
 * Reads and writes the EPG-related files. read_epg_refs walks the binary epg.dat through a
 * bounds-checked little-endian reader: it checks the magic number and header text, then collects
 * one hex key per channel while skipping over that channel's events. parse_channel_refs reads a
 * channel-reference XML file, pairing each channel's reference text with the comment that follows
 * it. channel_refs_to_xml writes such a file from a bouquet's IPTV and MARKER entries.
 */
#include "formats/epg.h"

#include <fmt/format.h>

#include <cstdint>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "formats/errors.h"
#include "formats/xml_input.h"
#include "model/identifiers.h"

namespace brenvik {
namespace {

constexpr uint32_t EPG_MAGIC = 0x98765432;
constexpr std::string_view EPG_HEADER = "ENIGMA_EPG_V7";
constexpr size_t EVENT_HEADER_SIZE = 10;

class LittleEndianReader {
public:
    explicit LittleEndianReader(std::string_view bytes) : bytes_(bytes) {}

    // `pos_` never passes the end, so the subtraction cannot wrap. Any read past the end throws
    // FormatError instead.
    std::string_view take(size_t count) {
        if (bytes_.size() - pos_ < count) {
            throw FormatError("The epg.dat file is truncated.");
        }
        const auto part = bytes_.substr(pos_, count);
        pos_ += count;
        return part;
    }

    uint8_t u8() { return static_cast<uint8_t>(take(1)[0]); }

    // Reads the four bytes from last to first, so the first byte ends up lowest. For example,
    // bytes 01 02 03 04 give 0x04030201.
    uint32_t u32() {
        const auto part = take(4);
        uint32_t value = 0;
        for (size_t i = 4; i-- > 0;) {
            value = (value << 8) | static_cast<uint8_t>(part[i]);
        }
        return value;
    }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// Comment text that cannot end the comment early or make the file invalid: no "--", no "-" at
// the end, no characters XML cannot hold, no line breaks (one channel per line).
std::string comment_text(std::string_view text) {
    std::string out;
    for (const char c : to_valid_utf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        // Line breaks become spaces; other control characters except tab are dropped before the
        // comment escaping.
        if (c == '\n' || c == '\r') {
            out += ' ';
            continue;
        }
        if (byte < 0x20 && c != '\t') {
            continue;
        }
        out += c;
    }
    return escape_comment(out);
}

// The first ten fields of an IPTV entry's reference.
std::string channel_reference(std::string_view stored_text) {
    // Only the first line counts, trimmed. At most ten fields of it are joined back with colons.
    const std::string_view line = trim(stored_text.substr(0, stored_text.find('\n')));
    const auto fields = split(line, ":");
    std::string reference;
    for (size_t i = 0; i < fields.size() && i < 10; ++i) {
        if (i > 0) {
            reference += ':';
        }
        reference += fields[i];
    }
    return reference;
}

std::string join_fields(const std::vector<std::string_view>& fields, size_t first, size_t last) {
    std::string out;
    for (size_t i = first; i < last; ++i) {
        if (i > first) {
            out += ':';
        }
        out += fields[i];
    }
    return to_upper(out);
}

void add_entry(ChannelReferences& refs, std::string_view reference, std::string_view name) {
    const auto fields = split(trim(reference), ":");
    // The keys use the 0-based fields 3 to 6, so a reference needs at least seven fields.
    if (fields.size() < 7) {
        log("Channel reference without a service key skipped: '" + std::string(reference) + "'",
            LogLevel::WARNING);
        return;
    }
    refs.entries.push_back({std::string(trim(name)), join_fields(fields, 3, 7), join_fields(fields, 3, 6)});
}

void read_channels(const pugi::xml_node& channels, ChannelReferences& refs) {
    // A comment gives an entry only when the node before it was a channel with a reference: the
    // count goes down by one for each text of a channel and up by one for each comment.
    int count = 0;
    std::string reference;
    for (const auto& child : channels.children()) {
        if (child.type() == pugi::node_comment) {
            // Trace: a channel with one text takes the count to -1. The comment after it brings
            // the count to 0 and adds an entry. A comment with no channel before it goes to 1 and
            // back to 0, adding nothing.
            if (++count != 0) {
                --count;
            } else {
                add_entry(refs, reference, child.value());
            }
            continue;
        }
        for (const auto& text : child.children()) {
            if (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata) {
                --count;
                // Only the last text node of a channel is kept as its reference.
                reference = text.value();
            }
        }
    }
}

}  // namespace

std::set<std::string> get_epg_refs(const std::string& path) {
    return reading_file(path, [&] { return read_epg_refs(read_file(path)); });
}

std::set<std::string> read_epg_refs(std::string_view bytes) {
    LittleEndianReader reader(bytes);
    if (reader.u32() != EPG_MAGIC) {
        throw FormatError("Epg file has incorrect byte order!");
    }
    if (reader.take(EPG_HEADER.size()) != EPG_HEADER) {
        throw FormatError("Unsupported format of epd.dat file!");
    }
    std::set<std::string> refs;
    const uint32_t channels = reader.u32();
    for (uint32_t channel = 0; channel < channels; ++channel) {
        const uint32_t sid = reader.u32();
        const uint32_t onid = reader.u32();
        const uint32_t tsid = reader.u32();
        const uint32_t events = reader.u32();
        for (uint32_t event = 0; event < events; ++event) {
            reader.u8();  // type
            // Each event has a type byte, a length byte and a 10-byte header. After that come
            // 4*((length-10)/4) bytes, so a length of 23 skips 12 more.
            const size_t length = reader.u8();
            reader.take(EVENT_HEADER_SIZE);
            if (length > EVENT_HEADER_SIZE) {
                reader.take(4 * ((length - EVENT_HEADER_SIZE) / 4));  // descriptor checksums
            }
        }
        // The values are read as sid, onid, tsid but written as sid:tsid:onid in upper-case hex
        // without padding. For example, sid 0x1a, tsid 1 and onid 0x70 give "1A:1:70".
        refs.insert(fmt::format("{:X}:{:X}:{:X}", sid, tsid, onid));
    }
    return refs;
}

ChannelReferences get_refs_from_xml(const std::string& path) {
    return reading_file(path, [&] { return parse_channel_refs(read_file(path)); });
}

ChannelReferences parse_channel_refs(std::string_view bytes) {
    pugi::xml_document document;
    // Comments must be parsed, since they carry the channel names and the description.
    load_xml(document, bytes, pugi::parse_default | pugi::parse_comments);
    ChannelReferences refs;
    for (const auto& child : document.children()) {
        if (child.type() == pugi::node_comment) {
            refs.description += child.value();
            refs.description += '\n';
        }
    }
    // Reads every channels element anywhere in the document, in document order.
    for (const auto& item : document.select_nodes("//channels")) {
        read_channels(item.node(), refs);
    }
    return refs;
}

std::string channel_refs_to_xml(const std::vector<BouquetService>& entries, const std::tm& created) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!--  Created in Brenvik. -->\n";
    // The date is written as day.month.year time; tm_mon counts from 0 and tm_year from 1900.
    out += fmt::format("<!--{:02}.{:02}.{:04} {:02}:{:02}:{:02}-->\n", created.tm_mday, created.tm_mon + 1,
                       created.tm_year + 1900, created.tm_hour, created.tm_min, created.tm_sec);
    out += "<channels>\n";
    for (const auto& entry : entries) {
        const std::string name = comment_text(std::string(entry.name().value_or("")));
        if (entry.type == BqServiceType::IPTV) {
            out += "<channel id=\"" + std::to_string(entry.num) + "\">" +
                   escape_xml(to_valid_utf8(channel_reference(entry.data()))) + "</channel> <!--" + name +
                   "-->\n";
        } else if (entry.type == BqServiceType::MARKER) {
            out += "<!--" + name + "-->\n";
        }
    }
    return out + "</channels>";
}

void write_refs_to_xml(const std::string& path, const std::vector<BouquetService>& entries) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The POSIX reentrant local-time conversion, which fills `local` without shared static state.
    localtime_r(&now, &local);
    write_file_atomic(path, channel_refs_to_xml(entries, local));
}

}  // namespace brenvik
