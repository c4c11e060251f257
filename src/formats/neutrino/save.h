#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "model/records.h"

namespace brenvik::neutrino {

// The bouquet groups as a save writes them: every entry read becomes the Service record the
// writers take. Service entries resolve against `services` (keyed by fav_id); an entry whose
// service is missing from services.xml is kept as it was read, so that a save loses nothing.
std::vector<Bouquets> groups_for_save(const std::vector<Bouquets>& read,
                                      const std::unordered_map<std::string, Service>& services);

}  // namespace brenvik::neutrino
