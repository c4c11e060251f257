/*
 * Holds the document's records and bouquet tree, and the indexes that find them. Records live in
 * one vector addressed by RecordId, and the service rows and the fav-id index point into it. The
 * bouquet tree is a list of groups of bouquets, and by_key_ maps each bouquet key, children
 * included, to a pointer into that tree. Because those pointers go stale when the group vectors
 * change, every change to the tree must end with index_bouquets before bouquet() is used again.
 */
#include "document/document.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

namespace brenvik::document {

uint64_t first_revision() {
    // Documents are made on workers too.
    static std::atomic<uint64_t> documents{0};
    // Each document gets its own range of 2^32 revisions; for example, the third document made
    // starts at 2 << 32 = 8589934592.
    return documents.fetch_add(1) << 32;
}

std::string bouquet_key(std::string_view name, std::string_view type) {
    std::string key;
    key.reserve(name.size() + 1 + type.size());
    // For example, name "Favourites" and type "tv" give "Favourites:tv".
    key.append(name).append(":").append(type);
    return key;
}

std::optional<RecordId> Document::find(std::string_view fav_id) const {
    const auto found = by_fav_id_.find(fav_id);
    if (found == by_fav_id_.end()) {
        return std::nullopt;
    }
    return found->second;
}

RecordId Document::add_record(Service service) {
    keep_records_size();
    keep_key(service.fav_id());
    // The id is the record's index in records_, so ids stay valid only as long as records are
    // never removed from the middle.
    const auto id = static_cast<RecordId>(records_.size());
    records_.push_back(std::move(service));
    // Real lists hold the same key twice; the first record keeps it, as the writers resolve
    // entries to the first. The key views the record's text, which lives in storage the record shares, not in
    // the record itself, and stays where it is as long as the record is not edited.
    by_fav_id_.emplace(records_.back().fav_id(), id);
    return id;
}

void Document::add_service_rows(std::vector<Service> services) {
    // (The index's keys view texts outside the records, so records may move.)
    keep_rows();
    records_.reserve(records_.size() + services.size());
    service_rows_.reserve(service_rows_.size() + services.size());
    by_fav_id_.reserve(by_fav_id_.size() + services.size());
    for (auto& service : services) {
        // Each record added here also becomes a service row, in the order given.
        service_rows_.push_back(add_record(std::move(service)));
    }
}

void Document::set_groups(std::vector<DocGroup> groups, bool has_sub_bouquets) {
    // Replaces the whole tree without keep_tree or notify.
    groups_ = std::move(groups);
    has_sub_bouquets_ = has_sub_bouquets;
    index_bouquets();
}

void Document::index_bouquets() {
    // A bouquet new to the tree gets its uid; a copy carrying another's gets one of its own.
    std::unordered_set<uint64_t> uids;
    for (auto& group : groups_) {
        for (auto& bouquet : group.bouquets) {
            // Only top-level bouquets get uids; in tree order, the first holder of a uid keeps it,
            // and any later duplicate gets a fresh one.
            if (bouquet.uid == 0 || !uids.insert(bouquet.uid).second) {
                bouquet.uid = next_uid_++;
                uids.insert(bouquet.uid);
            }
        }
    }
    // The pointers point into group vectors, so the index is built anew after each change to them;
    // with a duplicate key, the first bouquet in tree order wins.
    by_key_.clear();
    const auto add = [this](const auto& self, DocBouquet& bouquet) -> void {
        by_key_.emplace(bouquet.key(), &bouquet);
        for (auto& child : bouquet.children) {
            self(self, child);
        }
    };
    for (auto& group : groups_) {
        for (auto& bouquet : group.bouquets) {
            add(add, bouquet);
        }
    }
}

const DocBouquet* Document::bouquet(std::string_view key) const {
    const auto found = by_key_.find(std::string(key));
    return found == by_key_.end() ? nullptr : found->second;
}

// Counts keys in the index, which includes children and counts a duplicate key once.
size_t Document::bouquet_count() const {
    return by_key_.size();
}

std::optional<std::string_view> Document::custom_name(const DocBouquet& bouquet, size_t entry) const {
    // at() throws std::out_of_range for an entry past the end. Only DEFAULT entries with a
    // non-empty name give a custom name.
    const auto& read = bouquet.bouquet.services.at(entry);
    if (read.type != BqServiceType::DEFAULT) {
        return std::nullopt;
    }
    const auto name = read.name();
    if (!name || name->empty()) {
        return std::nullopt;
    }
    return name;
}

std::vector<Bouquets> Document::groups_as_read() const {
    std::vector<Bouquets> groups;
    groups.reserve(groups_.size());
    for (const auto& group : groups_) {
        auto& added = groups.emplace_back(Bouquets{group.name, group.type, {}, group.index_source});
        added.bouquets.reserve(group.bouquets.size());
        for (const auto& bouquet : group.bouquets) {
            // Only each group's top-level DocBouquet records are copied back.
            added.bouquets.push_back(bouquet.bouquet);
        }
    }
    return groups;
}

std::vector<Service> Document::services_as_read() const {
    std::vector<Service> services;
    services.reserve(service_rows_.size());
    for (const RecordId id : service_rows_) {
        services.push_back(records_[id]);
    }
    return services;
}

ServiceCounts Document::counts() const {
    ServiceCounts counts;
    for (const RecordId id : service_rows_) {
        const auto type = records_[id].service_type();
        // Only these four TV type texts count as TV; any type other than these and "Radio" or
        // "Data" is left out of all three counts.
        if (type == "TV" || type == "TV (HD)" || type == "TV (UHD)" || type == "TV (H264)") {
            ++counts.tv;
        } else if (type == "Radio") {
            ++counts.radio;
        } else if (type == "Data") {
            ++counts.data;
        }
    }
    return counts;
}

bool Document::has_marker_bouquets() const {
    return std::any_of(groups_.begin(), groups_.end(), [](const DocGroup& group) {
        return std::any_of(group.bouquets.begin(), group.bouquets.end(),
                           [](const DocBouquet& b) { return b.bouquet.type == "marker"; });
    });
}

void Document::drop_marker_bouquets() {
    // keep_tree and notify run even when there is no marker bouquet.
    keep_tree();
    for (const auto& group : groups_) {
        for (const auto& bouquet : group.bouquets) {
            if (bouquet.bouquet.type == "marker") {
                keep_bouquet(bouquet);
            }
        }
    }
    for (auto& group : groups_) {
        std::erase_if(group.bouquets, [](const DocBouquet& b) { return b.bouquet.type == "marker"; });
    }
    index_bouquets();
    notify({.tree = true});
}

}  // namespace brenvik::document
