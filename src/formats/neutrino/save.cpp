/*
 * Fills each bouquet's entries from its services so that the writers can take them. Service
 * entries take the services.xml record found under their t:on:i data. Unmatched entries become
 * KEPT_ENTRY records that hold the raw S attributes. Other entry types carry their name, type text
 * and data.
 */
#include "formats/neutrino/save.h"

#include "model/enums.h"

namespace brenvik::neutrino {
namespace {

Service for_save(const BouquetService& entry, const std::unordered_map<std::string, Service>& services) {
    if (entry.type == BqServiceType::DEFAULT) {
        if (const auto it = services.find(std::string(entry.data())); it != services.end()) {
            return it->second;
        }
        return Service(Service::Texts{.service_type = KEPT_ENTRY, .fav_id = entry.raw()});
    }
    return Service(Service::Texts{
        .service = entry.name().value_or(""), .service_type = to_text(entry.type), .fav_id = entry.data()});
}

}  // namespace

std::vector<Bouquets> groups_for_save(const std::vector<Bouquets>& read,
                                      const std::unordered_map<std::string, Service>& services) {
    // The read groups are copied, so the caller's groups are left unchanged.
    std::vector<Bouquets> groups = read;
    for (auto& group : groups) {
        for (auto& bouquet : group.bouquets) {
            bouquet.entries.clear();
            bouquet.entries.reserve(bouquet.services.size());
            for (const auto& entry : bouquet.services) {
                bouquet.entries.push_back(for_save(entry, services));
            }
        }
    }
    return groups;
}

}  // namespace brenvik::neutrino
