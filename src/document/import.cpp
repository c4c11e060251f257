/*
 * Brings bouquets in from another document of the same receiver kind, or from one Enigma2 bouquet
 * file dropped on a group. import_data sorts the other document's bouquets into this document's
 * groups by type, test-runs each group's batch on a copy, and gathers the services those bouquets
 * name that this list lacks. It then adds those services and pastes the bouquets inside one edit
 * step. import_bouquet_file checks the file's name and type, reads its entries and pastes them as
 * a new bouquet.
 */
#include <set>

#include "base/errors.h"
#include "document/document.h"
#include "formats/enigma/bouquets.h"

namespace brenvik::document {
namespace {

// Markers and bouquets with kept_line are never imported; import_data counts each one as skipped.
bool movable(const DocBouquet& bouquet) {
    return bouquet.bouquet.type != "marker" && !bouquet.bouquet.kept_line;
}

// The file name's parts of userbouquet.KEY.TYPE: the folder, KEY and TYPE.
struct BouquetFileName {
    std::string folder;
    std::string key;
    std::string type;
};

// Example: "/etc/enigma2/userbouquet.news.a.tv" gives folder "/etc/enigma2/" (the trailing slash
// is kept), key "news.a" and type "tv", because the last dot is the split point.
std::optional<BouquetFileName> split_bouquet_file(const std::string& path) {
    constexpr std::string_view prefix = "userbouquet.";
    const auto slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const auto dot = name.rfind('.');
    // A dot at or before the prefix's end means an empty key, as in "userbouquet.tv", so the name
    // is refused.
    if (!name.starts_with(prefix) || dot == std::string::npos || dot <= prefix.size()) {
        return std::nullopt;
    }
    return BouquetFileName{path.substr(0, path.size() - name.size()),
                           name.substr(prefix.size(), dot - prefix.size()), name.substr(dot + 1)};
}

}  // namespace

ImportCounts Document::import_data(const Document& from) {
    if (from.kind() != kind_) {
        throw EditError("The folder holds the lists of another receiver kind.");
    }
    ImportCounts counts;
    // Each group's bouquets go to the first group of its type; what a group cannot take is
    // counted as skipped, and the rest still comes in.
    std::vector<std::pair<size_t, std::vector<DocBouquet>>> placed;
    for (const auto& group : from.groups()) {
        std::vector<DocBouquet> bouquets;
        for (const auto& bouquet : group.bouquets) {
            if (movable(bouquet)) {
                bouquets.push_back(bouquet);
            } else {
                ++counts.skipped;
            }
        }
        if (bouquets.empty()) {
            continue;
        }
        // groups_.size() stands for no group of this type, and the try block turns that case into
        // a skip.
        size_t target = groups_.size();
        for (size_t i = 0; i < groups_.size(); ++i) {
            if (groups_[i].type == group.type) {
                target = i;
                break;
            }
        }
        try {
            if (target == groups_.size()) {
                throw EditError("no group of this type");
            }
            // The trial runs on a copy so that `bouquets` stays as it is; any EditError skips the
            // whole batch of that group.
            std::vector<DocBouquet> checked = bouquets;
            prepare_for_group(target, checked, {});
        } catch (const EditError&) {
            counts.skipped += bouquets.size();
            continue;
        }
        placed.emplace_back(target, std::move(bouquets));
    }
    // The services the imported entries name and this list lacks, once each, in the order met.
    std::vector<Service> services;
    std::set<std::string, std::less<>> added;
    // The lambda takes itself as `self` so that it can recurse into sub-bouquets.
    const auto collect = [&](const auto& self, const DocBouquet& bouquet) -> void {
        for (size_t i = 0; i < bouquet.records.size(); ++i) {
            const RecordId id = bouquet.records[i];
            // Only DEFAULT entries that have a record name a service of the other document.
            if (bouquet.bouquet.services[i].type != BqServiceType::DEFAULT || id == NO_RECORD) {
                continue;
            }
            const Service& service = from.record(id);
            // `find` checks this list, and `added` stops two imported entries from adding the same
            // service twice.
            if (!find(service.fav_id()) && added.emplace(service.fav_id()).second) {
                services.push_back(service);
            }
        }
        for (const auto& child : bouquet.children) {
            self(self, child);
        }
    };
    for (const auto& [target, bouquets] : placed) {
        for (const auto& bouquet : bouquets) {
            collect(collect, bouquet);
        }
    }
    counts.services = services.size();
    // The services and the bouquets are one step.
    const auto step = edit_step();
    // The services come in before the bouquets that name them.
    if (!services.empty()) {
        add_service_rows(std::move(services));
        notify(Change{.services = true});
    }
    for (auto& [target, bouquets] : placed) {
        counts.bouquets += bouquets.size();
        paste_bouquets(target, std::nullopt, std::move(bouquets));
    }
    return counts;
}

std::string Document::import_bouquet_file(size_t group, const std::string& path) {
    if (kind_ != SettingsType::ENIGMA_2) {
        throw EditError("Only Enigma2 bouquet files can be dropped here.");
    }
    if (group >= groups_.size()) {
        throw EditError("No selected item!");
    }
    const std::string& type = groups_[group].type;
    const auto parts = split_bouquet_file(path);
    if (!parts || parts->type != type) {
        throw EditError("No bouquet file is selected!");
    }
    auto [name, entries] = enigma::BouquetsReader(parts->folder).get_bouquet(parts->folder, parts->key, type);
    // The file is taken only if at least one entry is IPTV, or is a DEFAULT entry whose data this
    // list finds.
    bool known = false;
    for (const auto& entry : entries) {
        known = known || entry.type == BqServiceType::IPTV ||
                (entry.type == BqServiceType::DEFAULT && find(entry.data()));
    }
    if (!known) {
        throw EditError("The main list does not contain services for this bouquet!");
    }
    DocBouquet bouquet;
    bouquet.bouquet.name = std::move(name);
    bouquet.bouquet.type = type;
    bouquet.bouquet.services = std::move(entries);
    std::vector<DocBouquet> pasted{std::move(bouquet)};
    paste_bouquets(group, std::nullopt, pasted);
    // The key returned is that of the group's last bouquet.
    return groups_[group].bouquets.back().key();
}

}  // namespace brenvik::document
