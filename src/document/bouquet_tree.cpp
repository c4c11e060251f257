#include <algorithm>
#include <set>

#include "base/errors.h"
#include "document/document.h"

namespace brenvik::document {
namespace {

// Positions sorted, each once; refused with `gone` when one is not a row of the `size` rows.
std::vector<size_t> checked_rows(std::vector<size_t> positions, size_t size, const char* gone) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (!positions.empty() && positions.back() >= size) {
        throw EditError(gone);
    }
    return positions;
}

template <typename Item>
void put_in_order(std::vector<Item>& items, const std::vector<size_t>& order) {
    std::vector<Item> ordered;
    ordered.reserve(order.size());
    for (const size_t from : order) {
        ordered.push_back(std::move(items[from]));
    }
    items = std::move(ordered);
}

void add_files(const std::vector<DocBouquet>& bouquets, std::set<std::string>& files) {
    for (const auto& bouquet : bouquets) {
        if (bouquet.bouquet.file) {
            files.insert(*bouquet.bouquet.file);
        }
        add_files(bouquet.children, files);
    }
}

}  // namespace

std::vector<DocBouquet> Document::copy_bouquets(const std::vector<std::string>& keys) const {
    std::set<std::string> chosen;
    for (const auto& key : keys) {
        chosen.insert(editable(key).key());
    }
    std::vector<DocBouquet> copies;
    for (const auto& group : groups_) {
        for (const auto& bouquet : group.bouquets) {
            if (chosen.contains(bouquet.key())) {
                copies.push_back(bouquet);
            }
        }
    }
    return copies;
}

std::vector<DocBouquet> Document::take_bouquets(const std::vector<std::string>& keys) {
    std::set<std::string> chosen;
    for (const auto& key : keys) {
        chosen.insert(editable(key).key());
    }
    std::vector<DocBouquet> taken;
    if (chosen.empty()) {
        return taken;
    }
    for (auto& group : groups_) {
        std::vector<DocBouquet> kept;
        for (auto& bouquet : group.bouquets) {
            if (chosen.contains(bouquet.key())) {
                taken.push_back(std::move(bouquet));
            } else {
                kept.push_back(std::move(bouquet));
            }
        }
        group.bouquets = std::move(kept);
    }
    index_bouquets();
    notify(Change{.tree = true});
    return taken;
}

void Document::paste_bouquets(size_t group, std::optional<size_t> after, std::vector<DocBouquet> bouquets) {
    if (group >= groups_.size()) {
        throw EditError("There is no such group of bouquets.");
    }
    DocGroup& into = groups_[group];
    if (after && *after >= into.bouquets.size()) {
        throw EditError("The selected bouquet is no longer in the group.");
    }
    if (bouquets.empty()) {
        return;
    }
    if (kind_ == SettingsType::NEUTRINO_MP && into.type == "webtv" &&
        into.bouquets.size() + bouquets.size() > 1) {
        // The web TV file is one list: a second bouquet would be merged into it when read.
        throw EditError("Web TV holds one list of streams.");
    }
    std::set<std::string> files;
    for (const auto& each : groups_) {
        add_files(each.bouquets, files);
    }
    std::set<std::string> pasted_keys;
    const auto taken = [&](const std::string& name) {
        const auto key = bouquet_key(name, into.type);
        return bouquet(key) || pasted_keys.contains(key);
    };
    for (auto& pasted : bouquets) {
        Bouquet& read = pasted.bouquet;
        if (read.type == "marker" || read.kept_line) {
            throw EditError("The bouquet \"" + read.name + "\" is kept as it was read.");
        }
        read.type = into.type;
        for (const auto& entry : read.services) {
            check_fits(pasted, entry.type);
        }
        // A key names one bouquet: the lists find bouquets by it.
        std::string name = read.name;
        for (int number = 1; taken(name); ++number) {
            name = read.name + std::to_string(number);
        }
        if (read.file && (name != read.name || files.contains(*read.file))) {
            // A copy: the writer names a new file for it, and the original keeps its own.
            read.file.reset();
        }
        read.name = std::move(name);
        pasted_keys.insert(pasted.key());
        if (read.file) {
            files.insert(*read.file);
        }
    }
    // Records anew, as for pasted entries: a copy's streams and markers get records of their own.
    const auto renew_records = [this](const auto& self, DocBouquet& pasted) -> void {
        pasted.records.clear();
        for (const auto& entry : pasted.bouquet.services) {
            pasted.records.push_back(pasted_record(entry));
        }
        for (auto& child : pasted.children) {
            self(self, child);
        }
    };
    for (auto& pasted : bouquets) {
        renew_records(renew_records, pasted);
    }
    const size_t at = after ? *after + 1 : into.bouquets.size();
    into.bouquets.insert(into.bouquets.begin() + static_cast<std::ptrdiff_t>(at),
                         std::make_move_iterator(bouquets.begin()), std::make_move_iterator(bouquets.end()));
    index_bouquets();
    notify(Change{.tree = true});
}

std::vector<size_t> Document::move_bouquets(size_t group, const std::vector<size_t>& positions, Move move,
                                            size_t cursor) {
    if (group >= groups_.size()) {
        throw EditError("There is no such group of bouquets.");
    }
    auto& bouquets = groups_[group].bouquets;
    const auto selected =
        checked_rows(positions, bouquets.size(), "The selected bouquets are no longer in the group.");
    auto [order, moved] = move_block(bouquets.size(), selected, move, cursor);
    if (!order.empty()) {
        put_in_order(bouquets, order);
        index_bouquets();
        notify(Change{.tree = true});
    }
    return moved;
}

std::vector<size_t> Document::move_groups(const std::vector<size_t>& positions, Move move, size_t cursor) {
    const auto selected =
        checked_rows(positions, groups_.size(), "The selected groups are no longer in the tree.");
    auto [order, moved] = move_block(groups_.size(), selected, move, cursor);
    if (!order.empty()) {
        put_in_order(groups_, order);
        index_bouquets();
        notify(Change{.tree = true});
    }
    return moved;
}

}  // namespace brenvik::document
