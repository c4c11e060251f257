/*
 * Reads and writes the satellites.xml transponder list. parse_satellites decodes the bytes through
 * load_xml, makes a Satellite of each sat element that has attributes, and a Transponder of each
 * transponder under it through read_transponder, which maps four coded attributes to display texts
 * through code tables. Writing runs the other way: satellites_to_xml builds the text by hand,
 * code_to_write turns texts back into codes, and add_attribute escapes each value and lowers it to
 * ISO-8859-1. Reading and writing both go through coded_attributes, so they visit the same
 * attributes in the same order.
 */
#include "formats/satellites.h"

#include <glib.h>

#include <array>
#include <optional>

#include "base/files.h"
#include "base/log.h"
#include "formats/errors.h"
#include "formats/xml_input.h"
#include "model/code_tables.h"

namespace brenvik {
namespace {

// Written between "<!--" and "-->" after the declaration. It holds no "--" and does not end in
// "-", so it goes out as it is, without escape_comment.
constexpr std::string_view COMMENT =
    "   File was created in Brenvik\n"
    "\n"
    "usable flags are\n"
    "\t1: Network Scan\n"
    "\t2: use BAT\n"
    "\t4: use ONIT\n"
    "\t8: skip NITs of known networks\n"
    "\tand combinations of this.\n"
    "\n"
    "transponder parameters:\n"
    "polarization: 0 - Horizontal, 1 - Vertical, 2 - Left Circular, 3 - Right Circular\n"
    "fec_inner: 0 - Auto, 1 - 1/2, 2 - 2/3, 3 - 3/4, 4 - 5/6, 5 - 7/8, 6 -  8/9, 7 - 3/5,\n"
    "8 - 4/5, 9 - 9/10, 15 - None\n"
    "modulation: 0 - Auto, 1 - QPSK, 2 - 8PSK, 4 - 16APSK, 5 - 32APSK\n"
    "rolloff: 0 - 0.35, 1 - 0.25, 2 - 0.20, 3 - Auto\n"
    "pilot: 0 - Off, 1 - On, 2 - Auto\n"
    "inversion: 0 = Off, 1 = On, 2 = Auto (default)\n"
    "system: 0 = DVB-S, 1 = DVB-S2\n"
    "is_id: 0 - 255\n"
    "pls_mode: 0 - Root, 1 - Gold, 2 - Combo\n"
    "pls_code: 0 - 262142\n"
    "\n";

// One attribute whose value is a code in `table`. `field` is the Transponder member that holds its
// display text, so a single loop can read or write any of them through tr.*field.
struct CodedAttribute {
    const char* name;
    const CodeTable& table;
    std::string Transponder::*field;
};

// Built once, on the first call. Its order is the order in which add_transponder writes the coded
// attributes.
const std::array<CodedAttribute, 4>& coded_attributes() {
    static const std::array<CodedAttribute, 4> attributes = {{
        {"polarization", POLARIZATION, &Transponder::polarization},
        {"fec_inner", FEC, &Transponder::fec_inner},
        {"system", SYSTEM, &Transponder::system},
        {"modulation", MODULATION, &Transponder::modulation},
    }};
    return attributes;
}

// Attributes that have their own Transponder field. Any other attribute goes into extra_attributes
// on reading, and any of these found in extra_attributes is skipped on writing, because its field
// already writes it.
constexpr std::array<std::string_view, 9> NAMED_ATTRIBUTES = {"frequency", "symbol_rate", "polarization",
                                                              "fec_inner", "system",      "modulation",
                                                              "pls_mode",  "pls_code",    "is_id"};

bool is_named(std::string_view name) {
    for (const auto named : NAMED_ATTRIBUTES) {
        if (named == name) {
            return true;
        }
    }
    return false;
}

// Tells an absent attribute (nullopt) from one that is present but empty (an empty string).
// add_transponder writes back neither of them.
std::optional<std::string> optional_attribute(const pugi::xml_node& node, const char* name) {
    const auto attribute = node.attribute(name);
    return attribute ? std::optional<std::string>(attribute_text(attribute)) : std::nullopt;
}

// The transponder, or the reason it cannot be read.
Transponder read_transponder(const pugi::xml_node& node) {
    Transponder tr;
    // Throws FormatError for a missing attribute. parse_satellites catches it and skips only this
    // transponder.
    const auto required = [&](const char* name) {
        const auto attribute = node.attribute(name);
        if (!attribute) {
            throw FormatError(std::string("missing attribute '") + name + "'");
        }
        return attribute_text(attribute);
    };
    tr.frequency = required("frequency");
    tr.symbol_rate = required("symbol_rate");
    for (const auto& coded : coded_attributes()) {
        const std::string code = required(coded.name);
        // code_text yields nothing for a code the table lacks. That rejects the transponder rather
        // than storing a text that could not be written back.
        const auto text = code_text(coded.table, code);
        if (!text) {
            throw FormatError(std::string("unknown ") + coded.name + " code '" + code + "'");
        }
        tr.*coded.field = *text;
        // The table gives some texts to several codes; keep the one the receiver was given.
        if (get_key_by_value(coded.table, *text) != code) {
            // code_to_write finds this pair again when writing, and is_named keeps add_transponder
            // from writing it a second time.
            tr.extra_attributes.emplace_back(coded.name, code);
        }
    }
    tr.pls_mode = optional_attribute(node, "pls_mode");
    tr.pls_code = optional_attribute(node, "pls_code");
    tr.is_id = optional_attribute(node, "is_id");
    // The pairs keep their document order in extra_attributes, after any coded pairs the loop
    // above pushed.
    for (const auto& attribute : node.attributes()) {
        if (!is_named(attribute.name())) {
            tr.extra_attributes.emplace_back(attribute.name(), attribute_text(attribute));
        }
    }
    return tr;
}

// The code to write: the one read while the text is still the one it gave, else the table's.
std::string code_to_write(const Transponder& tr, const CodedAttribute& coded) {
    const std::string& text = tr.*coded.field;
    for (const auto& [name, code] : tr.extra_attributes) {
        // The text check lets an edit win: once another text is chosen, the kept code no longer
        // gives it, and the table's key is used instead.
        if (name == coded.name && code_text(coded.table, code) == text) {
            return code;
        }
    }
    // A text the table does not hold is written as code "0".
    return get_key_by_value(coded.table, text).value_or("0");
}

// An attribute name that can be written as it is into an ISO-8859-1 document.
bool is_plain_name(std::string_view name) {
    if (name.empty() || !(g_ascii_isalpha(name[0]) || name[0] == '_')) {
        return false;
    }
    // A name outside ASCII would reach to_latin1 as character references, which XML does not allow
    // in names.
    for (const char c : name) {
        if (!(g_ascii_isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':')) {
            return false;
        }
    }
    return true;
}

// Escaped UTF-8 text as ISO-8859-1 bytes, other characters as numeric character references.
std::string to_latin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // Returns -1 for an invalid sequence and -2 for one cut off by the end of the text. In
        // either case one byte is replaced and the scan moves on.
        const gunichar c = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            out += "&#65533;";  // not UTF-8: the replacement character
            text.remove_prefix(1);
            continue;
        }
        // Code points below 256 have the same values in ISO-8859-1, so one byte is enough. For
        // example, "é" (U+00E9, bytes C3 A9) becomes the single byte E9.
        if (c < 0x100) {
            out += static_cast<char>(c);
        } else if (c != 0xFFFE && c != 0xFFFF) {
            out += "&#" + std::to_string(c) + ";";
        }
        // g_utf8_skip gives the sequence length from its lead byte, and the character has already
        // been validated.
        text.remove_prefix(static_cast<size_t>(g_utf8_skip[static_cast<unsigned char>(text[0])]));
    }
    return out;
}

void add_attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    // Escaping comes first, so the "&#...;" references that to_latin1 adds are not escaped again.
    out += to_latin1(escape_xml(value));
    out += '"';
}

// Attributes are written in a fixed order: frequency, symbol rate, the coded ones, the optional
// pls and is_id values, then the kept extras.
void add_transponder(std::string& out, const Transponder& tr) {
    out += "        <transponder";
    add_attribute(out, "frequency", tr.frequency);
    add_attribute(out, "symbol_rate", tr.symbol_rate);
    for (const auto& coded : coded_attributes()) {
        add_attribute(out, coded.name, code_to_write(tr, coded));
    }
    const std::array<std::pair<const char*, const std::optional<std::string>*>, 3> optional = {
        {{"pls_mode", &tr.pls_mode}, {"pls_code", &tr.pls_code}, {"is_id", &tr.is_id}}};
    for (const auto& [name, value] : optional) {
        // An optional value that is absent or empty is left out.
        if (*value && !(*value)->empty()) {
            add_attribute(out, name, **value);
        }
    }
    for (const auto& [name, value] : tr.extra_attributes) {
        if (is_named(name)) {
            continue;
        }
        if (!is_plain_name(name)) {
            log("satellites.xml: attribute '" + name + "' cannot be written; left out.", LogLevel::WARNING);
            continue;
        }
        add_attribute(out, name, value);
    }
    out += "/>\n";
}

}  // namespace

std::vector<Satellite> get_satellites(const std::string& path, size_t* skipped) {
    return reading_file(path, [&] { return parse_satellites(read_file(path), skipped); });
}

std::vector<Satellite> parse_satellites(std::string_view bytes, size_t* skipped) {
    pugi::xml_document document;
    load_xml(document, bytes);
    std::vector<Satellite> satellites;
    // "//sat" finds sat elements at any depth, not only under the root. A sat without attributes
    // is passed over silently.
    for (const auto& sat_item : document.select_nodes("//sat")) {
        const pugi::xml_node sat_node = sat_item.node();
        if (!sat_node.first_attribute()) {
            continue;
        }
        Satellite sat;
        // All three are required. A missing one fails the whole file, unlike a transponder that
        // cannot be read.
        for (const auto& [name, field] :
             {std::pair{"name", &Satellite::name}, std::pair{"flags", &Satellite::flags},
              std::pair{"position", &Satellite::position}}) {
            const auto attribute = sat_node.attribute(name);
            if (!attribute) {
                throw FormatError(std::string("satellites.xml: a satellite has no '") + name +
                                  "' attribute.");
            }
            sat.*field = attribute_text(attribute);
        }
        for (const auto& tr_item : sat_node.select_nodes(".//transponder")) {
            const pugi::xml_node tr_node = tr_item.node();
            if (!tr_node.first_attribute()) {
                continue;
            }
            // Only FormatError is caught here. The transponder is dropped and counted, and the
            // satellite is still kept.
            try {
                sat.transponders.push_back(read_transponder(tr_node));
            } catch (const FormatError& e) {
                log("Error: can't parse transponder for '" + sat.name + "' satellite! " + e.what());
                if (skipped) {
                    ++*skipped;
                }
            }
        }
        satellites.push_back(std::move(sat));
    }
    return satellites;
}

std::string satellites_to_xml(const std::vector<Satellite>& satellites) {
    // The declaration names iso-8859-1, which is what to_latin1 produces for every value.
    std::string out = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<!--";
    out += COMMENT;
    out += "-->\n";
    // An empty list is written as a self-closed root element, and a satellite with no transponders
    // below is self-closed too.
    if (satellites.empty()) {
        return out + "<satellites/>\n";
    }
    out += "<satellites>\n";
    for (const auto& sat : satellites) {
        out += "    <sat";
        add_attribute(out, "name", sat.name);
        add_attribute(out, "flags", sat.flags);
        add_attribute(out, "position", sat.position);
        if (sat.transponders.empty()) {
            out += "/>\n";
            continue;
        }
        out += ">\n";
        for (const auto& tr : sat.transponders) {
            add_transponder(out, tr);
        }
        out += "    </sat>\n";
    }
    return out + "</satellites>\n";
}

void write_satellites(const std::vector<Satellite>& satellites, const std::string& path) {
    write_file_atomic(path, satellites_to_xml(satellites));
}

}  // namespace brenvik
