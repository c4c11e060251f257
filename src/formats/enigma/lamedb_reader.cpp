#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <set>
#include <unordered_set>
#include <utility>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "base/text_buffer.h"
#include "formats/charset.h"
#include "formats/enigma/blacklist.h"
#include "formats/enigma/lamedb.h"
#include "formats/enigma/transponder_index.h"
#include "formats/errors.h"
#include "model/code_tables.h"
#include "model/enums.h"
#include "model/identifiers.h"

namespace brenvik::enigma {
namespace {

// The first six fields of a data line, without allocating.
struct DataFields {
    std::array<std::string_view, 6> at;
    size_t count = 0;
};

DataFields data_fields(std::string_view data_id) {
    // A plain loop: the fields are a few characters each, too short for find() to pay.
    DataFields fields;
    const char* const begin = data_id.data();
    const char* const end = begin + data_id.size();
    const char* start = begin;
    for (const char* at = begin;; ++at) {
        if (at == end || *at == ':') {
            fields.at[fields.count++] = std::string_view(start, static_cast<size_t>(at - start));
            if (at == end || fields.count == fields.at.size()) {
                break;
            }
            start = at + 1;
        }
    }
    return fields;
}

// The decimal type field in upper-case hexadecimal, as the reference holds it, written into
// `buffer`; nothing when the field is not a number.
std::optional<std::string_view> reference_type(std::string_view type, char (&buffer)[24]) {
    long value = 0;
    const auto* end = type.data() + type.size();
    const auto [ptr, ec] = std::from_chars(type.data(), end, value);
    if (type.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    char* out = buffer;
    unsigned long magnitude = static_cast<unsigned long>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0UL - magnitude;
    }
    char* const written = std::to_chars(out, buffer + sizeof buffer, magnitude, 16).ptr;
    for (char* c = out; c != written; ++c) {
        if (*c >= 'a' && *c <= 'z') {
            *c = static_cast<char>(*c - 'a' + 'A');
        }
    }
    return std::string_view(buffer, static_cast<size_t>(written - buffer));
}

// Copies `text` to `out`; the end of the copy.
char* put_text(char* out, std::string_view text) {
    for (const char c : text) {
        *out++ = c;
    }
    return out;
}

// As append_stripped_hex, at `out`, which has room for the field and one byte more; the end of
// what was written.
char* put_stripped_hex(char* out, std::string_view field) {
    size_t first = 0;
    while (first < field.size() && field[first] == '0') {
        ++first;
    }
    if (first == field.size()) {
        *out++ = '0';
        return out;
    }
    for (const char c : field.substr(first)) {
        *out++ = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

// Makes the records of a database. Their texts are views into the database's text, and the ones
// made here (keys, picon names, names with characters removed) go into the same buffer, so a
// service costs no allocation of its own.
class ServiceBuilder {
public:
    // Every service looks its reference up in the blacklist: a hash set answers with one
    // comparison, where the sorted set compared a dozen references with long common prefixes.
    ServiceBuilder(const TransponderMap& transponders, const std::set<std::string>& blacklist,
                   const std::shared_ptr<TextBuffer>& buffer, std::vector<Service>& out)
        : transponders_(transponders),
          blacklist_(blacklist.begin(), blacklist.end()),
          buffer_(*buffer),
          owner_(buffer),
          out_(out) {
        for (const auto& reference : blacklist) {
            const auto fields = split(reference, ":");
            if (fields.size() > 3) {
                listed_sids_.set(sid_bit(fields[3]));
            }
        }
    }

    void add(std::string_view data_line, std::string_view name, std::string_view tail) {
        std::string_view data_id = data_line;
        if (std::any_of(data_line.begin(), data_line.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
            data_id = buffer_.keep(to_lower(data_line));
        }
        auto fields = data_fields(data_id);
        if (fields.count >= 4 && (fields.at[2].size() < 4 || fields.at[3].size() < 4)) {
            data_id = buffer_.keep(normalise_data_id(data_id));
            fields = data_fields(data_id);
        }
        // The transponder key is fields 2 to 4.
        const std::string_view key =
            fields.count >= 4 ? fields_span(fields.at[1], fields.at[3]) : key_of(data_id);
        const std::uint32_t transponder = transponders_.find(key);
        if (!transponder) {
            ++dropped_;
            return;
        }

        Service& s = out_.emplace_back();
        s.set_view(Service::DATA_ID, data_id, owner_);
        const std::string_view type = fields.count > 4 ? fields.at[4] : std::string_view();
        s.set_view(Service::SSID, fields.at[0]);
        if (fields.count >= 4) {
            // Built in place, byte by byte: the general helpers below allocate for every part,
            // and even a copy call per part tells on databases of 100,000 services. The key is
            // SID:TSID:ONID:NS, each without leading zeros and in upper case.
            // Room for either text: the key is at most the data line's fields with a digit for
            // each empty one, and the picon name adds the type (under 24) and 15 bytes to it.
            const size_t room = data_id.size() + 64;
            if (scratch_.size() < 2 * room) {
                scratch_.resize(2 * room);
            }
            char* const key_start = scratch_.data();
            char* at = put_stripped_hex(key_start, fields.at[0]);
            const std::string_view sid(key_start, static_cast<size_t>(at - key_start));
            *at++ = ':';
            at = put_stripped_hex(at, fields.at[2]);
            *at++ = ':';
            at = put_stripped_hex(at, fields.at[3]);
            *at++ = ':';
            at = put_stripped_hex(at, fields.at[1]);
            const std::string_view fav_id =
                buffer_.keep(std::string_view(key_start, static_cast<size_t>(at - key_start)));
            s.set_view(Service::FAV_ID, fav_id);
            char hex[24];
            if (const auto type_hex = reference_type(type, hex)) {
                // 1_0_TYPE_SID_TSID_ONID_NS_0_0_0.png
                constexpr std::string_view PICON_END = "_0_0_0.png";
                char* const picon_start = key_start + room;
                char* out = put_text(picon_start, "1_0_");
                out = put_text(out, *type_hex);
                *out++ = '_';
                for (const char c : fav_id) {
                    *out++ = c == ':' ? '_' : c;
                }
                out = put_text(out, PICON_END);
                s.set_view(Service::PICON_ID, buffer_.keep(std::string_view(
                                                  picon_start, static_cast<size_t>(out - picon_start))));
                // The fourth field of a reference is the sid: most services are ruled out by it
                // without making their reference.
                if (!blacklist_.empty() && listed_sids_.test(sid_bit(sid))) {
                    reference_.assign("1:0:").append(*type_hex).append(":").append(fav_id).append(":0:0:0:");
                    s.locked = blacklist_.count(reference_) > 0;
                }
            }
        } else {
            const std::string fav_id = enigma_fav_id(data_id);
            s.set_view(Service::FAV_ID, buffer_.keep(fav_id));
            if (const auto reference = enigma_reference(type, fav_id)) {
                s.set_view(Service::PICON_ID, buffer_.keep(enigma_picon_id(*reference)));
                s.locked = blacklist_.count(*reference) > 0;
            }
        }

        bool flags_seen = false;
        bool package_seen = false;
        for (size_t start = 0; start <= tail.size();) {
            auto end = tail.find(',', start);
            if (end == std::string_view::npos) {
                end = tail.size();
            }
            const auto entry = tail.substr(start, end - start);
            if (entry.size() >= 2 && entry[1] == ':') {
                if (entry[0] == 'C') {
                    s.coded = true;
                } else if (entry[0] == 'f' && !flags_seen) {
                    flags_seen = true;
                    const auto flags = parse_flags(entry.substr(2));
                    s.hide = flags && is_hide(*flags);
                } else if (entry[0] == 'p' && !package_seen) {
                    package_seen = true;
                    s.set_view(Service::PACKAGE, entry.substr(2));
                }
            }
            start = end + 1;
        }

        s.set_view(Service::FLAGS_CAS, tail);
        s.set_view(Service::SERVICE, has_non_printable(name) ? buffer_.keep(printable_name(name)) : name);
        s.set_view(Service::SERVICE_TYPE, code_text_view(SERVICE_TYPE, type).value_or("Data"));
        s.on_transponder = transponders_.fields(transponder);
        if (const std::string* const error = transponders_.error(transponder)) {
            log("Parse error [parse_services]: " + *error);
        }
    }

    void report(std::string_view file) const {
        if (dropped_) {
            log(std::string(file) + ": " + std::to_string(dropped_) +
                    " services dropped: their transponder is missing.",
                LogLevel::WARNING);
        }
    }

private:
    const TransponderMap& transponders_;
    // A few bits of a hash of the sid.
    static size_t sid_bit(std::string_view sid) {
        std::uint32_t hash = 2166136261U;
        for (const char c : sid) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
        }
        return hash % SID_BITS;
    }

    // Blacklists run to a few thousand references: enough bits that few services pass by chance.
    static constexpr size_t SID_BITS = size_t{1} << 16;

    const std::unordered_set<std::string, KeyHash, std::equal_to<>> blacklist_;
    // The sids that the blacklist's references hold, by sid_bit.
    std::bitset<SID_BITS> listed_sids_;
    TextBuffer& buffer_;
    std::shared_ptr<const void> owner_;
    std::vector<Service>& out_;
    size_t dropped_ = 0;
    // Reused from service to service.
    std::string scratch_;
    std::string reference_;
};

// ---- Checks -------------------------------------------------------------------------------------

// What reading errors name: the file read, or "lamedb" for a text that comes from no file.
struct Source {
    std::string name;
    bool is_file = false;

    // A wrong header: the text the user knows, after the file when there is one.
    FormatError unsupported(std::string_view message) const {
        return FormatError(is_file ? name + ": " + std::string(message) : std::string(message));
    }

    // "NAME: line N: WHAT", N being the line of `at` (a position in `text`, counted from 1).
    FormatError at(std::string_view text, const char* at, std::string_view what) const {
        auto offset =
            static_cast<size_t>(std::clamp(at, text.data(), text.data() + text.size()) - text.data());
        if (offset == text.size() && ends_with(text, "\n")) {
            --offset;  // the end of the file is on its last line
        }
        const auto line = 1 + std::count(text.data(), text.data() + offset, '\n');
        return FormatError(name + ": line " + std::to_string(line) + ": " + std::string(what));
    }
};

// A line as a message quotes it: a damaged file may hold lines of any length.
std::string quoted(std::string_view line) {
    constexpr size_t SHOWN = 60;
    return "'" + std::string(line.substr(0, SHOWN)) + (line.size() > SHOWN ? "...'" : "'");
}

bool is_hex(std::string_view field) {
    return !field.empty() && std::all_of(field.begin(), field.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Whether the text starts with `count` colon-separated hexadecimal fields, and has no more when
// `exact`: a transponder key namespace:tsid:onid, or the sid:namespace:tsid:onid of a data line.
bool has_hex_fields(std::string_view text, int count, bool exact) {
    for (int i = 0; i < count; ++i) {
        const auto colon = text.find(':');
        const bool last = i + 1 == count;
        if (!is_hex(text.substr(0, colon)) ||
            (last ? exact && colon != std::string_view::npos : colon == std::string_view::npos)) {
            return false;
        }
        text.remove_prefix(colon == std::string_view::npos ? text.size() : colon + 1);
    }
    return true;
}

bool is_transponder_key(std::string_view key) {
    return has_hex_fields(key, 3, true);
}

bool is_data_line(std::string_view line) {
    return has_hex_fields(line, 4, false);
}

// A type letter, a space and the values.
bool is_transponder_text(std::string_view text) {
    return text.size() > 2 && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')) &&
           text[1] == ' ';
}

// Room for `count` services and the texts made for them (a key and a picon name each, about 70
// bytes), so that neither grows while they are read.
void reserve_services(std::vector<Service>& services, TextBuffer& buffer, size_t count) {
    services.reserve(count);
    advise_huge_pages(services.data(), count * sizeof(Service));
    buffer.reserve(count * 72);
}

// `buffer` holds the text, as repair() leaves it.
std::vector<Service> read_format_4(const std::shared_ptr<TextBuffer>& buffer,
                                   const std::set<std::string>& blacklist, const Source& source) {
    const std::string_view text = buffer->text();

    const auto unsupported = [&] {
        const std::string message = "lamedb parsing error: unsupported format.";
        log(message);
        return source.unsupported(message);
    };
    constexpr std::string_view TRANSPONDERS = "transponders";
    const auto transponders_at = text.find(TRANSPONDERS);
    if (transponders_at == std::string_view::npos) {
        throw unsupported();
    }
    std::string_view head = text.substr(0, transponders_at);
    if (ends_with(head, "\n")) {
        head.remove_suffix(1);
    }
    const bool format_3 = ends_with(head, "/3/");
    if (!format_3 && !ends_with(head, "/4/")) {
        throw unsupported();
    }

    const std::string_view rest = text.substr(transponders_at + TRANSPONDERS.size());
    constexpr std::string_view SERVICES = "services";
    const auto services_at = rest.find(SERVICES);
    // A database cut short or damaged must not pass for a smaller one: each section needs its
    // "end" line, and every line of it must read.
    constexpr std::string_view NO_TRANSPONDERS_END =
        "the transponder section has no \"end\" line; the file is cut short or damaged.";
    if (services_at == std::string_view::npos) {
        throw source.at(text, text.data() + text.size(), NO_TRANSPONDERS_END);
    }
    const std::string_view transponder_block = rest.substr(0, services_at);
    std::string_view service_block = rest.substr(services_at + SERVICES.size());

    TransponderMap transponders;
    // The part without its line breaks; `buffer` holds it when a break sits inside (the usual
    // ones are only at the ends, and no copy is made for those).
    const auto without_line_breaks = [](std::string_view part, std::string& buffer) -> std::string_view {
        while (!part.empty() && part.front() == '\n') {
            part.remove_prefix(1);
        }
        while (!part.empty() && part.back() == '\n') {
            part.remove_suffix(1);
        }
        if (part.find('\n') == std::string_view::npos) {
            return part;
        }
        buffer.clear();
        for (const char c : part) {
            if (c != '\n') {
                buffer += c;
            }
        }
        return buffer;
    };
    const auto pieces = split(transponder_block, "/");
    transponders.reserve(pieces.size());
    std::string key_buffer, text_buffer;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto piece = pieces[i];
        const char* const start = piece.data() + std::min(piece.find_first_not_of('\n'), piece.size());
        if (i + 1 == pieces.size()) {
            if (without_line_breaks(piece, text_buffer) != "end") {
                throw source.at(text, start, NO_TRANSPONDERS_END);
            }
            break;
        }
        const auto tab = piece.find('\t');
        if (tab == std::string_view::npos || piece.find('\t', tab + 1) != std::string_view::npos) {
            if (start == piece.data() + piece.size()) {
                continue;  // an empty entry between two slashes
            }
            throw source.at(text, start,
                            "a transponder entry that cannot be read: " + quoted(trim(piece)) + ".");
        }
        const std::string_view stored = without_line_breaks(piece.substr(tab + 1), text_buffer);
        const std::string_view key = without_line_breaks(piece.substr(0, tab), key_buffer);
        if (!is_transponder_key(key)) {
            throw source.at(text, start, "a transponder key that cannot be read: " + quoted(key) + ".");
        }
        if (!is_transponder_text(stored)) {
            throw source.at(text, piece.data() + tab,
                            "a transponder that cannot be read: " + quoted(stored) + ".");
        }
        if (format_3) {
            transponders.add(lookup_key(key), completed_format_3(stored));
        } else {
            transponders.add(lookup_key(key), stored);
        }
    }

    const auto line_end = service_block.find('\n');
    service_block =
        line_end == std::string_view::npos ? std::string_view() : service_block.substr(line_end + 1);

    std::vector<Service> services;
    reserve_services(services, *buffer, count_lines(service_block) / 3 + 1);
    ServiceBuilder builder(transponders, blacklist, buffer, services);
    LineSplitter lines(service_block);
    std::string_view data_line, name, tail;
    for (;;) {
        if (!lines.next(data_line)) {
            throw source.at(text, text.data() + text.size(),
                            "the services section has no \"end\" line; the file is cut short or damaged.");
        }
        if (data_line == "end") {
            break;
        }
        if (!lines.next(name) || !lines.next(tail)) {
            throw source.at(text, data_line.data(), "the last service is cut short.");
        }
        if (!is_data_line(data_line)) {
            throw source.at(text, data_line.data(),
                            "a service data line that cannot be read: " + quoted(data_line) + ".");
        }
        builder.add(data_line, name, tail);
    }
    builder.report("lamedb");
    return services;
}

// `buffer` holds the text, as repair() leaves it.
std::vector<Service> read_format_5(const std::shared_ptr<TextBuffer>& buffer,
                                   const std::set<std::string>& blacklist, const Source& source) {
    const std::string_view text = buffer->text();
    if (text.empty()) {
        return {};
    }
    const std::string_view first_line = text.substr(0, text.find('\n'));
    if (!ends_with(first_line, "/5/")) {
        throw source.unsupported("lamedb ver.5 parsing error: unsupported format.");
    }

    struct Stored {
        std::string_view data_line, name, tail;
    };
    std::vector<Stored> stored;
    stored.reserve(count_lines(text));
    TransponderMap transponders;

    // Format 5 has no section ends: a file cut short shows in its last record, which lacks the
    // line end (and often more), and every record must read.
    const auto fail = [&](std::string_view line, std::string_view what) {
        return source.at(text, line.data(), std::string(what) + ": " + quoted(line) + ".");
    };
    LineSplitter lines(text);
    std::string_view line;
    lines.next(line);  // the header
    while (lines.next(line)) {
        if (!starts_with(line, "#") && line.data() + line.size() == text.data() + text.size()) {
            throw fail(line, "the last record has no line end; the file is cut short");
        }
        if (starts_with(line, "s:")) {
            const std::string_view record = line.substr(2);
            const auto comma = record.find(',');
            const auto open = comma == std::string_view::npos ? comma : record.find('"', comma + 1);
            if (open == std::string_view::npos || !is_data_line(record.substr(0, comma))) {
                throw fail(line, "a service that cannot be read");
            }
            // The name ends at the first quote that a comma or the line end follows; a name holding
            // such a pair keeps its remainder in the tail, so the line is still written back whole.
            auto close = open;
            for (;;) {
                close = record.find('"', close + 1);
                if (close == std::string_view::npos || close + 1 == record.size() ||
                    record[close + 1] == ',') {
                    break;
                }
            }
            if (close == std::string_view::npos) {
                throw fail(line, "a service name without its closing quote");
            }
            Stored s{record.substr(0, comma), record.substr(open + 1, close - open - 1), "p:"};
            if (close + 1 < record.size()) {
                const auto tail = trim(record.substr(close + 2));
                if (!tail.empty()) {
                    s.tail = tail;
                }
            }
            stored.push_back(s);
        } else if (starts_with(line, "t:")) {
            const auto comma = line.find(',');
            if (comma == std::string_view::npos || !is_transponder_key(line.substr(2, comma - 2))) {
                throw fail(line, "a transponder that cannot be read");
            }
            const auto second_end = line.find(',', comma + 1);
            std::string tr_text(
                trim(line.substr(comma + 1, second_end == std::string_view::npos ? std::string_view::npos
                                                                                 : second_end - comma - 1)));
            if (const auto colon = tr_text.find(':'); colon != std::string::npos) {
                tr_text[colon] = ' ';
            }
            if (!is_transponder_text(tr_text)) {
                throw fail(line, "a transponder that cannot be read");
            }
            // Multistream and T2-MI data of DVB-S2 follow as parts of their own; in the format-4
            // layout they are more values (the multistream ones given even when only T2-MI is
            // set), so they travel there and come back on a format-5 save.
            if (second_end != std::string_view::npos) {
                std::string multistream = std::string(NO_MULTISTREAM);
                std::optional<std::string> t2mi;
                bool has_multistream = false;
                for (const auto part : split(line.substr(second_end + 1), ",")) {
                    const auto value = trim(part);
                    if (starts_with(value, MULTISTREAM)) {
                        multistream = std::string(trim(value.substr(MULTISTREAM.size())));
                        has_multistream = true;
                    } else if (starts_with(value, T2MI)) {
                        t2mi = std::string(trim(value.substr(T2MI.size())));
                    }
                }
                if (has_multistream || t2mi) {
                    tr_text.append(":").append(multistream);
                }
                if (t2mi) {
                    tr_text.append(":").append(*t2mi);
                }
            }
            transponders.add(lookup_key(line.substr(2, comma - 2)), tr_text);
        } else if (!line.empty() && !starts_with(line, "#")) {
            throw fail(line, "a line that is neither a record nor a comment");
        }
    }

    std::vector<Service> services;
    reserve_services(services, *buffer, stored.size());
    ServiceBuilder builder(transponders, blacklist, buffer, services);
    for (const auto& s : stored) {
        builder.add(s.data_line, s.name, s.tail);
    }
    builder.report("lamedb5");
    return services;
}

// The text as UTF-8 with LF line ends: a database in another character set is decoded (the
// reading never fails on it), and the rest of the reader deals with LF only.
void repair(TextBuffer& buffer, std::string_view file_name) {
    if (auto decoded = decode_settings_file(buffer.text(), file_name)) {
        buffer.replace_text(std::move(*decoded));
    }
    if (buffer.text().find('\r') != std::string_view::npos) {
        buffer.replace_text(with_lf_line_ends(buffer.text()));
    }
}

}  // namespace

std::vector<Service> get_services(const std::string& path, int format) {
    return LameDbReader(path, format).parse();
}

LameDbReader::LameDbReader(std::optional<std::string> path, int format)
    : path_(std::move(path)), format_(format) {}

std::vector<Service> LameDbReader::parse() const {
    const std::string name = database_file_name(format_);
    const std::string folder = as_folder(path_.value_or(""));
    const auto buffer = read_settings_text(folder, name);
    repair(*buffer, name);
    const auto blacklist = path_ ? get_blacklist(folder) : std::set<std::string>();
    const Source source{folder + name, true};
    return format_ == 5 ? read_format_5(buffer, blacklist, source) : read_format_4(buffer, blacklist, source);
}

std::vector<Service> LameDbReader::get_services_list(std::string_view text) const {
    const auto blacklist = path_ ? get_blacklist(as_folder(*path_)) : std::set<std::string>();
    const Source source{"lamedb", false};
    const auto buffer = std::make_shared<TextBuffer>(std::string(text));
    repair(*buffer, source.name);
    return read_format_4(buffer, blacklist, source);
}

}  // namespace brenvik::enigma
