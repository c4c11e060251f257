/*
 * Turns the stored transponder texts of the Enigma services database into display fields and
 * indexes them by key. describe_transponder splits a transponder line into its type letter and
 * colon-separated values, and reads numbers and code-table values by position. TransponderMap::add
 * stores the result under a number from KeyIndex and records any parse error by that number. The
 * key helpers (packed_key, lookup_key, key_of) bring the namespace:tsid:onid keys into the form
 * both sides compare. completed_format_3 pads format-3 texts to the longer format-4 layout.
 */
#include "formats/enigma/transponder_index.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "formats/errors.h"
#include "model/code_tables.h"
#include "model/identifiers.h"
#include "model/positions.h"

namespace brenvik::enigma {
namespace {

// std::from_chars takes no leading '+', so one '+' is dropped here by hand. "+-5" is rejected so
// that the sign cannot be given twice. Empty text, and text with anything after the digits, fail
// as well.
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

// Divides by 1000 rounding toward minus infinity, where C++ division rounds toward zero. For
// example, 11778000 gives "11778", and -1500 gives -1 with a remainder, so "-2".
std::string thousandths_rounded_down(long long value) {
    long long quotient = value / 1000;
    if (value % 1000 != 0 && value < 0) {
        --quotient;
    }
    return std::to_string(quotient);
}

// Transponders have up to 16 values; further ones are not looked at.
struct Values {
    // Values past 24 are counted but not stored; at() gives nothing for them.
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
    // Without a space, or with nothing after it, there are no values, and every field read by
    // position stays empty.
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
    // Turns a value into a number with `convert`. After the first failure, every later value comes
    // back as its stored text. Only that first failure sets the error message.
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
        // More than seven values count as DVB-S2.
        fields.system = values.count > 7 ? "DVB-S2" : "DVB-S";
        fields.pos = number(values.at(5), [](long long n) { return position_text(static_cast<long>(n)); });
    } else if (fields.transponder_type == "t") {
        // Value 10 holds the transponder's flags, value 11 the system (value 12 the PLP id).
        fields.system = code(T_SYSTEM, 11);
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

}  // namespace

// Only formats 4 and 5 have a file name; any other number throws.
std::string database_file_name(int format) {
    if (format == 4) {
        return "lamedb";
    }
    if (format == 5) {
        return "lamedb5";
    }
    throw FormatError(std::string(UNSUPPORTED_VERSION));
}

// Lower-cases the text, then appends zero values by type: three for "c" and two for "t" and "a".
// An "s" with six values gets one more zero. An "s" with nine values gets a "0" inserted before
// the seventh value and ":0:2" appended, going from v0..v8 to v0:…:v5:0:v6:v7:v8:0:2, which is
// twelve values. Other counts and types are left as they are.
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

std::optional<std::uint64_t> packed_key(std::string_view key) {
    // A 256-entry lookup table: 0–9 and lowercase a–f map to their values, every other byte to
    // 0xFF. Upper-case letters are therefore rejected.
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
    // Needs exactly 18 characters, with colons after 8 and after 12 hex digits, as in
    // "00c00000:0001:0002".
    if (key.size() != 18 || key[8] != ':' || key[13] != ':') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    unsigned invalid = 0;
    for (size_t i = 0; i < key.size(); ++i) {
        if (i != 8 && i != 13) {
            const std::uint8_t digit = DIGITS[static_cast<unsigned char>(key[i])];
            // An invalid character ORs 0xFF into `invalid`, so one check of the high bits after
            // the loop rejects the whole key. The 16 digits shift into the 64 bits in order.
            invalid |= digit;
            value = value << 4 | (digit & 0x0F);
        }
    }
    if (invalid & 0xF0) {
        return std::nullopt;
    }
    return value;
}

void TransponderMap::add(std::string_view key, std::string_view text) {
    auto info = describe_transponder(text);
    // A new key yields 0 through the reference. It then gets the size of the list after the push
    // as its number, which counts from 1.
    std::uint32_t& number = index_.at(key);
    if (number) {
        (*fields_)[number - 1] = std::move(info.fields);
    } else {
        fields_->push_back(std::move(info.fields));
        number = static_cast<std::uint32_t>(fields_->size());
    }
    if (!info.error.empty()) {
        // `flawed_` grows only when an error is stored, so it can be shorter than the fields;
        // error() treats numbers past its end as having no error.
        flawed_.resize(fields_->size());
        flawed_[number - 1] = true;
        errors_[number] = std::move(info.error);
    } else if (number <= flawed_.size() && flawed_[number - 1]) {
        flawed_[number - 1] = false;
        errors_.erase(number);
    }
}

// Pads only keys with exactly two colons whose tsid or onid is under four digits. For example,
// "C00000:1:2" becomes "c00000:0001:0002". The namespace is never padded, and longer fields are
// never cut.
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
    // Looks for the colons after the second, third and fourth fields. With exactly four fields the
    // third search fails, so fields 2 to 4 run to the end. For example, "a:b:c:d" gives "b:c:d",
    // and "1:0:1:2:3" gives "0:1:2".
    for (int i = 0; i < 3; ++i) {
        end = data_id.find(':', end + 1);
        if (end == std::string_view::npos) {
            return i == 2 ? data_id.substr(first + 1) : data_id;
        }
    }
    return data_id.substr(first + 1, end - first - 1);
}

// As strip_hex: without leading zeros, upper case, zero as "0".
void append_stripped_hex(std::string& out, std::string_view field) {
    const auto first = field.find_first_not_of('0');
    // An empty or all-zero field gives "0".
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

}  // namespace brenvik::enigma
