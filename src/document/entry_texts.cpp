/*
 * Produces the stored texts of bouquet entries made or renamed in the editor, in the forms the
 * Enigma2 and Neutrino readers read back. reference_base and renamed_reference split an Enigma2
 * reference line at its eleventh ":". They keep the fields before it and replace the name after
 * it, also handling a "#DESCRIPTION" line that may carry the name. service_entry builds a new DVB
 * entry for either settings kind. marker_entry and space_entry build fixed-form Enigma2 entries
 * that hold a number.
 */
#include "document/entry_texts.h"

#include <cstdio>

#include "base/text.h"
#include "formats/enigma/bouquets.h"
#include "model/identifiers.h"

namespace brenvik::document {
namespace {

constexpr std::string_view DESCRIPTION = "#DESCRIPTION";

// The first eleven fields of a reference line, without the name after them:
// "1:0:19:1:1:1:C00000:0:0:0:", "4097:0:1:0:0:0:0:0:0:0:http%3a//host/live".
std::string reference_base(std::string_view line) {
    // The eleventh ":" starts the name, so the base ends just before it and keeps the ten colons
    // of the eleven fields.
    size_t colons = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ':' && ++colons == 11) {
            return std::string(line.substr(0, i));
        }
    }
    // A line with fewer than eleven colons is padded to ten. For example, "1:0:1" has two colons
    // and gets eight more.
    std::string base(line);
    for (; colons < 10; ++colons) {
        base += ':';
    }
    return base;
}

std::string attribute_of(std::string_view attributes, std::string_view key, std::string_view fallback) {
    // Gives the value of the first attribute named `key`, or `fallback` when there is none.
    for (const auto& [name, value] : get_attributes(attributes)) {
        if (name == key) {
            return value;
        }
    }
    return std::string(fallback);
}

}  // namespace

std::string clean_name(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Only line breaks are dropped; other characters stay before the trim.
    for (const char c : text) {
        if (c != '\n' && c != '\r') {
            out += c;
        }
    }
    return std::string(trim(out));
}

BouquetService service_entry(SettingsType kind, const Service& service) {
    BouquetService entry;
    entry.type = BqServiceType::DEFAULT;
    entry.set_data(service.fav_id());
    // Enigma2 tries enigma::to_bouquet_id first, then a reference built from type "1" and the key.
    // As a last resort it uses the bare key.
    if (kind == SettingsType::ENIGMA_2) {
        auto reference = enigma::to_bouquet_id(service);
        if (!reference) {
            reference = enigma_reference("1", service.fav_id());
        }
        entry.set_raw(reference.value_or(std::string(service.fav_id())));
        return entry;
    }
    // What the Neutrino writer writes for the service: t:on:i as key, then name, frequency, position.
    const auto key = split(service.fav_id(), ":");
    // Only a three-field key builds attributes. The position comes from the "position" attribute
    // of flags_cas, "0" when there is none. Any other key is stored as it is.
    if (key.size() == 3) {
        entry.set_raw(make_attributes({{"i", std::string(key[2])},
                                       {"n", std::string(service.service())},
                                       {"t", std::string(key[0])},
                                       {"on", std::string(key[1])},
                                       {"frq", service.freq()},
                                       {"s", attribute_of(service.flags_cas(), "position", "0")}}));
    } else {
        entry.set_raw(service.fav_id());
    }
    return entry;
}

std::string with_own_name(std::string_view raw, std::optional<std::string_view> name) {
    // Only the first line of `raw` is kept, so an old description line is dropped. An absent or
    // empty name gives the bare base.
    std::string out = reference_base(raw.substr(0, raw.find('\n')));
    if (name && !name->empty()) {
        out.append(":").append(*name).append("\n").append(DESCRIPTION).append(" ").append(*name);
    }
    return out;
}

std::string renamed_reference(std::string_view text, std::string_view name, bool describe) {
    const auto end_of_line = text.find('\n');
    const std::string_view line = text.substr(0, end_of_line);
    // `rest` starts at the line break itself, so appending it keeps the break.
    std::string_view rest =
        end_of_line == std::string_view::npos ? std::string_view() : text.substr(end_of_line);
    const auto description = rest.find(DESCRIPTION);

    std::string out;
    const auto fields = split(line, ":");
    // Twelve or more fields means the line already has a name field.
    if (fields.size() >= 12) {
        // The name runs from the 11th ":" to the end of the line and may hold ":" itself.
        out.append(line.substr(0, static_cast<size_t>(fields[11].data() - line.data()))).append(name);
    } else if (description != std::string_view::npos) {
        out.append(line);  // named by its description alone
    } else {
        out.append(reference_base(line)).append(":").append(name);
    }
    // An existing description line gets the new name up to its own line end. Any lines after it
    // are kept.
    if (description != std::string_view::npos) {
        const auto after = description + DESCRIPTION.size();
        const auto line_end = rest.find('\n', after);
        out.append(rest.substr(0, after)).append(" ").append(name);
        if (line_end != std::string_view::npos) {
            out.append(rest.substr(line_end));
        }
    } else {
        out.append(rest);
        // The reader names a marker by its description only, and takes a stream's name from the
        // last field when it has none, which a name holding ":" would cut.
        if (describe || name.find(':') != std::string_view::npos) {
            out.append("\n").append(DESCRIPTION).append(" ").append(name);
        }
    }
    return out;
}

BouquetService marker_entry(std::string_view text, int number) {
    char hex[16];
    // The number is written in uppercase hex. Number 10 with "News" gives
    // "1:64:A:0:0:0:0:0:0:0::News", followed by "#DESCRIPTION News". That puts the name after the
    // eleventh ":".
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(number));
    const std::string data = "1:64:" + std::string(hex) + ":0:0:0:0:0:0:0::" + std::string(text) + "\n" +
                             std::string(DESCRIPTION) + " " + std::string(text);
    BouquetService entry;
    entry.type = BqServiceType::MARKER;
    entry.set_data(data);
    entry.set_raw(data);
    entry.set_name(text);
    return entry;
}

BouquetService space_entry(int number) {
    // The number is written in decimal in the fourth field: 3 gives "1:832:D:3:0:0:0:0:0:0:".
    const std::string data = "1:832:D:" + std::to_string(number) + ":0:0:0:0:0:0:";
    BouquetService entry;
    entry.type = BqServiceType::SPACE;
    entry.set_data(data);
    entry.set_raw(data);
    entry.set_name("");
    return entry;
}

}  // namespace brenvik::document
