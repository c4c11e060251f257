#pragma once

#include <cstdint>
#include <string_view>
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
    // A flat open-addressing table: a save looks up every bouquet entry, and the nodes of a hash
    // map of 100,000 services miss the cache on each lookup. A slot holds some bits of the hash
    // of its fav_id, so that services are compared only when those match.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t index = NONE;
    };

    // Where the fav_id is, or the empty slot where it belongs.
    size_t position(std::string_view fav_id, std::uint32_t hash) const;

    const std::vector<Service>& services_;
    std::vector<Slot> slots_;  // a power of two in size, at most half full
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
