/*
 * Turns the bouquet groups as read into what a save writes, and indexes the services list by
 * fav_id for that. groups_for_save copies each bouquet's settings and has a SaveBuilder turn every
 * read entry into an EntryToWrite that points at a Service record: a DVB entry at its service in
 * the list, found through ServiceIndex; streams, markers, spaces and alternative groups at records
 * made in the result; anything else at a record holding the raw line. records_of later turns such
 * entries back into plain Service copies.
 */
#include "formats/enigma/save.h"

#include <algorithm>
#include <bit>
#include <functional>

#include "model/enums.h"

namespace brenvik::enigma {
namespace {

// Builds the entries of one save. Records it makes go into `out_.records`, and the returned
// entries point at them.
class SaveBuilder {
public:
    SaveBuilder(const ServiceIndex& services, BouquetsForSave& out) : services_(services), out_(out) {}

    // Maps one read entry by its type; ALT recurses here for its alternatives. Any unhandled case
    // falls through to kept().
    EntryToWrite entry(const BouquetService& read) {
        switch (read.type) {
            case BqServiceType::DEFAULT: {
                // A DEFAULT entry's data is its service's fav_id. The entry points at the list's
                // own service and keeps only its own name.
                const auto index = services_.find(read.data());
                if (index == ServiceIndex::NONE) {
                    return kept(read);
                }
                // Points into the list held by the index, so the list must outlive the result.
                return EntryToWrite{&services_.services()[index], read.name().value_or(""), {}};
            }
            case BqServiceType::IPTV:
            case BqServiceType::MARKER:
            case BqServiceType::SPACE: {
                const Service& record = out_.records.emplace_back(Service::Texts{
                    .service = read.name().value_or(""),
                    .service_type = to_text(read.type),
                    .fav_id = read.data(),
                });
                return EntryToWrite{&record, record.service(), {}};
            }
            case BqServiceType::ALT: {
                if (read.alternatives.empty()) {
                    // Its file was missing or empty: write the line back as read rather than lose it.
                    return kept(read);
                }
                // ALT records take the read data as data_id, not fav_id.
                const Service& record = out_.records.emplace_back(Service::Texts{
                    .service = read.name().value_or(""),
                    .service_type = "ALT",
                    .data_id = read.data(),
                });
                EntryToWrite alt{&record, record.service(), {}};
                alt.alternatives.reserve(read.alternatives.size());
                for (const auto& alternative : read.alternatives) {
                    alt.alternatives.push_back(entry(alternative));
                    // Set after the recursive call, which fills only record and name, so each
                    // alternative can reach the line it came from.
                    alt.alternatives.back().read = &alternative;
                }
                return alt;
            }
            case BqServiceType::BOUQUET:
                return kept(read);
        }
        return kept(read);
    }

private:
    // The record carries the whole raw line as its fav_id, under the KEPT_ENTRY type, together
    // with the entry's kept files, so a save writes the line back unchanged.
    EntryToWrite kept(const BouquetService& read) {
        Service& record = out_.records.emplace_back(Service::Texts{
            .service_type = KEPT_ENTRY,
            .fav_id = read.raw(),
        });
        record.kept_files = read.kept_files;
        return EntryToWrite{&record, record.service(), {}};
    }

    const ServiceIndex& services_;
    BouquetsForSave& out_;
};

}  // namespace

namespace {

// Folds the 64-bit std::hash into 32 bits by XOR of the halves, so every bit of the hash counts in
// the stored slot hash.
std::uint32_t hash_of(std::string_view fav_id) {
    const std::uint64_t hash = std::hash<std::string_view>{}(fav_id);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

ServiceIndex::ServiceIndex(const std::vector<Service>& services) : services_(services) {
    // At least twice as many slots as services, rounded up to a power of two. For example, 100
    // services give 256 slots and 5 give 16. This keeps the table at most half full, so probes end
    // at an empty slot.
    slots_.resize(std::bit_ceil(std::max<size_t>(16, services.size() * 2)));
    for (size_t i = 0; i < services.size(); ++i) {
        const std::string_view fav_id = services[i].fav_id();
        const std::uint32_t hash = hash_of(fav_id);
        Slot& slot = slots_[position(fav_id, hash)];
        // A later service with the same fav_id finds the first one's slot and is skipped; that is
        // how the first service wins.
        if (slot.index == NONE) {
            slot = Slot{hash, static_cast<std::uint32_t>(i)};
        }
    }
}

// Linear probing from the hash's low bits, wrapping with the mask. It stops at an empty slot or at
// a slot whose hash and fav_id both match. The hashes are compared first, so strings are compared
// only on a hash match.
size_t ServiceIndex::position(std::string_view fav_id, std::uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.index == NONE || (slot.hash == hash && services_[slot.index].fav_id() == fav_id)) {
            return at;
        }
    }
}

std::uint32_t ServiceIndex::find(std::string_view fav_id) const {
    // An empty slot holds NONE, so a miss needs no separate check.
    return slots_[position(fav_id, hash_of(fav_id))].index;
}

std::vector<Service> records_of(const std::vector<EntryToWrite>& entries) {
    std::vector<Service> records;
    records.reserve(entries.size());
    for (const auto& entry : entries) {
        // Copies the pointed-to record. The entry's own name replaces the service's name only when
        // they differ.
        Service& record = records.emplace_back(*entry.record);
        if (record.service() != entry.name) {
            record.set_service(entry.name);
        }
        // Alternatives are turned into records the same way, to any depth.
        record.alternatives = records_of(entry.alternatives);
    }
    return records;
}

BouquetsForSave groups_for_save(const std::vector<Bouquets>& read, const ServiceIndex& services) {
    BouquetsForSave out;
    SaveBuilder builder(services, out);
    out.groups.reserve(read.size());
    for (const auto& read_group : read) {
        Bouquets& group = out.groups.emplace_back();
        group.name = read_group.name;
        group.type = read_group.type;
        group.index_source = read_group.index_source;
        group.bouquets.reserve(read_group.bouquets.size());
        for (const auto& read_bouquet : read_group.bouquets) {
            // All but the entries as read, which the writer does not need.
            Bouquet& bouquet = group.bouquets.emplace_back();
            bouquet.name = read_bouquet.name;
            bouquet.type = read_bouquet.type;
            bouquet.locked = read_bouquet.locked;
            bouquet.hidden = read_bouquet.hidden;
            bouquet.file = read_bouquet.file;
            bouquet.kept_line = read_bouquet.kept_line;
            bouquet.kept_files = read_bouquet.kept_files;
            bouquet.file_source = read_bouquet.file_source;
            bouquet.index_source = read_bouquet.index_source;
            bouquet.index_key = read_bouquet.index_key;
            // Adds one entries vector per bouquet, in the order of the groups and of their
            // bouquets. `out.entries` is therefore flat across groups and lines up with the
            // bouquets by position.
            auto& entries = out.entries.emplace_back();
            entries.reserve(read_bouquet.services.size());
            for (const auto& entry : read_bouquet.services) {
                entries.push_back(builder.entry(entry));
                // Points back into `read`, which must therefore outlive the result.
                entries.back().read = &entry;
            }
        }
    }
    return out;
}

}  // namespace brenvik::enigma
