/*
 * Reshapes the colon-separated identifiers of Enigma2 services: it normalises data lines and
 * derives transponder keys, favourite ids, service references and picon file names from them. It
 * also packs XML attributes into one text and unpacks them, and checks a transponder's numbers and
 * code texts against the tables of code_tables. Fields come from split of base/text.h and are
 * handled by position.
 */
#include "model/identifiers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "model/code_tables.h"

namespace brenvik {
namespace {

// Left-pads with '0' to four characters and leaves longer fields as they are: "7e" becomes "007e".
std::string pad4(std::string_view field) {
    std::string out(field);
    if (out.size() < 4) {
        out.insert(0, 4 - out.size(), '0');
    }
    return out;
}

// A whole number as the transponder lists hold them: no white space around it.
bool is_integer(std::string_view text) {
    return !text.empty() && trim(text).size() == text.size() && parse_integer(text).has_value();
}

}  // namespace

std::string normalise_data_id(std::string_view data_line) {
    const std::string lower = to_lower(data_line);
    auto fields = split(lower, ":");
    // The text is returned only lower-cased when it has under four fields or when tsid and onid
    // are both four or more characters long. Otherwise "1A:c00000:7e:2" becomes
    // "001a:c00000:007e:0002", with the namespace left unpadded.
    if (fields.size() < 4 || (fields[2].size() >= 4 && fields[3].size() >= 4)) {
        return lower;
    }
    std::string out = pad4(fields[0]);
    out += ':';
    out += fields[1];
    out += ':';
    out += pad4(fields[2]);
    out += ':';
    out += pad4(fields[3]);
    for (size_t i = 4; i < fields.size(); ++i) {
        out += ':';
        out += fields[i];
    }
    return out;
}

// Takes fields 1 to 3 as they stand, with no case change or padding. A text with under four fields
// comes back whole.
std::string transponder_key(std::string_view data_id) {
    const auto fields = split(data_id, ":");
    if (fields.size() < 4) {
        return std::string(data_id);
    }
    std::string key(fields[1]);
    key += ':';
    key += fields[2];
    key += ':';
    key += fields[3];
    return key;
}

// An empty or all-zero field gives "0", and "00c0" gives "C0".
std::string strip_hex(std::string_view field) {
    const auto first = field.find_first_not_of('0');
    if (first == std::string_view::npos) {
        return "0";
    }
    return to_upper(field.substr(first));
}

std::string enigma_fav_id(std::string_view data_id) {
    const auto fields = split(data_id, ":");
    if (fields.size() < 4) {
        return to_upper(data_id);
    }
    // From "001a:c00000:007e:0002" this gives "1A:7E:2:C00000".
    return strip_hex(fields[0]) + ":" + strip_hex(fields[2]) + ":" + strip_hex(fields[3]) + ":" +
           strip_hex(fields[1]);
}

std::optional<std::string> enigma_reference(std::string_view type, std::string_view fav_id) {
    std::string reference;
    if (!append_enigma_reference(reference, type, fav_id)) {
        return std::nullopt;
    }
    return reference;
}

// `type` is parsed as an integer and written in hex by std::to_chars. For a negative type a '-' is
// written and the magnitude is negated as unsigned, so even the lowest value converts. Type "25"
// gives "1:0:19:" + fav_id + ":0:0:0:". The 12 in the reserve counts the fixed characters "1:0:"
// (4), ":" (1) and ":0:0:0:" (7).
bool append_enigma_reference(std::string& out, std::string_view type, std::string_view fav_id) {
    const auto number = parse_integer(type);
    if (!number) {
        return false;
    }
    const long long value = *number;
    char hex[32];
    char* at = hex;
    unsigned long long magnitude = static_cast<unsigned long long>(value);
    if (value < 0) {
        *at++ = '-';
        magnitude = 0ULL - magnitude;
    }
    char* const end = std::to_chars(at, hex + sizeof hex, magnitude, 16).ptr;
    // Only a to f are at or above 'a', so digits and the sign pass through unchanged.
    std::transform(at, end, at, [](char c) { return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (out.empty()) {
        out.reserve(12 + static_cast<size_t>(end - hex) + fav_id.size());
    }
    out.append("1:0:").append(hex, end).append(":").append(fav_id).append(":0:0:0:");
    return true;
}

std::string enigma_picon_id(std::string_view reference) {
    const auto fields = split(reference, ":");
    std::string out;
    // "1:0:19:1A:7E:2:C00000:0:0:0:" gives "1_0_19_1A_7E_2_C00000_0_0_0.png". Anything after the
    // tenth field is left out.
    for (size_t i = 0; i < fields.size() && i < 10; ++i) {
        if (i) {
            out += '_';
        }
        out += fields[i];
    }
    return out + ".png";
}

// get_attributes reads this back only when no key or value contains "_::_" or "_:::_".
std::string make_attributes(const std::vector<std::pair<std::string, std::string>>& attributes) {
    std::string out;
    for (const auto& [key, value] : attributes) {
        if (!out.empty()) {
            out += "_:::_";
        }
        out += key;
        out += "_::_";
        out += value;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> get_attributes(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    if (text.empty()) {
        return out;
    }
    // A part without "_::_" becomes a key with an empty value. Only the first "_::_" splits, so
    // later ones stay in the value. An empty text gives no pairs.
    for (const auto part : split(text, "_:::_")) {
        const auto pos = part.find("_::_");
        if (pos == std::string_view::npos) {
            out.emplace_back(std::string(part), "");
        } else {
            out.emplace_back(std::string(part.substr(0, pos)), std::string(part.substr(pos + 4)));
        }
    }
    return out;
}

// Optional numbers pass when absent. The codes are checked by their display text, not their stored
// code, so polarization "H" passes and "0" fails.
bool is_transponder_valid(const Transponder& t) {
    const auto optional_integer = [](const std::optional<std::string>& value) {
        return !value || is_integer(*value);
    };
    return is_integer(t.frequency) && is_integer(t.symbol_rate) && optional_integer(t.pls_mode) &&
           optional_integer(t.pls_code) && optional_integer(t.is_id) &&
           get_key_by_value(POLARIZATION, t.polarization) && get_key_by_value(FEC, t.fec_inner) &&
           get_key_by_value(SYSTEM, t.system) && get_key_by_value(MODULATION, t.modulation);
}

}  // namespace brenvik
