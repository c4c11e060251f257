/*
 * Edits of the bouquet tree and of the names shown for entries: adding, removing and renaming
 * bouquets, inserting marker and space entries, renaming entries and services, giving an entry a
 * name of its own, and finding names shown twice in a bouquet. Edits that can be refused check
 * their input and throw EditError before they change anything. Each edit then changes a bouquet's
 * entries and its parallel record ids together and calls notify with a Change naming the tree, the
 * services or the bouquets touched. A bouquet key comes from bouquet_key(name, type), so a name
 * can be used once per type.
 */
#include <algorithm>
#include <map>

#include "base/errors.h"
#include "base/text.h"
#include "document/document.h"
#include "document/entry_record.h"
#include "document/entry_texts.h"

namespace brenvik::document {
namespace {

// Shared by add_bouquet and rename_bouquet, the two places a name collision is refused.
constexpr const char* NAME_TAKEN = "A bouquet with that name exists!";

// A typed name that clean_name reduces to nothing is refused, so no bouquet or entry is left
// without a name.
std::string checked_name(std::string_view typed) {
    auto name = clean_name(typed);
    if (name.empty()) {
        throw EditError("The name is empty, please try again!");
    }
    return name;
}

void check_enigma(SettingsType kind, const char* what) {
    if (kind != SettingsType::ENIGMA_2) {
        throw EditError(std::string(what) + " are kept by Enigma2 lists only.");
    }
}

// The smallest number from `first` that no entry of the type uses in its reference's third (marker)
// or fourth (space) field, read in `base`: the writer numbers them so that none is taken twice.
int free_number(const DocBouquet& bouquet, BqServiceType type, size_t field, int base, int first) {
    // Only the first line of the data, up to a newline, is split on ":"; entries whose field is
    // missing or does not parse in the base are ignored.
    std::set<long long> used;
    for (const auto& entry : bouquet.bouquet.services) {
        if (entry.type == type) {
            const auto fields = split(entry.data().substr(0, entry.data().find('\n')), ":");
            if (fields.size() > field) {
                if (const auto number = parse_integer(fields[field], base)) {
                    used.insert(*number);
                }
            }
        }
    }
    // Example: markers already numbered 1, 2 and 4 with first 1 give 3; with no markers the result
    // is first itself.
    int number = first;
    while (used.contains(number)) {
        ++number;
    }
    return number;
}

}  // namespace

// ---- Bouquets ----

std::string Document::propose_bouquet_name(std::string_view type) const {
    // Tries "bouquet", "bouquet1", "bouquet2" and so on, returning the first name whose key for
    // the type is free.
    for (int number = 0;; ++number) {
        std::string name = number == 0 ? "bouquet" : "bouquet" + std::to_string(number);
        if (!bouquet(bouquet_key(name, type))) {
            return name;
        }
    }
}

// position may equal the group's size, which appends; the returned key lets the caller select the
// new bouquet.
std::string Document::add_bouquet(size_t group, size_t position, std::string_view typed) {
    if (group >= groups_.size()) {
        throw EditError("There is no such group of bouquets.");
    }
    DocGroup& into = groups_[group];
    if (position > into.bouquets.size()) {
        throw EditError("The place of the new bouquet is no longer in the group.");
    }
    if (kind_ == SettingsType::NEUTRINO_MP && into.type == "webtv") {
        // The web TV file is one list: a second bouquet would be merged into it when read.
        throw EditError("Web TV holds one list of streams.");
    }
    const auto name = checked_name(typed);
    const auto key = bouquet_key(name, into.type);
    if (bouquet(key)) {
        throw EditError(NAME_TAKEN);
    }
    DocBouquet added;
    added.bouquet.name = name;
    added.bouquet.type = into.type;
    // keep_tree runs only after every check has passed, just before the group is changed.
    keep_tree();
    into.bouquets.insert(into.bouquets.begin() + static_cast<std::ptrdiff_t>(position), std::move(added));
    // The index is rebuilt because inserting into the vector can move the DocBouquets that by_key_
    // refers to.
    index_bouquets();
    notify(Change{.tree = true});
    return key;
}

// Each key is replaced by the key of its top-level bouquet, and only the bouquets held directly by
// groups are compared, so a nested key removes the top-level bouquet that contains it.
void Document::remove_bouquets(const std::vector<std::string>& keys) {
    std::set<std::string> gone;
    for (const auto& key : keys) {
        gone.insert(top_level(key).key());
    }
    // With no keys the tree is unchanged and no change is sent.
    if (gone.empty()) {
        return;
    }
    for (auto& group : groups_) {
        std::erase_if(group.bouquets,
                      [&](const DocBouquet& bouquet) { return gone.contains(bouquet.key()); });
    }
    // erase_if moves the bouquets that remain, so the index must be rebuilt before anything looks
    // one up.
    index_bouquets();
    notify(Change{.tree = true});
}

void Document::rename_bouquet(std::string_view key, std::string_view typed) {
    DocBouquet& bouquet = editable(key);
    const auto name = checked_name(typed);
    // Retyping the current name is a no-op and sends no change.
    if (name == bouquet.bouquet.name) {
        return;
    }
    if (this->bouquet(bouquet_key(name, bouquet.bouquet.type))) {
        throw EditError(NAME_TAKEN);
    }
    // The entries and the file part stay: the bouquet is saved to the file it was read from.
    bouquet.bouquet.name = name;
    // The key includes the name, so the index is rebuilt under the new key.
    index_bouquets();
    notify(Change{.tree = true});
}

// ---- Markers, spaces and names ----

void Document::insert_marker(std::string_view key, std::optional<size_t> before, std::string_view typed) {
    check_enigma(kind_, "Markers");
    DocBouquet& bouquet = editable(key);
    // before must name an existing row; without it the marker goes to the top of the bouquet
    // (position 0).
    if (before && *before >= bouquet.records.size()) {
        throw EditError("The selected row is no longer in the bouquet.");
    }
    const auto text = clean_name(typed);
    if (text.empty()) {
        throw EditError("The text of marker is empty, please try again!");
    }
    // Markers are numbered from 1 in hexadecimal field 2 of their reference, skipping numbers
    // other markers use.
    auto entry = marker_entry(text, free_number(bouquet, BqServiceType::MARKER, 2, 16, 1));
    // The record is made before the insert so that the entry and its id go into the bouquet
    // together and records stays parallel to the entries.
    const RecordId id = add_record(entry_record(entry, blacklist_));
    insert_entries(bouquet, before.value_or(0), {std::move(entry)}, {id});
    notify(Change{{bouquet.key()}});
}

void Document::insert_space(std::string_view key, std::optional<size_t> before) {
    check_enigma(kind_, "Spaces");
    DocBouquet& bouquet = editable(key);
    if (before && *before >= bouquet.records.size()) {
        throw EditError("The selected row is no longer in the bouquet.");
    }
    // Spaces are numbered from 0 in decimal field 3 of their reference.
    auto entry = space_entry(free_number(bouquet, BqServiceType::SPACE, 3, 10, 0));
    const RecordId id = add_record(entry_record(entry, blacklist_));
    insert_entries(bouquet, before.value_or(0), {std::move(entry)}, {id});
    notify(Change{{bouquet.key()}});
}

void Document::rename_entry(std::string_view key, size_t position, std::string_view typed) {
    DocBouquet& bouquet = editable(key);
    if (position >= bouquet.records.size()) {
        throw EditError("The selected row is no longer in the bouquet.");
    }
    auto& entry = bouquet.bouquet.services[position];
    const RecordId id = bouquet.records[position];
    // The name is checked before the switch, so a refused name leaves the entry untouched.
    const auto name = checked_name(typed);
    switch (entry.type) {
        case BqServiceType::DEFAULT:
            if (id == NO_RECORD) {
                throw EditError("The service of this entry is missing from the services list.");
            }
            // A default entry renames the service row itself, which every bouquet showing that row
            // sees, and returns here without touching the entry.
            rename_service(id, name);
            return;
        case BqServiceType::IPTV:
        case BqServiceType::MARKER:
            // Enigma2 keeps the name in the stored reference; Neutrino's web TV key holds no name.
            if (kind_ == SettingsType::ENIGMA_2) {
                const auto stored =
                    renamed_reference(entry.data(), name, entry.type == BqServiceType::MARKER);
                entry.set_data(stored);
                entry.set_raw(stored);
            }
            break;
        // An alternatives entry only changes its name and record; its reference is left as it is.
        case BqServiceType::ALT:
            break;
        case BqServiceType::SPACE:
        case BqServiceType::BOUQUET:
            throw EditError("This entry has no name to change.");
    }
    entry.set_name(name);
    if (id != NO_RECORD) {
        // The record follows the entry: it takes the new name, and for every type but ALT the
        // entry's possibly rewritten data as its fav_id.
        edit_record(id, [&](Service& record) {
            record.set_service(name);
            if (entry.type != BqServiceType::ALT) {
                record.set_fav_id(entry.data());
            }
        });
    }
    notify(Change{{bouquet.key()}});
}

void Document::rename_service(RecordId id, std::string_view typed) {
    // Refuses ids that are not service rows, such as marker or stream records.
    if (!is_service_row(id)) {
        throw EditError("The service is no longer in the services list.");
    }
    const auto name = checked_name(typed);
    edit_record(id, [&](Service& record) { record.set_service(name); });
    Change change{.services = true};
    // Every indexed bouquet whose records hold the id is named in the change, found by scanning
    // each bouquet's ids.
    for (const auto& [key, bouquet] : by_key_) {
        if (std::find(bouquet->records.begin(), bouquet->records.end(), id) != bouquet->records.end()) {
            change.bouquets.push_back(key);
        }
    }
    notify(change);
}

void Document::set_custom_name(std::string_view key, size_t position, std::optional<std::string_view> typed) {
    check_enigma(kind_, "Names of entries of their own");
    DocBouquet& bouquet = editable(key);
    if (position >= bouquet.records.size()) {
        throw EditError("The selected row is no longer in the bouquet.");
    }
    auto& entry = bouquet.bouquet.services[position];
    const RecordId id = bouquet.records[position];
    // Only default entries linked to a service row can have a name of their own.
    if (entry.type != BqServiceType::DEFAULT || id == NO_RECORD) {
        throw EditError("Only a service of the services list takes a name of its own.");
    }
    std::optional<std::string> name;
    if (typed) {
        name = clean_name(*typed);
    }
    // An empty name, or one equal to the service's own name, clears the entry's name instead of
    // storing a copy. Example: for a service named "News", typing "News" clears it.
    if (name && (name->empty() || *name == records_[id].service())) {
        name.reset();
    }
    // The raw entry and the stored name are updated together; a cleared name is written as none.
    entry.set_raw(with_own_name(entry.raw(), name));
    entry.set_name(name);
    notify(Change{{bouquet.key()}});
}

// A name of the entry's own wins; otherwise the linked service's name is used; with no record, or
// a position past the records, the result is empty.
std::string_view Document::shown_name(const DocBouquet& bouquet, size_t entry) const {
    if (const auto custom = custom_name(bouquet, entry)) {
        return *custom;
    }
    const RecordId id = entry < bouquet.records.size() ? bouquet.records[entry] : NO_RECORD;
    return id == NO_RECORD ? std::string_view() : records_[id].service();
}

// An unknown key gives an empty set rather than an error.
std::set<std::string> Document::duplicate_names(std::string_view key) const {
    const DocBouquet* shown = bouquet(key);
    if (!shown) {
        return {};
    }
    std::map<std::string_view, size_t> counts;
    for (size_t entry = 0; entry < shown->records.size(); ++entry) {
        const RecordId id = shown->records[entry];
        // Entries without a record, and markers, spaces and alternatives, are not counted, since
        // several of them may share a name.
        if (id == NO_RECORD) {
            continue;
        }
        const auto type = records_[id].service_type();
        if (type != "MARKER" && type != "SPACE" && type != "ALT") {
            ++counts[shown_name(*shown, entry)];
        }
    }
    std::set<std::string> names;
    for (const auto& [name, count] : counts) {
        // Example: entries shown as "News", "News" and "Sport" give the set {"News"}.
        if (count > 1) {
            names.emplace(name);
        }
    }
    return names;
}

}  // namespace brenvik::document
