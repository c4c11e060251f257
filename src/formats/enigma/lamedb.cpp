#include "formats/enigma/lamedb.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "formats/enigma/blacklist.h"
#include "formats/errors.h"
#include "model/code_tables.h"
#include "model/enums.h"
#include "model/identifiers.h"

namespace brenvik::enigma {
namespace {

// The prefix of the multistream part of a format-5 transponder line.
constexpr std::string_view MULTISTREAM = "MIS/PLS:";
constexpr std::string_view T2MI = "T2MI:";
// Multistream values that mean "none": the format-4 layout writes them when only T2-MI is set.
constexpr std::string_view NO_MULTISTREAM = "-1:0:1";

constexpr std::string_view HEADER_4 = "eDVB services /4/";
constexpr std::string_view HEADER_5 = "eDVB services /5/";
constexpr std::string_view CLOSING_COMMENT = "# File was created in Brenvik.\n# ....Enjoy watching!....\n";
constexpr std::string_view UNSUPPORTED_VERSION = "Unsupported version of the format.";

std::string file_name(int format) {
    if (format == 4) {
        return "lamedb";
    }
    if (format == 5) {
        return "lamedb5";
    }
    throw FormatError(std::string(UNSUPPORTED_VERSION));
}

// ---- Text ---------------------------------------------------------------------------------------

// CR LF and lone CR become LF, so the rest only deals with LF.
std::string with_lf_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

// memchr is much faster than a byte loop over a database of megabytes.
size_t count_lines(std::string_view text) {
    size_t count = 0;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at));
        if (!found) {
            return count + 1;
        }
        ++count;
        at = static_cast<const char*>(found) + 1;
    }
    return count;
}

// Yields the LF-separated lines of a text; a final LF does not start another line.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        const auto end = text_.find('\n', pos_);
        if (end == std::string_view::npos) {
            line = text_.substr(pos_);
            pos_ = text_.size();
        } else {
            line = text_.substr(pos_, end - pos_);
            pos_ = end + 1;
        }
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Control characters, and separator and format characters other than the plain space.
bool is_non_printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        return true;
    }
    if (c < 0xA0) {
        return false;
    }
    static constexpr std::pair<char32_t, char32_t> RANGES[] = {
        {0xA0, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
        {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x1680, 0x1680},   {0x180E, 0x180E},
        {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},
        {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
        {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    for (const auto& [first, last] : RANGES) {
        if (c < first) {
            return false;
        }
        if (c <= last) {
            return true;
        }
    }
    return false;
}

// The name with the characters above removed; `name` is valid UTF-8.
std::string printable_name(std::string_view name) {
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (plain) {
        return std::string(name);
    }
    std::string out;
    out.reserve(name.size());
    size_t pos = 0;
    while (pos < name.size()) {
        const auto lead = static_cast<unsigned char>(name[pos]);
        size_t length = 1;
        char32_t c = lead;
        if (lead >= 0xF0) {
            length = 4;
            c = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xC0) {
            length = 2;
            c = lead & 0x1F;
        }
        length = std::min(length, name.size() - pos);
        for (size_t i = 1; i < length; ++i) {
            c = (c << 6) | (static_cast<unsigned char>(name[pos + i]) & 0x3F);
        }
        if (!is_non_printable(c)) {
            out.append(name.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

// ---- Numbers ------------------------------------------------------------------------------------

bool parse_integer(std::string_view text, long long& value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return false;
        }
    }
    if (text.empty()) {
        return false;
    }
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

std::string thousandths_rounded_down(long long value) {
    long long quotient = value / 1000;
    if (value % 1000 != 0 && value < 0) {
        --quotient;
    }
    return std::to_string(quotient);
}

// ---- Transponders -------------------------------------------------------------------------------

// What a service shows of its transponder, worked out once per transponder.
struct TransponderInfo {
    Shared<TransponderFields> fields;
    std::string error;  // why a number kept its stored text; empty when all were read
    std::string key_suffix;
    std::string picon_suffix;
};

// The colon-separated values after the type letter.
// Transponders have up to 16 values; further ones are not looked at.
struct Values {
    std::array<std::string_view, 24> items;
    size_t count = 0;

    std::optional<std::string_view> at(size_t n) const {  // n counts from 1
        if (n == 0 || n > count || n > items.size()) {
            return std::nullopt;
        }
        return items[n - 1];
    }
};

TransponderInfo describe_transponder(std::string_view view) {
    TransponderInfo info;
    TransponderFields fields;
    fields.transponder = view;
    const auto space = view.find(' ');
    fields.transponder_type = view.substr(0, space);
    Values values;
    if (space != std::string_view::npos && space + 1 < view.size()) {
        const auto rest = view.substr(space + 1);
        for (size_t start = 0;;) {
            const auto end = rest.find(':', start);
            if (values.count < values.items.size()) {
                values.items[values.count] =
                    rest.substr(start, end == std::string_view::npos ? end : end - start);
            }
            ++values.count;
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
    }

    // Frequency, symbol rate and position are read in this order; once one fails, it and the ones
    // after it keep their stored text.
    bool failed = false;
    const auto number = [&](std::optional<std::string_view> value, auto&& convert) -> std::string {
        if (!value) {
            return {};
        }
        long long n = 0;
        if (!failed && parse_integer(*value, n)) {
            return convert(n);
        }
        if (!failed) {
            failed = true;
            info.error = "the value '" + std::string(*value) + "' of the transponder '" + std::string(view) +
                         "' is not an integer";
        }
        return std::string(*value);
    };
    const auto code = [&](const CodeTable& table, size_t n) -> std::optional<std::string> {
        const auto value = values.at(n);
        return value ? code_text(table, *value) : std::nullopt;
    };

    fields.freq = number(values.at(1), thousandths_rounded_down);
    fields.rate = number(values.at(2), thousandths_rounded_down);
    if (fields.transponder_type == "s") {
        fields.pol = code(POLARIZATION, 3);
        fields.fec = code(FEC, 4);
        fields.system = values.count > 7 ? "DVB-S2" : "DVB-S";
        fields.pos = number(values.at(5), [](long long n) { return position_text(static_cast<long>(n)); });
    } else if (fields.transponder_type == "t") {
        fields.system = code(T_SYSTEM, 10);
        fields.pos = "T";
        fields.fec = code(T_FEC, 3);
    } else if (fields.transponder_type == "c") {
        fields.system = "DVB-C";
        fields.pos = "C";
        fields.fec = code(FEC_DEFAULT, 5);
    } else if (fields.transponder_type == "a") {
        fields.system = "ATSC";
        fields.pos = "T";
        fields.fec = "Auto";
    }
    info.fields = std::move(fields);
    return info;
}

// Format 3 stores shorter transponder texts; this gives them the format-4 layout.
std::string completed_format_3(std::string_view stored) {
    std::string text = to_lower(stored);
    const auto space = text.find(' ');
    const std::string_view type = std::string_view(text).substr(0, space);
    if (type == "c") {
        text += ":0:0:0";
    } else if (type == "t" || type == "a") {
        text += ":0:0";
    } else if (type == "s" && space != std::string::npos) {
        const std::string head = text.substr(0, space + 1);
        auto values = split(std::string_view(text).substr(space + 1), ":");
        if (values.size() == 6) {
            text += ":0";
        } else if (values.size() == 9) {
            std::string out = head;
            for (size_t i = 0; i < values.size(); ++i) {
                if (i) {
                    out += ':';
                }
                if (i == 6) {
                    out += "0:";
                }
                out += values[i];
            }
            text = out + ":0:2";
        }
    }
    return text;
}

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

void set_key_suffixes(std::string_view key, TransponderInfo& info);

// A key namespace:tsid:onid of 8, 4 and 4 lower-case hex digits (as receivers write them) packed
// into 64 bits; nothing for any other text.
std::optional<std::uint64_t> packed_key(std::string_view key) {
    static constexpr auto DIGITS = [] {
        std::array<std::uint8_t, 256> digits{};
        digits.fill(0xFF);
        for (int i = 0; i < 10; ++i) {
            digits['0' + i] = static_cast<std::uint8_t>(i);
        }
        for (int i = 0; i < 6; ++i) {
            digits['a' + i] = static_cast<std::uint8_t>(10 + i);
        }
        return digits;
    }();
    if (key.size() != 18 || key[8] != ':' || key[13] != ':') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    unsigned invalid = 0;
    for (size_t i = 0; i < key.size(); ++i) {
        if (i != 8 && i != 13) {
            const std::uint8_t digit = DIGITS[static_cast<unsigned char>(key[i])];
            invalid |= digit;
            value = value << 4 | (digit & 0x0F);
        }
    }
    if (invalid & 0xF0) {
        return std::nullopt;
    }
    return value;
}

// Text keys to numbers from 1 (0: absent). Every service looks its transponder key up, so the
// usual keys live in a flat open-addressing table whose probes stay in the cache; other keys go
// to a plain map.
class KeyIndex {
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t number = 0;
    };

    // Where the key is, or the empty slot where it belongs.
    static size_t position(const std::vector<Slot>& slots, std::uint64_t key) {
        const size_t mask = slots.size() - 1;
        // The top bits of the product depend on every bit of the key (the namespace is the high
        // half, and keys often differ only there).
        const int shift = 64 - std::countr_zero(slots.size());
        for (size_t at = (key * 0x9E3779B97F4A7C15ULL) >> shift;; at = (at + 1) & mask) {
            if (!slots[at].number || slots[at].key == key) {
                return at;
            }
        }
    }

public:
    std::uint32_t find(std::string_view key) const {
        if (const auto packed = packed_key(key)) {
            return slots_.empty() ? 0 : slots_[position(slots_, *packed)].number;
        }
        const auto found = others_.find(key);
        return found == others_.end() ? 0 : found->second;
    }

    // The number of the key, 0 when it is new, for the caller to set.
    std::uint32_t& at(std::string_view key) {
        if (const auto packed = packed_key(key)) {
            if ((packed_count_ + 1) * 2 > slots_.size()) {
                grow();
            }
            Slot& slot = slots_[position(slots_, *packed)];
            if (!slot.number) {
                slot.key = *packed;
                ++packed_count_;
            }
            return slot.number;
        }
        return others_.try_emplace(std::string(key), 0).first->second;
    }

private:
    void grow() {
        std::vector<Slot> bigger(std::max<size_t>(64, slots_.size() * 2));
        for (const Slot& slot : slots_) {
            if (slot.number) {
                bigger[position(bigger, slot.key)] = slot;
            }
        }
        slots_ = std::move(bigger);
    }

    std::vector<Slot> slots_;  // a power of two in size, at most half full
    size_t packed_count_ = 0;
    std::unordered_map<std::string, std::uint32_t, KeyHash, std::equal_to<>> others_;
};

class TransponderMap {
public:
    void reserve(size_t count) { infos_.reserve(count); }

    // A later entry with the same key replaces the earlier one.
    void add(std::string_view key, std::string_view text) {
        auto info = describe_transponder(text);
        set_key_suffixes(key, info);
        std::uint32_t& number = index_.at(key);
        if (number) {
            infos_[number - 1] = std::move(info);
        } else {
            infos_.push_back(std::move(info));
            number = static_cast<std::uint32_t>(infos_.size());
        }
    }

    const TransponderInfo* find(std::string_view key) const {
        const std::uint32_t number = index_.find(key);
        return number ? &infos_[number - 1] : nullptr;
    }

private:
    KeyIndex index_;
    std::vector<TransponderInfo> infos_;
};

// A transponder key as the data lines give it after their normalisation: lower case, tsid and
// onid of at least four digits. Keys that tools wrote otherwise still find their services.
std::string lookup_key(std::string_view stored) {
    std::string key = to_lower(stored);
    const auto first = key.find(':');
    const auto second = first == std::string::npos ? first : key.find(':', first + 1);
    if (second == std::string::npos || key.find(':', second + 1) != std::string::npos) {
        return key;
    }
    const auto pad = [](std::string_view field) {
        return std::string(field.size() < 4 ? 4 - field.size() : 0, '0') + std::string(field);
    };
    const std::string_view view = key;
    const auto tsid = view.substr(first + 1, second - first - 1);
    const auto onid = view.substr(second + 1);
    if (tsid.size() >= 4 && onid.size() >= 4) {
        return key;
    }
    return std::string(view.substr(0, first)) + ":" + pad(tsid) + ":" + pad(onid);
}

// Fields 2 to 4 of a data line; the whole line when it has fewer than four fields.
std::string_view key_of(std::string_view data_id) {
    const auto first = data_id.find(':');
    if (first == std::string_view::npos) {
        return data_id;
    }
    size_t end = first;
    for (int i = 0; i < 3; ++i) {
        end = data_id.find(':', end + 1);
        if (end == std::string_view::npos) {
            return i == 2 ? data_id.substr(first + 1) : data_id;
        }
    }
    return data_id.substr(first + 1, end - first - 1);
}

// ---- Services -----------------------------------------------------------------------------------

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

// As strip_hex: without leading zeros, upper case, zero as "0".
void append_stripped_hex(std::string& out, std::string_view field) {
    const auto first = field.find_first_not_of('0');
    if (first == std::string_view::npos) {
        out += '0';
        return;
    }
    const size_t start = out.size();
    out.append(field.substr(first));
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] >= 'a' && out[i] <= 'z') {
            out[i] = static_cast<char>(out[i] - 'a' + 'A');
        }
    }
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

// The parts of a service's key and picon name that come from its transponder key
// namespace:tsid:onid: ":TSID:ONID:NS" and "_TSID_ONID_NS_0_0_0.png".
void set_key_suffixes(std::string_view key, TransponderInfo& info) {
    const auto first = key.find(':');
    const auto second = first == std::string_view::npos ? first : key.find(':', first + 1);
    if (second == std::string_view::npos) {
        return;
    }
    std::string& suffix = info.key_suffix;
    suffix += ':';
    append_stripped_hex(suffix, key.substr(first + 1, second - first - 1));
    suffix += ':';
    append_stripped_hex(suffix, key.substr(second + 1));
    suffix += ':';
    append_stripped_hex(suffix, key.substr(0, first));
    info.picon_suffix = suffix + ":0:0:0.png";
    std::replace(info.picon_suffix.begin(), info.picon_suffix.end(), ':', '_');
}

class ServiceBuilder {
public:
    // Every service looks its reference up in the blacklist: a hash set answers with one
    // comparison, where the sorted set compared a dozen references with long common prefixes.
    ServiceBuilder(const TransponderMap& transponders, const std::set<std::string>& blacklist,
                   std::vector<Service>& out)
        : transponders_(transponders), blacklist_(blacklist.begin(), blacklist.end()), out_(out) {}

    void add(std::string_view data_line, std::string_view name, std::string_view tail) {
        std::string data_id(data_line);
        for (char& c : data_id) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        auto fields = data_fields(data_id);
        if (fields.count >= 4 && (fields.at[2].size() < 4 || fields.at[3].size() < 4)) {
            data_id = normalise_data_id(data_id);
            fields = data_fields(data_id);
        }
        // The transponder key is fields 2 to 4.
        const std::string_view key =
            fields.count >= 4 ? fields_span(fields.at[1], fields.at[3]) : key_of(data_id);
        const TransponderInfo* const found = transponders_.find(key);
        if (!found) {
            ++dropped_;
            return;
        }
        const TransponderInfo& tr = *found;

        Service& s = out_.emplace_back();
        const std::string_view type = fields.count > 4 ? fields.at[4] : std::string_view();
        s.ssid = std::string(fields.at[0]);
        if (fields.count >= 4) {
            // Built in place from the parts the transponder shares; the general helpers below
            // allocate for every part, which tells on databases of 100,000 services.
            sid_.clear();
            append_stripped_hex(sid_, fields.at[0]);
            s.fav_id.reserve(sid_.size() + tr.key_suffix.size());
            s.fav_id.append(sid_).append(tr.key_suffix);
            char hex[24];
            if (const auto type_hex = reference_type(type, hex)) {
                s.picon_id.reserve(type_hex->size() + sid_.size() + tr.picon_suffix.size() + 8);
                s.picon_id.append("1_0_").append(*type_hex).append("_").append(sid_).append(tr.picon_suffix);
                if (!blacklist_.empty()) {
                    reference_.assign("1:0:").append(*type_hex).append(":").append(s.fav_id).append(
                        ":0:0:0:");
                    s.locked = blacklist_.count(reference_) > 0;
                }
            }
        } else {
            s.fav_id = enigma_fav_id(data_id);
            if (const auto reference = enigma_reference(type, s.fav_id)) {
                s.picon_id = enigma_picon_id(*reference);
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
                    s.package = std::string(entry.substr(2));
                }
            }
            start = end + 1;
        }

        s.flags_cas = std::string(tail);
        s.service = printable_name(name);
        s.service_type = code_text(SERVICE_TYPE, type).value_or("Data");
        s.data_id = std::move(data_id);
        s.on_transponder = tr.fields;
        if (!tr.error.empty()) {
            log("Parse error [parse_services]: " + tr.error);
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
    const std::unordered_set<std::string, KeyHash, std::equal_to<>> blacklist_;
    std::vector<Service>& out_;
    size_t dropped_ = 0;
    // Reused from service to service.
    std::string sid_;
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

std::vector<Service> read_format_4(std::string_view text, const std::set<std::string>& blacklist,
                                   const Source& source) {
    std::string lf_text;
    if (text.find('\r') != std::string_view::npos) {
        lf_text = with_lf_line_ends(text);
        text = lf_text;
    }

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
    services.reserve(count_lines(service_block) / 3 + 1);
    ServiceBuilder builder(transponders, blacklist, services);
    Lines lines(service_block);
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

std::vector<Service> read_format_5(std::string_view text, const std::set<std::string>& blacklist,
                                   const Source& source) {
    std::string lf_text;
    if (text.find('\r') != std::string_view::npos) {
        lf_text = with_lf_line_ends(text);
        text = lf_text;
    }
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
    Lines lines(text);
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
    services.reserve(stored.size());
    ServiceBuilder builder(transponders, blacklist, services);
    for (const auto& s : stored) {
        builder.add(s.data_line, s.name, s.tail);
    }
    builder.report("lamedb5");
    return services;
}

// Undecodable bytes become U+FFFD; the reading never fails on them.
std::string decoded(std::string bytes) {
    return is_valid_utf8(bytes) ? std::move(bytes) : to_valid_utf8(bytes);
}

// ---- Writing ------------------------------------------------------------------------------------

// The distinct transponders of the services (the first service of each key gives its text),
// each made into its output form and sorted as text.
template <class Make>
std::vector<std::string> transponder_entries(const std::vector<Service>& services, Make make) {
    KeyIndex seen;
    std::vector<std::string> entries;
    for (const auto& s : services) {
        const auto key = key_of(s.data_id);
        if (std::uint32_t& number = seen.at(key); !number) {
            number = 1;
            entries.push_back(make(key, s.transponder()));
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

size_t text_size_estimate(const std::vector<Service>& services) {
    size_t size = 256;
    for (const auto& s : services) {
        size += s.data_id.size() + s.service.size() + s.flags_cas.size() + 8;
    }
    return size + size / 4;
}

// Format 4 line by line; `emit` takes each line without its line end.
template <class Emit>
void format_4_lines(const std::vector<Service>& services, Emit&& emit) {
    emit(HEADER_4);
    emit("transponders");
    const auto entries = transponder_entries(services, [](std::string_view key, std::string_view text) {
        std::string entry;
        entry.reserve(key.size() + text.size() + 4);
        entry.append(key).append("\n\t").append(text).append("\n/");
        return entry;
    });
    for (const auto& entry : entries) {
        const auto first = entry.find('\n');
        emit(std::string_view(entry).substr(0, first));
        emit(std::string_view(entry).substr(first + 1, entry.size() - first - 3));
        emit("/");
    }
    emit("end");
    emit("services");
    for (const auto& s : services) {
        emit(s.data_id);
        emit(s.service);
        emit(s.flags_cas);
    }
    emit("end");
    Lines comment(CLOSING_COMMENT);
    std::string_view line;
    while (comment.next(line)) {
        emit(line);
    }
}

// Format 5 into `out`, a std::string or an AtomicFile.
template <class Out>
void format_5(const std::vector<Service>& services, Out& out) {
    out.append(HEADER_5);
    out.push_back('\n');
    const auto lines = transponder_entries(services, [](std::string_view key, std::string_view text) {
        std::string line;
        line.reserve(key.size() + text.size() + 3);
        line.append("t:").append(key).append(",").append(text);
        if (const auto space = line.find(' ', 2 + key.size()); space != std::string::npos) {
            line[space] = ':';
        }
        // A satellite transponder with more than eleven values carries multistream (values 12 to
        // 14) and T2-MI data (15 on), which format 5 writes as parts of their own.
        if (starts_with(text, "s ")) {
            const auto values = split(std::string_view(text).substr(2), ":");
            if (values.size() > 11) {
                std::string out = line.substr(0, line.find(',') + 1) + "s";
                for (size_t i = 0; i < 11; ++i) {
                    out.append(":").append(values[i]);
                }
                std::string multistream;
                for (size_t i = 11; i < values.size() && i < 14; ++i) {
                    multistream.append(i > 11 ? ":" : "").append(values[i]);
                }
                if (multistream != NO_MULTISTREAM) {
                    out.append(",").append(MULTISTREAM).append(multistream);
                }
                if (values.size() > 14) {
                    out.append(",").append(T2MI);
                    for (size_t i = 14; i < values.size(); ++i) {
                        out.append(i > 14 ? ":" : "").append(values[i]);
                    }
                }
                line = out;
            }
        }
        return line;
    });
    for (const auto& line : lines) {
        out.append(line);
        out.push_back('\n');
    }
    for (const auto& s : services) {
        out.append("s:");
        out.append(s.data_id);
        out.append(",\"");
        out.append(s.service);
        out.push_back('"');
        // The tail as stored, but for a tail of the bare provider entry alone: a line without a
        // tail reads back as that. An empty provider among other entries stays, as receivers
        // write it in format 4, so that such a file comes back whole from format 5.
        if (!s.flags_cas.empty() && s.flags_cas != "p:") {
            out.push_back(',');
            out.append(s.flags_cas);
        }
        out.push_back('\n');
    }
    out.append(CLOSING_COMMENT);
}

// Streams the database into its file rather than making the text first: a list of 100,000
// services is ten megabytes that would be held twice.
void write_database(const std::string& path, const std::vector<Service>& services, int format) {
    AtomicFile file(as_folder(path) + file_name(format));
    if (format == 5) {
        format_5(services, file);
    } else {
        format_4_lines(services, [&](std::string_view line) {
            file.append(line);
            file.push_back('\n');
        });
    }
    file.commit();
}

}  // namespace

std::vector<Service> get_services(const std::string& path, int format) {
    return LameDbReader(path, format).parse();
}

void write_services(const std::string& path, const std::vector<Service>& services, int format) {
    // The writer's own copy of the list would double the memory of a large database.
    write_database(path, services, format);
}

LameDbReader::LameDbReader(std::optional<std::string> path, int format)
    : path_(std::move(path)), format_(format) {}

std::vector<Service> LameDbReader::parse() const {
    const std::string name = file_name(format_);
    const std::string folder = as_folder(path_.value_or(""));
    const std::string text = decoded(read_settings_lines(folder, name));
    const auto blacklist = path_ ? get_blacklist(folder) : std::set<std::string>();
    const Source source{folder + name, true};
    return format_ == 5 ? read_format_5(text, blacklist, source) : read_format_4(text, blacklist, source);
}

std::vector<Service> LameDbReader::get_services_list(std::string_view text) const {
    const auto blacklist = path_ ? get_blacklist(as_folder(*path_)) : std::set<std::string>();
    const Source source{"lamedb", false};
    if (!is_valid_utf8(text)) {
        return read_format_4(to_valid_utf8(text), blacklist, source);
    }
    return read_format_4(text, blacklist, source);
}

std::vector<std::string> LameDbReader::get_services_lines(const std::vector<Service>& services) {
    std::vector<std::string> lines;
    lines.reserve(services.size() * 3 + 16);
    format_4_lines(services, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

LameDbWriter::LameDbWriter(std::string path, std::vector<Service> services, int format)
    : path_(std::move(path)), services_(std::move(services)), format_(format) {}

void LameDbWriter::write() const {
    write_database(path_, services_, format_);
}

std::string lamedb_text(const std::vector<Service>& services, int format) {
    if (format == 5) {
        std::string out;
        out.reserve(text_size_estimate(services));
        format_5(services, out);
        return out;
    }
    if (format != 4) {
        throw FormatError(std::string(UNSUPPORTED_VERSION));
    }
    std::string out;
    out.reserve(text_size_estimate(services) + services.size() / 2 * 48);
    format_4_lines(services, [&](std::string_view line) {
        out.append(line);
        out += '\n';
    });
    return out;
}

}  // namespace brenvik::enigma
