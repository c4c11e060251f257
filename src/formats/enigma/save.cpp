#include "formats/enigma/save.h"

#include "model/enums.h"

namespace brenvik::enigma {
namespace {

Service kept(const BouquetService& entry) {
    Service service;
    service.service_type = KEPT_ENTRY;
    service.fav_id = entry.raw;
    service.kept_files = entry.kept_files;
    return service;
}

Service for_save(const BouquetService& entry, const std::unordered_map<std::string, Service>& services) {
    switch (entry.type) {
        case BqServiceType::DEFAULT: {
            auto it = services.find(entry.data);
            if (it == services.end()) {
                return kept(entry);
            }
            Service service = it->second;
            service.service = entry.name.value_or("");
            return service;
        }
        case BqServiceType::IPTV:
        case BqServiceType::MARKER:
        case BqServiceType::SPACE: {
            Service service;
            service.service_type = std::string(to_text(entry.type));
            service.fav_id = entry.data;
            service.service = entry.name.value_or("");
            return service;
        }
        case BqServiceType::ALT: {
            if (entry.alternatives.empty()) {
                // Its file was missing or empty: write the line back as read rather than lose it.
                return kept(entry);
            }
            Service service;
            service.service_type = "ALT";
            service.data_id = entry.data;
            service.service = entry.name.value_or("");
            for (const auto& alternative : entry.alternatives) {
                service.alternatives.push_back(for_save(alternative, services));
            }
            return service;
        }
        case BqServiceType::BOUQUET:
            return kept(entry);
    }
    return kept(entry);
}

}  // namespace

std::vector<Bouquets> groups_for_save(const std::vector<Bouquets>& read,
                                      const std::unordered_map<std::string, Service>& services) {
    std::vector<Bouquets> groups;
    groups.reserve(read.size());
    for (const auto& read_group : read) {
        Bouquets& group = groups.emplace_back();
        group.name = read_group.name;
        group.type = read_group.type;
        group.bouquets.reserve(read_group.bouquets.size());
        for (const auto& read_bouquet : read_group.bouquets) {
            // All but the entries as read, which the writer does not need: a large list would
            // otherwise be held three times during a save.
            Bouquet& bouquet = group.bouquets.emplace_back();
            bouquet.name = read_bouquet.name;
            bouquet.type = read_bouquet.type;
            bouquet.locked = read_bouquet.locked;
            bouquet.hidden = read_bouquet.hidden;
            bouquet.file = read_bouquet.file;
            bouquet.kept_line = read_bouquet.kept_line;
            bouquet.kept_files = read_bouquet.kept_files;
            bouquet.entries.reserve(read_bouquet.services.size());
            for (const auto& entry : read_bouquet.services) {
                bouquet.entries.push_back(for_save(entry, services));
            }
        }
    }
    return groups;
}

}  // namespace brenvik::enigma
