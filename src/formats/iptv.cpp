/*
 * Reads M3U playlists into services and writes bouquets back out as playlists, and builds and
 * parses the stored IPTV texts of both receiver kinds. parse_m3u_data decodes the bytes, then runs
 * a PlaylistReader over them line by line. The reader carries the last #EXTINF name and logo
 * forward to the URL line that follows, and turns each new group into a marker entry. get_fav_id
 * and marker_fav_id fill the format strings from the header. find_iptv_url reads an address back
 * out of such a text, and bouquet_to_m3u relies on it when it exports.
 */
#include "formats/iptv.h"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "base/text_table.h"
#include "formats/charset.h"
#include "model/identifiers.h"

namespace brenvik {
namespace {

// This maps each stream type to the first field of an Enigma2 reference; the same table serves
// both to_text and stream_type_from_text.
constexpr TextTable<StreamType, 6> STREAM_TYPES = {{
    {StreamType::DVB_TS, "1"},
    {StreamType::NONE_TS, "4097"},
    {StreamType::NONE_REC_1, "5001"},
    {StreamType::NONE_REC_2, "5002"},
    {StreamType::E_SERVICE_URI, "8193"},
    {StreamType::E_SERVICE_HLS, "8739"},
}};

// ---- Decoding --------------------------------------------------------------------------------

std::string decode_playlist(std::string_view bytes, bool detect) {
    std::string text;
    // Without detection, bytes that are not valid UTF-8 are dropped. With detection, a text that
    // decode_non_utf8 does not decode is kept byte for byte.
    if (!detect) {
        text = drop_invalid_utf8(bytes);
    } else if (auto decoded = decode_non_utf8(bytes)) {
        text = std::move(decoded->text);
    } else {
        text = std::string(bytes);
    }
    // A leading UTF-8 byte order mark is removed after decoding, so it cannot stick to "#EXTM3U"
    // or the first entry.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    return text;
}

// ---- #EXTINF -----------------------------------------------------------------------------------

// Where the title begins: after the first comma outside the quoted attribute values (titles and
// values may both hold commas); the last comma when the quotes do not pair up.
std::optional<size_t> title_comma(std::string_view line) {
    // A double quote toggles the quoted state. For `#EXTINF:-1 group-title="A, B",News`, the comma
    // inside the quotes is skipped and the title starts after the comma before "News".
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ',' && !quoted) {
            return i;
        }
    }
    const size_t last = line.rfind(',');
    return last == std::string_view::npos ? std::nullopt : std::optional(last);
}

// The key="value" attributes of an #EXTINF line's head; nothing when it has none.
std::optional<std::map<std::string, std::string>> extinf_attributes(std::string_view head) {
    const auto pieces = split(head, "\"");
    // The pieces alternate between the text before a value and the value itself. At least three
    // pieces are needed for one complete key="value" pair.
    if (pieces.size() < 3) {
        return std::nullopt;
    }
    std::map<std::string, std::string> attributes;
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        std::string_view key = pieces[i];
        // The trailing '=' and blanks are trimmed, and then only the word after the last blank is
        // kept. For example, "#EXTINF:-1 tvg-logo=" becomes "tvg-logo".
        const auto key_end = key.find_last_not_of(" \t=");
        key = key_end == std::string_view::npos ? std::string_view() : key.substr(0, key_end + 1);
        const auto key_start = key.find_last_of(" \t");  // past "#EXTINF:-1" before the first key
        if (key_start != std::string_view::npos) {
            key.remove_prefix(key_start + 1);
        }
        // Keys are lowercased, and emplace keeps the first value when a key repeats.
        attributes.emplace(to_lower(key), std::string(pieces[i + 1]));
    }
    return attributes;
}

class PlaylistReader {
public:
    PlaylistReader(std::string_view source, SettingsType type, const IptvNumbers& numbers)
        : source_(source), type_(type), numbers_(numbers) {}

    std::vector<M3uEntry> read(std::string_view text) {
        // Lines are handled as they come. A URL line takes the name and logo left by the most
        // recent #EXTINF line.
        for (const auto line : split_lines(text)) {
            if (line.starts_with("#EXTINF")) {
                read_extinf(line);
            } else if (line.starts_with("#EXTGRP") && type_ == SettingsType::ENIGMA_2) {
                std::string_view group = line.substr(7);
                if (group.starts_with(':')) {
                    group.remove_prefix(1);
                }
                add_group(trim(group));
            } else if (!line.starts_with("#")) {
                read_url(line);
            }
        }
        // The collected entries are moved out, so a reader gives its entries only once.
        return std::move(entries_);
    }

private:
    void read_extinf(std::string_view line) {
        const auto comma = title_comma(line);
        name_ = comma ? std::string(trim(line.substr(*comma + 1))) : std::string();
        const auto attributes = extinf_attributes(line.substr(0, comma.value_or(line.size())));
        if (!attributes) {
            return;  // the logo of the entry before stays in effect
        }
        const auto logo = attributes->find("tvg-logo");
        logo_ = logo == attributes->end() ? std::nullopt : std::optional(logo->second);
        const auto group = attributes->find("group-title");
        if (group != attributes->end()) {
            add_group(group->second);
        }
    }

    void add_group(std::string_view group) {
        // Empty names and groups already seen are skipped, so each group produces one marker at
        // its first appearance. Marker numbers count up from 1.
        if (group.empty() || !groups_.emplace(group).second) {
            return;
        }
        const std::string fav_id = marker_fav_id(marker_number_++, group);
        Service marker(Service::Texts{.service = group, .service_type = "MARKER", .fav_id = fav_id});
        entries_.push_back({std::move(marker), std::nullopt});
    }

    void read_url(std::string_view line) {
        const std::string url(trim(line));
        IptvNumbers numbers = numbers_;
        // The SID is replaced by a counter that starts at 1, so each stream of one playlist gets
        // its own SID. The other three numbers come from the caller.
        numbers[0] = service_id_++;
        const std::string fav_id = get_fav_id(url, name_, type_, numbers);
        // A URL without a preceding name, or one whose text comes out empty, is logged and yields
        // no entry.
        if (name_.empty() || url.empty() || fav_id.empty()) {
            log(fmt::format("*.m3u* parse error ['{}']: name[{}], url[{}], fav id[{}]", source_, name_, url,
                            fav_id));
            return;
        }
        Service service(Service::Texts{.service = name_,
                                       .service_type = "IPTV",
                                       .picon_id = IPTV_PICON_ID,
                                       .data_id = url,
                                       .fav_id = fav_id});
        service.coded = true;
        entries_.push_back({std::move(service), logo_});
    }

    std::string_view source_;
    SettingsType type_;
    IptvNumbers numbers_;
    int marker_number_ = 1;
    unsigned long service_id_ = 1;
    std::string name_;
    std::optional<std::string> logo_;
    std::set<std::string, std::less<>> groups_;
    std::vector<M3uEntry> entries_;
};

// ---- Finding the address in a stored text ----------------------------------------------------

// Whether `text` starts with a scheme and "://" ("rtsp://...").
bool starts_with_scheme(std::string_view text) {
    const size_t end = text.find("://");
    if (end == 0 || end == std::string_view::npos || !g_ascii_isalpha(text[0])) {
        return false;
    }
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char c) { return g_ascii_isalnum(c) || c == '+' || c == '.' || c == '-'; });
}

// Whether `text` is a port, alone or before a path: "8080" or "8080/live".
bool is_port(std::string_view text) {
    const size_t digits = text.find_first_not_of("0123456789");
    // At least one leading digit is required, followed by the end of the text or a '/'. So "8080"
    // and "8080/live" pass, while "Name" fails at position 0.
    return digits != 0 && (digits == std::string_view::npos || text[digits] == '/');
}

std::optional<std::string> find_enigma_url(std::string_view fav_id) {
    const std::string_view line = trim(fav_id.substr(0, fav_id.find('\n')));
    // A reference as Enigma2 reads it: the eleventh field is the address, its ":" encoded.
    const auto fields = split(line, ":");
    // The encoded URL sits in field 11 because get_fav_id percent-encodes its ':'. If it does not
    // decode to an address with a scheme, the text is scanned by hand instead.
    if (fields.size() >= 11) {
        std::string url = percent_decode(fields[10]);
        if (starts_with_scheme(url)) {
            return url;
        }
    }
    // A reference written by hand may hold the address with its ":" as they are: from the first
    // field that starts with a scheme up to the name after the last ":", unless that ":" is the
    // port's (the name must then hold no ":").
    size_t start = std::string_view::npos;
    for (size_t pos = line.find(':'); pos != std::string_view::npos; pos = line.find(':', pos + 1)) {
        if (starts_with_scheme(line.substr(pos + 1))) {
            start = pos + 1;
            break;
        }
    }
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    size_t end = line.rfind(':');
    if (end < line.find("://", start) + 3 || is_port(line.substr(end + 1))) {
        end = std::string_view::npos;
    }
    return percent_decode(line.substr(start, end == std::string_view::npos ? end : end - start));
}

std::optional<std::string> find_neutrino_url(std::string_view fav_id) {
    if (!starts_with_scheme(fav_id)) {
        return std::nullopt;
    }
    // The address is the first value of the key; a description, empty or not, follows it. An
    // IPv6 host's "::" is inside brackets.
    size_t from = 0;
    if (const size_t host = fav_id.find("://["); host != std::string_view::npos) {
        from = std::min(fav_id.find(']', host), fav_id.size());
    }
    const size_t end = fav_id.find("::", from);
    return std::string(fav_id.substr(0, end));
}

std::string one_line(std::string_view text) {
    // Line breaks become spaces so that a name or address cannot split a playlist line.
    std::string out(text);
    for (char& c : out) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return out;
}

}  // namespace

std::string_view to_text(StreamType type) {
    // A type missing from the table gives an empty text.
    return to_text(STREAM_TYPES, type).value_or("");
}

std::optional<StreamType> stream_type_from_text(std::string_view text) {
    return from_text(STREAM_TYPES, text);
}

std::string get_fav_id(std::string_view url, std::string_view name, SettingsType type,
                       const IptvNumbers& numbers, std::string_view stream_type, int service_type) {
    if (type == SettingsType::NEUTRINO_MP) {
        // Neutrino keys carry neither name nor numbers. The URL is the first value, and the
        // remaining nine are fixed defaults, with "None" standing for an absent value.
        return neutrino_fav_id(
            {std::string(url), "", "0", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", "", "1"});
    }
    // The numbers are written in uppercase hexadecimal, and the URL is percent-encoded so its ':'
    // cannot break the fields. The name appears twice, once in the reference and once in the
    // description line.
    return fmt::format(ENIGMA2_FAV_ID_FORMAT, stream_type, service_type, numbers[0], numbers[1], numbers[2],
                       numbers[3], percent_encode(url), name, name);
}

std::string marker_fav_id(int number, std::string_view name) {
    return fmt::format(MARKER_FORMAT, number, name, name);
}

std::string neutrino_fav_id(const std::array<std::optional<std::string>, 10>& values) {
    std::array<std::string_view, 10> texts;
    for (size_t i = 0; i < values.size(); ++i) {
        texts[i] = values[i] ? std::string_view(*values[i]) : std::string_view("None");
    }
    return fmt::format(NEUTRINO_FAV_ID_FORMAT, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5],
                       texts[6], texts[7], texts[8], texts[9]);
}

std::optional<std::string> find_iptv_url(std::string_view fav_id, SettingsType type) {
    return type == SettingsType::NEUTRINO_MP ? find_neutrino_url(fav_id) : find_enigma_url(fav_id);
}

std::vector<M3uEntry> parse_m3u(const std::string& path, SettingsType type, bool detect_encoding,
                                const IptvNumbers& numbers) {
    // The whole file is read, passed through refuse_long_lines, and then parsed with its path
    // naming it in the log.
    const std::string bytes = read_file(path);
    refuse_long_lines(bytes, path);
    return parse_m3u_data(bytes, path, type, detect_encoding, numbers);
}

std::vector<M3uEntry> parse_m3u_data(std::string_view bytes, std::string_view source, SettingsType type,
                                     bool detect_encoding, const IptvNumbers& numbers) {
    return PlaylistReader(source, type, numbers).read(decode_playlist(bytes, detect_encoding));
}

std::string bouquet_to_m3u(const Bouquet& bouquet, SettingsType type) {
    std::string out = "#EXTM3U\n";
    std::string group;
    for (const auto& entry : bouquet.services) {
        if (entry.type == BqServiceType::MARKER) {
            // A marker starts a new group for the entries after it, and a marker without a name
            // clears the group.
            group = one_line(std::string(entry.name().value_or("")));
            continue;
        }
        if (entry.type != BqServiceType::IPTV) {
            continue;
        }
        // Only IPTV entries whose stored text yields an address are written; every other kind of
        // entry is skipped.
        const auto url = find_iptv_url(entry.data(), type);
        if (!url) {
            continue;
        }
        out += "#EXTINF:-1," + one_line(std::string(entry.name().value_or(""))) + "\n";
        if (!group.empty()) {
            // The group line is repeated under each entry of the group rather than written once.
            out += "#EXTGRP:" + group + "\n";
        }
        out += std::string(trim(one_line(*url))) + "\n";
    }
    return out;
}

std::string export_to_m3u(const std::string& folder, const Bouquet& bouquet, SettingsType type) {
    std::string name = bouquet.name;
    for (char& c : name) {
        // Slashes, backslashes and NUL characters become '_', so "News/HD" is written as
        // "News_HD.m3u".
        if (c == '/' || c == '\\' || c == '\0') {
            c = '_';
        }
    }
    const std::string path = safe_join(folder, name + ".m3u");
    // The file is replaced atomically through write_file_atomic, and the resulting path is
    // returned to the caller.
    write_file_atomic(path, bouquet_to_m3u(bouquet, type));
    return path;
}

}  // namespace brenvik
