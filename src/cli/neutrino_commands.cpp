#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "base/files.h"
#include "commands.h"
#include "formats/neutrino/bouquets.h"
#include "formats/neutrino/save.h"
#include "formats/neutrino/services.h"
#include "model/enums.h"

namespace brenvik::cli {
namespace {

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

const char* file_of(const Bouquets& group) {
    if (group.type == "webtv") {
        return neutrino::WEBTV_FILE;
    }
    return group.type == "bouquet" ? neutrino::BOUQUETS_FILE : neutrino::UBOUQUETS_FILE;
}

}  // namespace

bool is_neutrino_folder(const std::string& folder) {
    return entry_exists(as_folder(folder) + neutrino::SERVICES_FILE);
}

Json neutrino_info(const std::string& folder) {
    const std::string dir = as_folder(folder);
    // Bouquets first: the provider bouquets name the networks the services look up.
    const auto groups = neutrino::get_bouquets(dir);
    const auto services = neutrino::get_services(dir);

    // A TS element is one transponder of one network element; the writer merges no others.
    std::set<std::string> transponders;
    for (const auto& service : services) {
        transponders.insert(service.transponder_type() + '\n' + service.flags_cas + '\n' +
                            service.transponder());
    }

    Json bouquets = Json::object();
    std::map<BqServiceType, int> entries;
    for (const auto type : {BqServiceType::DEFAULT, BqServiceType::IPTV, BqServiceType::MARKER,
                            BqServiceType::SPACE, BqServiceType::ALT, BqServiceType::BOUQUET}) {
        entries[type] = 0;
    }
    for (const auto& group : groups) {
        bouquets[group.type] = group.bouquets.size();
        for (const auto& bouquet : group.bouquets) {
            for (const auto& entry : bouquet.services) {
                ++entries[entry.type];
            }
        }
    }

    Json info = Json::object();
    info["kind"] = "neutrino";
    info["services"] = services.size();
    info["transponders"] = transponders.size();
    info["bouquets"] = bouquets;
    Json counts = Json::object();
    for (const auto& [type, count] : entries) {
        counts[std::string(to_text(type))] = count;
    }
    info["entries"] = counts;
    return info;
}

void neutrino_convert(const std::string& source, const std::string& target) {
    const std::string src = as_folder(source);
    const auto read = neutrino::get_bouquets(src);
    const auto services = neutrino::get_services(src);

    std::unordered_map<std::string, Service> by_fav_id;
    by_fav_id.reserve(services.size());
    for (const auto& service : services) {
        by_fav_id.emplace(service.fav_id, service);
    }
    // A bouquet file the source lacks reads as an empty group; writing it would add a file (and,
    // for web TV, a "default" bouquet) that the source never had.
    std::vector<Bouquets> groups;
    for (auto& group : neutrino::groups_for_save(read, by_fav_id)) {
        if (exists(src + file_of(group))) {
            groups.push_back(std::move(group));
        }
    }

    write_set(target, [&](const std::string& out) {
        neutrino::write_services(out, services);
        neutrino::write_bouquets(out, groups);
    });
}

}  // namespace brenvik::cli
