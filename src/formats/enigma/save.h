#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "model/records.h"

namespace brenvik::enigma {

// The bouquet groups as a save writes them: every entry read becomes the Service record the
// writer takes. DVB entries resolve against `services` (keyed by fav_id) and keep their own name;
// entries that cannot be resolved (a service missing from the services file) or are not edited
// here (sub-bouquets) are kept verbatim, so that nothing read is lost by a save. The bouquets
// carry `entries` only; their `services` (the entries as read) are left empty.
std::vector<Bouquets> groups_for_save(const std::vector<Bouquets>& read,
                                      const std::unordered_map<std::string, Service>& services);

}  // namespace brenvik::enigma
