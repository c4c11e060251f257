#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/enigma/bouquets.h"
#include "model/records.h"

namespace brenvik::enigma {

// The services of a list by fav_id, as indices into the list, which must outlive the index
// unchanged. Of services sharing a fav_id the first counts.
class ServiceIndex {
public:
    explicit ServiceIndex(const std::vector<Service>& services);

    // The index of the service, or NONE.
    static constexpr std::uint32_t NONE = UINT32_MAX;
    std::uint32_t find(std::string_view fav_id) const;

    const std::vector<Service>& services() const { return services_; }

private:
    const std::vector<Service>& services_;
    std::unordered_map<std::string_view, std::uint32_t> indices_;
};

// The bouquet groups as a save writes them: every entry read becomes an entry the writer takes.
// DVB entries refer to their service of the list and keep their own name; entries that cannot be
// resolved (a service missing from the services file) or are not edited here (sub-bouquets) are
// kept verbatim, so that nothing read is lost by a save. The result points into `read` and into
// the list of `services`, which must outlive it; its bouquets carry neither `entries` nor
// `services` (the entries as read).
BouquetsForSave groups_for_save(const std::vector<Bouquets>& read, const ServiceIndex& services);

// The entries as Service records, as the editor holds them: a DVB entry is a copy of its service
// under the entry's own name.
std::vector<Service> records_of(const std::vector<EntryToWrite>& entries);

}  // namespace brenvik::enigma
