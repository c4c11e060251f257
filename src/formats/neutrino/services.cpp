/*
 * Reads services.xml into Service records and writes them back. Reading walks the sat, terrestrial
 * and cable networks, their TS transponders and their S services. Each record keeps the attributes
 * of all three levels as attribute strings, plus the fields derived from them. Consecutive
 * services of one transponder share one TransponderFields object while their systems agree.
 * Writing regroups the records by network and transponder string, in order of first appearance,
 * and rebuilds the elements from those strings. The document's api is copied into every service's
 * data_id on reading and moved back to the root on writing.
 */
#include "formats/neutrino/services.h"

#include <unordered_map>
#include <utility>

#include "base/log.h"
#include "model/code_tables.h"
#include "model/enums.h"
#include "model/identifiers.h"
#include "model/positions.h"

namespace brenvik::neutrino {
namespace {

using Attributes = NElement::Attributes;

// Pairs an element tag with the letter stored as transponder_type. The letter picks the decoding
// on reading and the filtering on writing.
struct Kind {
    const char* tag;
    const char* letter;
};

// The reading and the writing order of the network kinds.
constexpr Kind KINDS[] = {{"sat", "s"}, {"terrestrial", "t"}, {"cable", "c"}};

constexpr const char* DEFAULT_API = "4";

// Neutrino keys keep the letters as stored and only lose the leading zeros.
std::string without_leading_zeros(std::string_view text) {
    const auto first = text.find_first_not_of('0');
    return first == std::string_view::npos ? "0" : std::string(text.substr(first));
}

void parse_error(const std::string& where, const std::string& what) {
    log("Neutrino parsing error [" + where + "]: " + what);
}

// Integer division truncates toward zero, so a negative remainder steps the quotient down to round
// toward minus infinity. -1500 gives -2, not -1, and 11719000 gives 11719.
long long floor_thousandth(long long value) {
    long long quotient = value / 1000;
    if (value % 1000 != 0 && value < 0) {
        --quotient;
    }
    return quotient;
}

// The frequency or symbol rate in the lists' units: satellite values are stored in Hz and
// shown in kHz (MHz for the frequency); a text that is not an integer is kept as stored.
std::string thousandth(const std::string& stored, const char* name) {
    if (const auto value = parse_integer(stored)) {
        return std::to_string(floor_thousandth(*value));
    }
    parse_error("parse_transponder", std::string(name) + " '" + stored + "' is not an integer");
    return stored;
}

// A missing position counts as "0". A non-integer is logged and also gives position 0.
std::string satellite_position(const pugi::xml_node& network) {
    const std::string stored = attribute(network, "position", "0");
    const auto value = parse_integer(stored);
    if (!value) {
        parse_error("parse sat position", "'" + stored + "' is not an integer");
        return position_text(0);
    }
    return position_text(static_cast<long>(*value));
}

// Only the codes "0" and "1" are known. Any other code, including the empty default for cable,
// gives no system.
std::optional<std::string> cable_system(const std::string& code) {
    if (code == "0") {
        return std::string(member_name(SystemCable::ANNEX_A));
    }
    if (code == "1") {
        return std::string(member_name(SystemCable::ANNEX_C));
    }
    return std::nullopt;
}

// What the services of one transponder share.
struct TransponderElement {
    std::string flags_cas;
    std::string letter;
    std::string tid;
    std::string on;
    std::string package;
    // The fields of its services, but for the system, which each service gives itself.
    TransponderFields fields;
};

// The services of one transponder element share their transponder fields while their systems
// agree, as they usually do; `shared` holds the fields the last service got.
Service make_service(const pugi::xml_node& element, const TransponderElement& ts, const std::string& api,
                     std::optional<Shared<TransponderFields>>& shared) {
    const std::string name = attribute(element, "n");
    std::string service_type;
    // The type is hexadecimal, with default "3". t="19" is 25 and is looked up as "25". An unknown
    // code or a non-hexadecimal text gives "Data".
    const std::string type = attribute(element, "t", "3");
    if (const auto code = parse_integer(type, 16)) {
        service_type = code_text(SERVICE_TYPE, std::to_string(*code)).value_or("Data");
    } else {
        parse_error("parse_service", "service type '" + type + "' is not hexadecimal");
        service_type = "Data";
    }

    const std::string sid = attribute(element, "i");
    // The picon name joins, with no separator, the transponder id without leading zeros, the
    // network id and the service id as stored.
    const std::string picon_id = without_leading_zeros(ts.tid) + ts.on + sid + ".png";
    const std::string ssid = element.attribute("i") ? sid : "0";
    // Satellite services without an s attribute default to "0", terrestrial and cable ones to the
    // empty code.
    const std::string system_code = attribute(element, "s", ts.letter == "s" ? "0" : "");
    std::optional<std::string> system;
    if (ts.letter == "s") {
        system = code_text(SYSTEM, system_code);
    } else if (ts.letter == "t") {
        system = code_text(T_SYSTEM, system_code);
    } else {
        system = cable_system(system_code);
    }

    // The document's api replaces any api the S element had, or is added, so the writer can
    // restore a root api other than 4.
    Attributes attributes = attributes_of(element);
    bool has_api = false;
    for (auto& [key, value] : attributes) {
        if (key == "api") {
            value = api;
            has_api = true;
        }
    }
    if (!has_api) {
        attributes.emplace_back("api", api);
    }
    const std::string data_id = make_attributes(attributes);
    // Leading zeros are dropped in every part: id "0001", on "0085" and i "0a" give "1:85:a".
    const std::string fav_id =
        without_leading_zeros(ts.tid) + ":" + without_leading_zeros(ts.on) + ":" + without_leading_zeros(sid);
    // The texts in one piece: a record made field by field copies its texts at every step.
    Service service(Service::Texts{.flags_cas = ts.flags_cas,
                                   .service = name,
                                   .package = ts.package,
                                   .service_type = service_type,
                                   .picon_id = picon_id,
                                   .ssid = ssid,
                                   .data_id = data_id,
                                   .fav_id = fav_id});
    // A new fields object is made for the first service of a transponder and whenever its system
    // differs from the previous service's. Services that alternate between two systems therefore
    // get a new object each time.
    if (!shared || (*shared)->system != system) {
        TransponderFields fields = ts.fields;
        fields.system = std::move(system);
        shared = Shared<TransponderFields>(std::move(fields));
    }
    service.on_transponder = *shared;
    return service;
}

TransponderElement transponder_element(const pugi::xml_node& ts, const Kind& kind,
                                       const std::string& flags_cas, const std::string& pos) {
    TransponderElement element;
    element.flags_cas = flags_cas;
    element.letter = kind.letter;
    element.tid = attribute(ts, "id");
    element.on = attribute(ts, "on");
    // A non-hexadecimal network id is logged and leaves the package empty. A known id with no
    // provider name also gives an empty package.
    if (const auto network = parse_integer(element.on, 16)) {
        element.package = provider_name(static_cast<long>(*network)).value_or("");
    } else {
        parse_error("parse_transponder", "network id '" + element.on + "' is not hexadecimal");
    }
    TransponderFields& fields = element.fields;
    fields.transponder_type = kind.letter;
    // The transponder's whole attribute list is the key the writer groups by. Services read from
    // one TS element are written back under one TS element with the same attributes.
    fields.transponder = make_attributes(attributes_of(ts));
    fields.pos = pos;
    // Only satellite values are scaled: frq 11719000 gives "11719" and sr 27500000 gives "27500".
    // Terrestrial and cable keep frq as stored and get rate "0".
    if (element.letter == "s") {
        fields.freq = thousandth(attribute(ts, "frq"), "frq");
        fields.rate = thousandth(attribute(ts, "sr"), "sr");
        fields.pol = code_text(POLARIZATION, attribute(ts, "pol", "0"));
        fields.fec = code_text(FEC, attribute(ts, "fec"));
    } else {
        fields.freq = attribute(ts, "frq");
        fields.rate = "0";
    }
    return element;
}

// A map that keeps its keys in order of first appearance.
template <typename Value>
class OrderedMap {
public:
    // try_emplace inserts only for a new key, using the index the new entry is about to get. A
    // repeated key returns the existing entry, which keeps the order of first appearance. Value
    // must be default-constructible.
    Value& operator[](const std::string& key) {
        const auto [it, added] = index_.try_emplace(key, entries_.size());
        if (added) {
            entries_.emplace_back(key, Value{});
        }
        return entries_[it->second].second;
    }
    const std::vector<std::pair<std::string, Value>>& entries() const { return entries_; }

private:
    std::unordered_map<std::string, size_t> index_;
    std::vector<std::pair<std::string, Value>> entries_;
};

}  // namespace

std::vector<Service> get_services(const std::string& path) {
    return NeutrinoServicesReader(path).parse();
}

void write_services(const std::string& path, const std::vector<Service>& services) {
    NeutrinoServicesWriter(path, services).write();
}

NeutrinoServicesReader::NeutrinoServicesReader(std::string path) : path_(std::move(path)) {}

std::vector<Service> NeutrinoServicesReader::parse() const {
    return services_of(XmlHandler::parse(path_, SERVICES_FILE));
}

std::vector<Service> NeutrinoServicesReader::services_of(const pugi::xml_document& document) {
    // The api of the last zapit element that has one wins. Without any, the api is "4".
    std::string api = DEFAULT_API;
    for (const auto& root : elements_named(document, "zapit")) {
        if (const auto value = root.attribute("api")) {
            api = value.value();
        }
    }

    std::vector<Service> services;
    // Networks are read kind by kind, so all satellite services come before all terrestrial ones,
    // whatever the order in the file.
    for (const auto& kind : KINDS) {
        for (const auto& network : elements_named(document, kind.tag)) {
            if (!network.first_attribute()) {
                continue;
            }
            const std::string flags_cas = make_attributes(attributes_of(network));
            const std::string pos = kind.letter == std::string_view("s")   ? satellite_position(network)
                                    : kind.letter == std::string_view("t") ? "T"
                                                                           : "C";
            for (const auto& ts : elements_named(network, "TS")) {
                if (!ts.first_attribute()) {
                    continue;
                }
                const auto transponder = transponder_element(ts, kind, flags_cas, pos);
                // shared starts empty for each TS element, so records never share fields across
                // transponders.
                std::optional<Shared<TransponderFields>> shared;
                for (const auto& element : elements_named(ts, "S")) {
                    if (element.first_attribute()) {
                        services.push_back(make_service(element, transponder, api, shared));
                    }
                }
            }
        }
    }
    return services;
}

NeutrinoServicesWriter::NeutrinoServicesWriter(std::string path, std::vector<Service> services)
    : path_(std::move(path)), services_(std::move(services)) {}

void NeutrinoServicesWriter::write() const {
    document(services_).write_xml(path_ + SERVICES_FILE);
}

NeutrinoDocument NeutrinoServicesWriter::document(const std::vector<Service>& services) {
    NElement root("zapit", {{"api", DEFAULT_API}});
    for (const auto& kind : KINDS) {
        // A fresh map is built per kind, so networks of different kinds never merge, even with
        // equal attribute strings.
        OrderedMap<OrderedMap<std::vector<const Service*>>> networks;
        for (const auto& service : services) {
            if (service.transponder_type() == kind.letter) {
                networks[std::string(service.flags_cas())][service.transponder()].push_back(&service);
            }
        }
        for (const auto& [flags_cas, transponders] : networks.entries()) {
            NElement& network = root.append(NElement(kind.tag, get_attributes(flags_cas)));
            for (const auto& [transponder, members] : transponders.entries()) {
                NElement& ts = network.append(NElement("TS", get_attributes(transponder)));
                for (const Service* service : members) {
                    Attributes attributes;
                    for (auto& [key, value] : get_attributes(service->data_id())) {
                        if (key == "n") {
                            // The record's name: the user may have renamed the service.
                            attributes.emplace_back(std::move(key), std::string(service->service()));
                        } else if (key != "api") {
                            attributes.emplace_back(std::move(key), std::move(value));
                        } else if (value != DEFAULT_API) {
                            root.set("api", value);
                        }
                    }
                    ts.append(NElement("S", std::move(attributes)));
                }
            }
        }
    }
    NeutrinoDocument document;
    document.append(std::move(root));
    document.append(NElement::comment(CREATED_COMMENT));
    return document;
}

}  // namespace brenvik::neutrino
