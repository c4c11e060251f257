#include <map>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include "base/file_set.h"
#include "base/files.h"
#include "commands.h"
#include "formats/facade.h"
#include "model/enums.h"
#include "model/identifiers.h"

namespace brenvik::cli {
namespace {

struct Folder {
    std::string path;  // ends with the separator
    const ReceiverFormat& format;
    int version;  // the services file format it is read in
};

// The folder, its receiver kind, decided here once, and the format its services file is read in.
// An update of the folder that a killed run left unfinished is finished first, so the folder reads
// as one set.
Folder open_folder(const std::string& folder, std::optional<int> format) {
    recover_file_set(folder);
    const std::string path = as_folder(folder);
    const ReceiverFormat& receiver = format_of_folder(path);
    if (format && receiver.kind() != SettingsType::ENIGMA_2) {
        throw std::invalid_argument("--format applies to Enigma2 settings only");
    }
    return Folder{path, receiver, receiver.format_version_of(path)};
}

// The transponders the services are on, as the receiver's services file groups them. Services
// share the record of their transponder's fields: Enigma2 one per namespace, transport stream and
// network, so the records are the count; Neutrino one per TS element and system, so only the
// distinct records are keyed by TS element.
size_t transponder_count(const std::vector<Service>& services, SettingsType kind) {
    std::unordered_set<const TransponderFields*> records;
    std::unordered_set<std::string> keys;
    for (const auto& service : services) {
        const TransponderFields* record = &service.on_transponder.get();
        if (kind == SettingsType::ENIGMA_2) {
            records.insert(record);
        } else if (records.insert(record).second) {
            keys.insert(service.transponder_type() + '\n' + std::string(service.flags_cas()) + '\n' +
                        service.transponder());
        }
    }
    return kind == SettingsType::ENIGMA_2 ? records.size() : keys.size();
}

}  // namespace

Json info(const std::string& folder, std::optional<int> format) {
    const Folder source = open_folder(folder, format);
    const SettingsType kind = source.format.kind();
    const int version = format.value_or(source.version);
    // Bouquets first: Neutrino's provider bouquets name the networks its services look up.
    const auto groups = source.format.read_bouquets(source.path);
    const auto services = source.format.read_services(source.path, version);

    int locked = 0;
    int hidden = 0;
    for (const auto& service : services) {
        locked += service.locked ? 1 : 0;
        hidden += service.hide ? 1 : 0;
    }

    Json bouquets = Json::object();
    int markers = 0;
    int other_lines = 0;
    std::map<BqServiceType, int> entries;
    for (const auto type : {BqServiceType::DEFAULT, BqServiceType::IPTV, BqServiceType::MARKER,
                            BqServiceType::SPACE, BqServiceType::ALT, BqServiceType::BOUQUET}) {
        entries[type] = 0;
    }
    for (const auto& group : groups) {
        int count = 0;
        for (const auto& bouquet : group.bouquets) {
            if (bouquet.type == "marker") {
                ++markers;
            } else if (bouquet.kept_line) {
                // A line naming a missing userbouquet file is neither read nor "other".
                other_lines += bouquet.kept_line->find("userbouquet.") == std::string::npos ? 1 : 0;
            } else {
                ++count;
                for (const auto& entry : bouquet.services) {
                    ++entries[entry.type];
                }
            }
        }
        bouquets[group.type] = count;
    }
    Json counts = Json::object();
    for (const auto& [type, count] : entries) {
        counts[std::string(to_text(type))] = count;
    }

    const bool enigma = kind == SettingsType::ENIGMA_2;
    Json info = Json::object();
    info["kind"] = enigma ? "enigma2" : "neutrino";
    if (enigma) {
        info["format"] = version;
    }
    info["services"] = services.size();
    info["transponders"] = transponder_count(services, kind);
    info["bouquets"] = bouquets;
    if (enigma) {
        info["bouquet_markers"] = markers;
        info["other_index_lines"] = other_lines;
    }
    info["entries"] = counts;
    if (enigma) {
        info["locked"] = locked;
        info["hidden"] = hidden;
    }
    return info;
}

void convert(const std::string& source_folder, const std::string& target, std::optional<int> format) {
    const Folder source = open_folder(source_folder, format);
    const ReceiverFormat& receiver = source.format;
    const auto read = receiver.read_bouquets(source.path);
    const auto services = receiver.read_services(source.path, source.version);
    const auto blacklist = receiver.read_blacklist(source.path);

    FileSetUpdate update(target, is_receiver_list_file);
    receiver.write_services(update.staging(), services, format.value_or(source.version));
    receiver.write_bouquets_as_read(update.staging(), source.path, read, services, false);
    receiver.write_blacklist(update.staging(), blacklist, receiver.read_blacklist_text(source.path));
    update.commit();
}

}  // namespace brenvik::cli
