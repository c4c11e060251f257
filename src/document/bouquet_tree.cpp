/*
 * Edits the bouquet tree as a whole: bouquets are copied, taken out, pasted, moved between groups
 * and reordered, along with the groups themselves. Each edit checks its input first, so a refusal
 * leaves the tree as it was. It then calls keep_tree before the first change, rebuilds the key
 * index with index_bouquets and sends one notify with a tree change. prepare_for_group is shared
 * by paste and move. It gives each incoming bouquet the target group's type, a key no other
 * bouquet holds and a file of its own, and own_alternatives_parts gives alternatives entries parts
 * that no other entry uses.
 */
#include <algorithm>
#include <map>
#include <set>

#include "base/errors.h"
#include "document/alternatives.h"
#include "document/document.h"

namespace brenvik::document {
namespace {

// Positions sorted, each once; refused with `gone` when one is not a row of the `size` rows.
std::vector<size_t> checked_rows(std::vector<size_t> positions, size_t size, const char* gone) {
    // Sorting makes the largest position the last, so checking only the back is enough to catch
    // any position past the end; for example {3,1,3} becomes {1,3}, which passes for 4 rows and is
    // refused for 3.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (!positions.empty() && positions.back() >= size) {
        throw EditError(gone);
    }
    return positions;
}

// Builds a new vector with items[order[0]], items[order[1]] and so on, then replaces the old one
// with it, so the result has exactly order.size() items.
template <typename Item>
void put_in_order(std::vector<Item>& items, const std::vector<size_t>& order) {
    std::vector<Item> ordered;
    ordered.reserve(order.size());
    for (const size_t from : order) {
        ordered.push_back(std::move(items[from]));
    }
    items = std::move(ordered);
}

}  // namespace

// Only each group's top-level bouquets are looked at, and the copies come in tree order, not in
// the order of `keys`.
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
    // With nothing chosen, it returns before keep_tree and notify, so no edit is kept or
    // announced.
    if (chosen.empty()) {
        return taken;
    }
    keep_tree();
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
    // The moves left the index's pointers aimed at moved-from or shifted slots, so the index is
    // rebuilt before anyone looks a bouquet up.
    index_bouquets();
    notify(Change{.tree = true});
    return taken;
}

void Document::prepare_for_group(size_t group, std::vector<DocBouquet>& bouquets,
                                 const std::set<std::string>& leaving) const {
    if (group >= groups_.size()) {
        throw EditError("There is no such group of bouquets.");
    }
    const DocGroup& into = groups_[group];
    // Counts the target's bouquets that stay, so that a move within the web TV group does not
    // count the moving bouquet twice.
    size_t staying = into.bouquets.size();
    for (const auto& bouquet : into.bouquets) {
        staying -= leaving.contains(bouquet.key()) ? 1 : 0;
    }
    if (kind_ == SettingsType::NEUTRINO_MP && into.type == "webtv" && staying + bouquets.size() > 1) {
        // The web TV file is one list: a second bouquet would be merged into it when read.
        throw EditError("Web TV holds one list of streams.");
    }
    // Files of the bouquets that stay where they are; a leaving bouquet's file goes with it.
    std::set<std::string> files;
    // Recurses into children, so sub-bouquets' files are counted too, and skips leaving bouquets
    // so their files can go with them.
    const auto add_files = [&](const auto& self, const std::vector<DocBouquet>& list) -> void {
        for (const auto& bouquet : list) {
            if (bouquet.bouquet.file && !leaving.contains(bouquet.key())) {
                files.insert(*bouquet.bouquet.file);
            }
            self(self, bouquet.children);
        }
    };
    for (const auto& each : groups_) {
        add_files(add_files, each.bouquets);
    }
    std::set<std::string> placed_keys;
    const auto taken = [&](const std::string& name) {
        const auto key = bouquet_key(name, into.type);
        // A name is free when no bouquet keeps its key, counting every bouquet in the index
        // (children too) except leaving ones, and no earlier bouquet of this paste took it.
        return (bouquet(key) && !leaving.contains(key)) || placed_keys.contains(key);
    };
    for (auto& placed : bouquets) {
        Bouquet& read = placed.bouquet;
        if (read.type == "marker" || read.kept_line) {
            throw EditError("The bouquet \"" + read.name + "\" is kept as it was read.");
        }
        read.type = into.type;
        for (const auto& entry : read.services) {
            check_fits(placed, entry.type);
        }
        // A key names one bouquet: the lists find bouquets by it.
        std::string name = read.name;
        // Suffixes are added to the original name, not stacked: if "News" and "News1" are taken,
        // the next try is "News2", not "News11".
        for (int number = 1; taken(name); ++number) {
            name = read.name + std::to_string(number);
        }
        if (read.file && (name != read.name || files.contains(*read.file))) {
            // A copy: the writer names a new file for it, and the original keeps its own.
            read.file.reset();
        }
        read.name = std::move(name);
        placed_keys.insert(placed.key());
        if (read.file) {
            files.insert(*read.file);
        }
    }
}

// `after` is validated only when the group exists; a group out of range is refused by
// prepare_for_group.
void Document::paste_bouquets(size_t group, std::optional<size_t> after, std::vector<DocBouquet> bouquets) {
    if (group < groups_.size() && after && *after >= groups_[group].bouquets.size()) {
        throw EditError("The selected bouquet is no longer in the group.");
    }
    prepare_for_group(group, bouquets, {});
    if (bouquets.empty()) {
        return;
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
    // One `parts` set is shared across all pasted bouquets, so two copies of the same bouquet
    // pasted together also get different parts.
    auto parts = alternatives_parts(groups_[group].type);
    for (auto& pasted : bouquets) {
        own_alternatives_parts(pasted.bouquet.services, pasted.bouquet.type, parts);
        // Runs after own_alternatives_parts, so the new records are made from entries that already
        // carry their new parts.
        renew_records(renew_records, pasted);
    }
    for (auto& pasted : bouquets) {
        pasted.uid = 0;  // a bouquet of its own, whatever it was copied from
    }
    keep_tree();
    DocGroup& into = groups_[group];
    // Without `after`, the bouquets go at the end of the group; with it, they go right behind that
    // bouquet.
    const size_t at = after ? *after + 1 : into.bouquets.size();
    into.bouquets.insert(into.bouquets.begin() + static_cast<std::ptrdiff_t>(at),
                         std::make_move_iterator(bouquets.begin()), std::make_move_iterator(bouquets.end()));
    index_bouquets();
    notify(Change{.tree = true});
}

std::vector<std::string> Document::move_bouquets_to_group(const std::vector<std::string>& keys, size_t group,
                                                          size_t before) {
    // `before` may equal the group's size, which means "at the end".
    if (group < groups_.size() && before > groups_[group].bouquets.size()) {
        throw EditError("The selected bouquet is no longer in the group.");
    }
    // Checked on copies first, so that a refusal leaves every bouquet where it was.
    auto moving = copy_bouquets(keys);
    std::vector<std::string> old_keys;
    for (const auto& bouquet : moving) {
        old_keys.push_back(bouquet.key());
    }
    const std::set<std::string> leaving(old_keys.begin(), old_keys.end());
    // Renames and file resets happen on these copies; the originals still stand in the tree until
    // the erase below.
    prepare_for_group(group, moving, leaving);
    if (moving.empty()) {
        return {};
    }
    keep_tree();
    for (const auto& each : groups_) {
        for (const auto& bouquet : each.bouquets) {
            if (leaving.contains(bouquet.key())) {
                keep_bouquet(bouquet);
            }
        }
    }
    // Into a group of another type, an alternatives entry may meet one of its part there.
    auto parts = alternatives_parts(groups_[group].type, leaving);
    for (auto& moved : moving) {
        for (const size_t i : own_alternatives_parts(moved.bouquet.services, moved.bouquet.type, parts)) {
            // Moved bouquets keep their records, unlike pasted ones, so a record whose entry took
            // a new part is edited to match. Its fav id follows only when it equalled the data id.
            if (const RecordId id = moved.records[i]; id != NO_RECORD) {
                const std::string part(moved.bouquet.services[i].data());
                edit_record(id, [&](Service& record) {
                    if (record.fav_id() == record.data_id()) {
                        record.set_fav_id(part);
                    }
                    record.set_data_id(part);
                });
            }
        }
    }
    std::map<std::string, std::string, std::less<>> renamed;
    for (size_t i = 0; i < moving.size(); ++i) {
        renamed[old_keys[i]] = moving[i].key();
    }
    std::vector<std::string> new_keys;
    // The new keys come in the caller's order. A key not found among the moved bouquets comes back
    // unchanged.
    for (const auto& key : keys) {
        const auto found = renamed.find(key);
        new_keys.push_back(found == renamed.end() ? key : found->second);
    }
    // Where `before` stands once the moving bouquets left the group.
    auto& target = groups_[group].bouquets;
    // For example, with target [A,B,C,D], moving B and D and before=3, one leaving bouquet
    // precedes it, so `at` is 2 and the result is [A,C,B,D].
    size_t at = before;
    for (size_t i = 0; i < before; ++i) {
        at -= leaving.contains(target[i].key()) ? 1 : 0;
    }
    for (auto& each : groups_) {
        std::erase_if(each.bouquets,
                      [&](const DocBouquet& bouquet) { return leaving.contains(bouquet.key()); });
    }
    // The clamp keeps the insert inside the shortened group.
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(std::min(at, target.size())),
                  std::make_move_iterator(moving.begin()), std::make_move_iterator(moving.end()));
    index_bouquets();
    notify(Change{.tree = true});
    return new_keys;
}

std::vector<size_t> Document::move_bouquets(size_t group, const std::vector<size_t>& positions, Move move,
                                            size_t cursor) {
    if (group >= groups_.size()) {
        throw EditError("There is no such group of bouquets.");
    }
    auto& bouquets = groups_[group].bouquets;
    const auto selected =
        checked_rows(positions, bouquets.size(), "The selected bouquets are no longer in the group.");
    // An empty order means the move changes nothing; the tree is then left untouched, with no
    // keep_tree and no notify.
    auto [order, moved] = move_block(bouquets.size(), selected, move, cursor);
    if (!order.empty()) {
        keep_tree();
        put_in_order(bouquets, order);
        index_bouquets();
        notify(Change{.tree = true});
    }
    return moved;
}

std::vector<size_t> Document::move_groups(const std::vector<size_t>& positions, Move move, size_t cursor) {
    const auto selected =
        checked_rows(positions, groups_.size(), "The selected groups are no longer in the tree.");
    // The same scheme as move_bouquets, applied to whole groups.
    auto [order, moved] = move_block(groups_.size(), selected, move, cursor);
    if (!order.empty()) {
        keep_tree();
        put_in_order(groups_, order);
        index_bouquets();
        notify(Change{.tree = true});
    }
    return moved;
}

}  // namespace brenvik::document
