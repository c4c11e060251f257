#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url_encoding.h"
#include "model/receiver.h"
#include "model/records.h"

namespace brenvik {

// The first field of an Enigma2 IPTV reference.
enum class StreamType { DVB_TS, NONE_TS, NONE_REC_1, NONE_REC_2, E_SERVICE_URI, E_SERVICE_HLS };
std::string_view to_text(StreamType type);  // "1", "4097", "5001", "5002", "8193", "8739"
std::optional<StreamType> stream_type_from_text(std::string_view text);
inline constexpr StreamType DEFAULT_STREAM_TYPE = StreamType::NONE_TS;

// The stored texts, as fmt format strings (filled by the functions below).
// Enigma2 IPTV entry: stream type, service type, SID, TSID, ONID, namespace, encoded URL, name, name.
inline constexpr std::string_view ENIGMA2_FAV_ID_FORMAT =
    " {}:0:{}:{:X}:{:X}:{:X}:{:X}:0:0:0:{}:{}\n#DESCRIPTION: {}\n";
// Marker made for a playlist group: number, name, name.
inline constexpr std::string_view MARKER_FORMAT = " 1:64:{}:0:0:0:0:0:0:0::{}\n#DESCRIPTION {}\n";
// Neutrino web TV key: url, description, urlkey, account, usrname, psw, type, iconsrc,
// iconsrc_b, group; an absent value is "None".
inline constexpr std::string_view NEUTRINO_FAV_ID_FORMAT = "{}::{}::{}::{}::{}::{}::{}::{}::{}::{}";

inline constexpr const char* IPTV_PICON_ID = "1_0_1_0_0_0_0_0_0_0.png";

// SID, TSID, ONID and namespace of an Enigma2 IPTV reference.
using IptvNumbers = std::array<unsigned long, 4>;

// The stored text of an IPTV entry. Enigma2: the reference with the encoded URL and the name, and
// its description line; Neutrino: the web TV key of a new entry (name and numbers unused).
std::string get_fav_id(std::string_view url, std::string_view name, SettingsType type,
                       const IptvNumbers& numbers = {}, std::string_view stream_type = "4097",
                       int service_type = 1);

std::string marker_fav_id(int number, std::string_view name);

// The Neutrino web TV key from its ten values in order; absent ones become "None".
std::string neutrino_fav_id(const std::array<std::optional<std::string>, 10>& values);

// The stream address of an entry's stored text, for any scheme (http, rtsp, udp ...); nothing
// when there is none. Enigma2's percent-encoded address comes back decoded, Neutrino's as stored.
// This is what the main window plays and probes for a stream entry.
std::optional<std::string> find_iptv_url(std::string_view fav_id, SettingsType type);

// One entry of a playlist: a MARKER service for a group, or an IPTV service with the address of
// its logo (the record has no place for it; the picon download needs it).
struct M3uEntry {
    Service service;
    std::optional<std::string> logo;
};

// The playlist's groups (as markers) and streams in order. With `detect_encoding` a playlist that
// is not UTF-8 is read as decode_non_utf8 reads it; without, UTF-8 is assumed and bytes that do not
// decode are dropped. Lines that give no entry are logged. Throws FileError when the file cannot
// be read.
std::vector<M3uEntry> parse_m3u(const std::string& path, SettingsType type, bool detect_encoding = true,
                                const IptvNumbers& numbers = {});
// The same from the file's bytes; `source` names the file in the log.
std::vector<M3uEntry> parse_m3u_data(std::string_view bytes, std::string_view source, SettingsType type,
                                     bool detect_encoding = true, const IptvNumbers& numbers = {});

// The playlist text of a bouquet's IPTV entries, grouped by the markers before them.
std::string bouquet_to_m3u(const Bouquet& bouquet, SettingsType type);

// Writes the playlist as folder/NAME.m3u, NAME being the bouquet's name with path separators
// replaced, so the file stays in the folder. Returns the file's path. Throws FileError.
std::string export_to_m3u(const std::string& folder, const Bouquet& bouquet, SettingsType type);

}  // namespace brenvik
