#pragma once

#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace brenvik {

// ---- epg.dat, the Enigma2 EPG cache -----------------------------------------------------------

// The channels that have events, as SID:TSID:ONID in upper-case hex without leading zeros.
// Only the channel list is read; the events are skipped. Throws FileError when the file cannot be
// read, FormatError for the other byte order, another format or a truncated file.
std::set<std::string> get_epg_refs(const std::string& path);
std::set<std::string> read_epg_refs(std::string_view bytes);

// ---- Channel-reference files: <channel id="...">REFERENCE</channel> <!--name--> ---------------

// One channel as read.
struct ChannelReference {
    std::string name;         // the comment after the channel, trimmed
    std::string service_key;  // SID:TSID:ONID:NS, reference fields 4 to 7, upper case
    std::string channel_key;  // SID:TSID:ONID, fields 4 to 6, upper case
};

struct ChannelReferences {
    std::vector<ChannelReference> entries;
    // The comments at the top level of the document, each followed by a line break.
    std::string description;
};

// A comment that directly follows a channel names it; other comments mark groups and give no
// entry. Throws FileError, or FormatError when the file is not XML.
ChannelReferences get_refs_from_xml(const std::string& path);
ChannelReferences parse_channel_refs(std::string_view bytes);

// The file for a bouquet's IPTV and MARKER entries (`data` the stored text, `num` the position):
// a channel line per stream, a comment line per marker; other entries are left out. Names are
// made safe for comments ("--" cannot end one early).
std::string channel_refs_to_xml(const std::vector<BouquetService>& entries, const std::tm& created);
// The same, stamped with the local time, replacing the file at `path`. Throws FileError.
void write_refs_to_xml(const std::string& path, const std::vector<BouquetService>& entries);

}  // namespace brenvik
