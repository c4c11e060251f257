#include "formats/neutrino/save.h"

#include "model/enums.h"

namespace brenvik::neutrino {
namespace {

Service for_save(const BouquetService& entry, const std::unordered_map<std::string, Service>& services) {
    if (entry.type == BqServiceType::DEFAULT) {
        if (const auto it = services.find(entry.data); it != services.end()) {
            return it->second;
        }
        Service kept;
        kept.service_type = KEPT_ENTRY;
        kept.fav_id = entry.raw;
        return kept;
    }
    Service stream;
    stream.service_type = std::string(to_text(entry.type));
    stream.service = entry.name.value_or("");
    stream.fav_id = entry.data;
    return stream;
}

}  // namespace

std::vector<Bouquets> groups_for_save(const std::vector<Bouquets>& read,
                                      const std::unordered_map<std::string, Service>& services) {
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
