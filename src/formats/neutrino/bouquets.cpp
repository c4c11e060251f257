/*
 * Reads and writes the Neutrino bouquet lists bouquets.xml, ubouquets.xml and webtv.xml as
 * Bouquets groups. Reading turns each Bouquet element into a Bouquet whose services carry t:on:i
 * data and the S element's raw attribute string. Web TV elements become IPTV entries whose data is
 * a key built by make_webtv_key from ten attribute texts. Writing works from each bouquet's
 * entries, the Service records that groups_for_save makes, not from its services, so entries must
 * be filled before bouquet_document or webtv_document runs. A Bouquet element's own attributes are
 * kept as a string in file and restored on writing.
 */
#include "formats/neutrino/bouquets.h"

#include <filesystem>
#include <utility>

#include "base/log.h"
#include "model/code_tables.h"
#include "model/identifiers.h"

namespace brenvik::neutrino {
namespace {

// Stored after a colon that would break the web TV key apart; see make_webtv_key.
constexpr char MARK = '\x1F';

// A failing check, such as a permission error, is reported through the error code and counts as a
// missing file, which get_bouquets turns into an empty group instead of an exception.
bool exists(const std::string& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec);
}

// The text "None" gets a trailing MARK so that it differs from the absent marker. A colon that is
// followed by another colon, or that ends the text, gets a MARK after it, so joining can never
// form an extra "::": "a::b" becomes "a:" MARK ":b", and "a:" becomes "a:" MARK. A MARK in the
// text itself is doubled so that unescaping can tell it from an inserted one.
std::string escape_key_text(std::string_view text) {
    if (text == WEBTV_ABSENT) {
        return std::string(text) + MARK;
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out += c;
        if (c == MARK) {
            out += MARK;
        } else if (c == ':' && (i + 1 == text.size() || text[i + 1] == ':')) {
            out += MARK;
        }
    }
    return out;
}

// Reverses escape_key_text: a lone MARK is dropped and a doubled MARK yields one. For example,
// "a:" MARK ":b" becomes "a::b", and "x" MARK MARK becomes "x" MARK.
std::string unescape_key_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != MARK) {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == MARK) {
            out += MARK;
            ++i;
        }
    }
    return out;
}

// Names the network of the bouquet's first entry after the bouquet ("[E019.2] ARD" names it
// " ARD") unless that network has a name already.
void add_provider_name(const Bouquet& bouquet) {
    if (bouquet.services.empty()) {
        return;
    }
    // The entry's data is t:on:i, so its second field is the network id in hexadecimal.
    const auto parts = split(bouquet.services.front().data(), ":");
    const std::string_view on = parts.size() > 1 ? parts[1] : std::string_view();
    const auto network = parse_integer(on, 16);
    if (!network) {
        log("Neutrino parsing error [parse bouquets]: network id '" + std::string(on) + "' of bouquet '" +
            bouquet.name + "' is not hexadecimal");
        return;
    }
    // A network that already has a name keeps it. A bouquet name without ']' gives an empty name.
    if (!provider_name(static_cast<long>(*network))) {
        const auto bracket = bouquet.name.find(']');
        add_provider(static_cast<long>(*network),
                     bracket == std::string::npos ? std::string() : bouquet.name.substr(bracket + 1));
    }
}

// Looks for a "position" attribute among the network attributes kept in flags_cas. A service whose
// network has no such attribute gets "0".
std::string position_of(const Service& service) {
    for (const auto& [key, value] : get_attributes(service.flags_cas())) {
        if (key == "position") {
            return value;
        }
    }
    return "0";
}

// A kept entry, one whose service was missing from services.xml, is written back from its raw
// attribute string unchanged. Any other entry's fav_id is split into t, on and i. Its n comes from
// the record, so a rename reaches the bouquet. A fav_id that does not split into exactly three
// fields is logged and left out.
std::optional<NElement> entry_element(const Service& service) {
    if (service.service_type() == KEPT_ENTRY) {
        return NElement("S", get_attributes(service.fav_id()));
    }
    const auto key = split(service.fav_id(), ":");
    if (key.size() != 3) {
        log("Neutrino bouquet writer: the entry '" + std::string(service.service()) + "' (" +
                std::string(service.fav_id()) + "), which is not a service, is left out.",
            LogLevel::WARNING);
        return std::nullopt;
    }
    return NElement("S", {{"i", std::string(key[2])},
                          {"n", std::string(service.service())},
                          {"t", std::string(key[0])},
                          {"on", std::string(key[1])},
                          {"frq", service.freq()},
                          {"s", position_of(service)}});
}

// Every written document is its root element followed by CREATED_COMMENT.
NeutrinoDocument with_comment(NElement root) {
    NeutrinoDocument document;
    document.append(std::move(root));
    document.append(NElement::comment(CREATED_COMMENT));
    return document;
}

}  // namespace

// File names are appended to `path` directly, so it must end with the separator. The groups come
// in the fixed order Providers, FAV, WEBTV, whether or not their files exist.
std::vector<Bouquets> get_bouquets(const std::string& path) {
    std::vector<Bouquets> groups;
    const auto read = [&](const char* file, const char* name, const char* type) {
        if (!exists(path + file)) {
            return Bouquets{name, type, {}};
        }
        return bouquets_of(XmlHandler::parse(path, file), name, type, std::string_view(type) == "bouquet");
    };
    groups.push_back(read(BOUQUETS_FILE, "Providers", "bouquet"));
    groups.push_back(read(UBOUQUETS_FILE, "FAV", "tv"));
    groups.push_back(exists(path + WEBTV_FILE) ? webtv_of(XmlHandler::parse(path, WEBTV_FILE), "WEBTV")
                                               : Bouquets{"WEBTV", "webtv", {}});
    return groups;
}

Bouquets read_bouquet_file(const std::string& file, std::string name, std::string type, bool providers) {
    return bouquets_of(XmlHandler::parse(file), std::move(name), std::move(type), providers);
}

Bouquets read_webtv_file(const std::string& file, std::string name) {
    return webtv_of(XmlHandler::parse(file), std::move(name));
}

Bouquets bouquets_of(const pugi::xml_document& document, std::string name, std::string type, bool providers) {
    Bouquets group{std::move(name), std::move(type), {}};
    // Bouquet elements are taken at any depth, in document order. A Bouquet or S element with no
    // attributes at all is skipped.
    for (const auto& element : elements_named(document, "Bouquet")) {
        if (!element.first_attribute()) {
            continue;
        }
        Bouquet bouquet;
        bouquet.name = attribute(element, "name");
        bouquet.type = group.type;
        bouquet.locked = attribute(element, "locked") == "1";
        bouquet.hidden = attribute(element, "hidden") == "1";
        // The whole attribute list is kept, so bouquet_document can start from it and write back
        // attributes not modelled here.
        bouquet.file = make_attributes(attributes_of(element));
        for (const auto& entry : elements_named(element, "S")) {
            if (!entry.first_attribute()) {
                continue;
            }
            BouquetService service;
            service.type = BqServiceType::DEFAULT;
            // Missing attributes become "0", so an S element with only n gives the data "0:0:0".
            service.set_data(attribute(entry, "t", "0") + ":" + attribute(entry, "on", "0") + ":" +
                             attribute(entry, "i", "0"));
            service.set_raw(make_attributes(attributes_of(entry)));
            bouquet.services.push_back(std::move(service));
        }
        // add_provider_name reads the first entry, so it must run after the entries are added.
        if (providers) {
            add_provider_name(bouquet);
        }
        group.bouquets.push_back(std::move(bouquet));
    }
    return group;
}

Bouquets webtv_of(const pugi::xml_document& document, std::string name) {
    Bouquet bouquet;
    bouquet.name = "default";
    bouquet.type = "webtv";
    for (const auto& element : elements_named(document, "webtv")) {
        if (!element.first_attribute()) {
            continue;
        }
        WebTvTexts texts;
        // The url and description texts are always present, as empty texts when missing; the other
        // eight stay absent and are stored as "None". An element with only url "u" gives
        // "u::::None" followed by seven more "::None".
        for (size_t i = 0; i < texts.size(); ++i) {
            if (const auto found = element.attribute(WEBTV_KEY_ATTRIBUTES[i])) {
                texts[i] = found.value();
            } else if (i < 2) {
                texts[i] = "";  // url and description
            }
        }
        BouquetService service;
        service.set_name(attribute(element, "title"));
        service.type = BqServiceType::IPTV;
        service.set_data(make_webtv_key(texts));
        // raw holds the key too, since there is no S attribute string to keep.
        service.set_raw(service.data());
        bouquet.services.push_back(std::move(service));
    }
    return Bouquets{std::move(name), "webtv", {std::move(bouquet)}};
}

void write_bouquets(const std::string& path, const std::vector<Bouquets>& groups) {
    for (const auto& group : groups) {
        if (group.type == "webtv") {
            // No web TV list, no file: an empty file would be read back as one empty list.
            if (!group.bouquets.empty()) {
                write_webtv(path + WEBTV_FILE, group);
            }
        } else if (group.type == "bouquet") {
            write_bouquet(path + BOUQUETS_FILE, group);
        } else {
            write_bouquet(path + UBOUQUETS_FILE, group);
        }
    }
}

void write_bouquet(const std::string& file, const Bouquets& group) {
    bouquet_document(group).write_xml(file);
}

void write_webtv(const std::string& file, const Bouquets& group) {
    webtv_document(group).write_xml(file);
}

NeutrinoDocument bouquet_document(const Bouquets& group) {
    NElement root("zapit", {{"api", "4"}});
    for (const auto& bouquet : group.bouquets) {
        // Starting from the read attributes keeps unknown ones. name replaces its old value in
        // place, and hidden and locked are set to "1" or removed, so a flag cleared in the editor
        // does not come back from the file.
        NElement element("Bouquet", get_attributes(bouquet.file.value_or("")));
        element.set("name", bouquet.name);
        const auto mark = [&](const char* name, bool on) {
            if (on) {
                element.set(name, "1");
            } else {
                element.remove(name);
            }
        };
        mark("hidden", bouquet.hidden);
        mark("locked", bouquet.locked);
        // Writes `entries`, not `services`, so a bouquet whose entries were never filled comes out
        // with no S elements.
        for (const auto& service : bouquet.entries) {
            if (auto entry = entry_element(service)) {
                element.append(std::move(*entry));
            }
        }
        root.append(std::move(element));
    }
    return with_comment(std::move(root));
}

NeutrinoDocument webtv_document(const Bouquets& group) {
    NElement root("webtvs");
    for (const auto& bouquet : group.bouquets) {
        for (const auto& service : bouquet.entries) {
            NElement element("webtv", {{"title", std::string(service.service())}});
            // An absent text writes no attribute, so an element read without urlkey is written
            // without it. Entries read by webtv_of always write url and description.
            const auto texts = split_webtv_key(service.fav_id());
            for (size_t i = 0; i < texts.size(); ++i) {
                if (texts[i]) {
                    element.set(WEBTV_KEY_ATTRIBUTES[i], *texts[i]);
                }
            }
            root.append(std::move(element));
        }
    }
    return with_comment(std::move(root));
}

std::string make_webtv_key(const WebTvTexts& texts) {
    std::string key;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) {
            key += "::";
        }
        key += texts[i] ? escape_key_text(*texts[i]) : WEBTV_ABSENT;
    }
    return key;
}

WebTvTexts split_webtv_key(std::string_view key) {
    // A key with more than ten fields has the extra fields dropped after the warning.
    const auto fields = split(key, "::");
    if (fields.size() > WEBTV_KEY_ATTRIBUTES.size()) {
        log("Neutrino web TV key with more than ten texts, the rest is left out: " + std::string(key),
            LogLevel::WARNING);
    }
    WebTvTexts texts;
    for (size_t i = 0; i < texts.size() && i < fields.size(); ++i) {
        // The comparison is made on the escaped field, so only a bare "None" means absent. A
        // stored text "None" arrives as "None" MARK and is unescaped back to "None".
        if (fields[i] != WEBTV_ABSENT) {
            texts[i] = unescape_key_text(fields[i]);
        }
    }
    return texts;
}

}  // namespace brenvik::neutrino
