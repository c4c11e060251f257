/*
 * Sets and clears the lock and hide marks of records and bouquets and reports what changed.
 * with_flag rewrites the "f:" item of a comma-separated flags text; toggle_hidden applies it to
 * each service through edit_record. toggle_locked instead edits the set of lock references in
 * blacklist_ and updates every record that shares one of them. Both toggles take the new state
 * from the given rows: if any row is already marked, every row is cleared. Both report the
 * bouquets holding changed records through records_changed and notify. keep_blacklist and
 * keep_record are called before the blacklist or a record changes.
 */
#include <cstdio>
#include <unordered_set>

#include "base/errors.h"
#include "base/text.h"
#include "document/document.h"
#include "document/entry_record.h"
#include "model/identifiers.h"

namespace brenvik::document {
namespace {

void check_enigma_lists(SettingsType kind) {
    if (kind != SettingsType::ENIGMA_2) {
        throw EditError("Services are locked and hidden in Enigma2 lists only.");
    }
}

}  // namespace

std::string with_flag(std::string_view tail, Flag flag, bool on) {
    std::vector<std::string> entries;
    bool placed = false;
    // The bit is set or cleared. A result of zero removes the item rather than writing "f:00"; any
    // other result is written as at least two lowercase hex digits.
    const auto flag_entry = [flag, on](unsigned flags) -> std::optional<std::string> {
        flags = on ? flags | static_cast<unsigned>(flag) : flags & ~static_cast<unsigned>(flag);
        if (flags == 0) {
            return std::nullopt;
        }
        char text[16];
        std::snprintf(text, sizeof text, "f:%02x", flags);
        return std::string(text);
    };
    if (!tail.empty()) {
        for (const auto entry : split(tail, ",")) {
            // Only the first "f:" item is rewritten. Later ones and all other items are copied
            // unchanged and in place.
            if (placed || !entry.starts_with("f:")) {
                entries.emplace_back(entry);
                continue;
            }
            placed = true;
            const auto flags = parse_flags(entry.substr(2));
            if (!flags) {
                // A value the receiver could not read either: left as it is.
                entries.emplace_back(entry);
            } else if (const bool already = (*flags & static_cast<unsigned>(flag)) != 0; already == on) {
                entries.emplace_back(entry);  // written as read
            } else if (const auto changed = flag_entry(*flags)) {
                entries.push_back(*changed);
            }
        }
    }
    // Without an "f:" item, one is appended when setting and nothing when clearing.
    if (!placed) {
        if (const auto added = flag_entry(0)) {
            entries.push_back(*added);
        }
    }
    return join(entries, ",");
}

Change Document::records_changed(const std::unordered_set<RecordId>& changed) const {
    // The services list is always reported, since its rows show both marks.
    Change change{.services = true};
    // Each bouquet is listed once, at its first record found in `changed`.
    for (const auto& [key, bouquet] : by_key_) {
        for (const RecordId id : bouquet->records) {
            if (changed.contains(id)) {
                change.bouquets.push_back(key);
                break;
            }
        }
    }
    return change;
}

bool Document::toggle_locked(const std::vector<RecordId>& ids) {
    check_enigma_lists(kind_);
    bool any_locked = false;
    std::set<std::string> references;
    // What finds the other records of a reference without making every record's reference: a
    // stream's reference is its data id; a service's holds its key.
    std::set<std::string, std::less<>> stream_ids;
    std::set<std::string, std::less<>> service_keys;
    // Ids out of range or of deleted records are skipped.
    for (const RecordId id : ids) {
        if (id >= records_.size() || deleted_.contains(id)) {
            continue;
        }
        const Service& record = records_[id];
        any_locked = any_locked || record.locked;
        if (auto reference = lock_reference(record); !reference.empty()) {
            references.insert(std::move(reference));
            if (record.service_type() == "IPTV") {
                stream_ids.emplace(record.data_id());
            } else {
                service_keys.emplace(record.fav_id());
            }
        }
    }
    // If any selected record is already locked, all are unlocked; otherwise all are locked. When
    // no selected record has a lock text, this state is returned and nothing changes.
    const bool lock = !any_locked;
    if (references.empty()) {
        return lock;
    }
    keep_blacklist();
    for (const auto& reference : references) {
        if (lock) {
            blacklist_.insert(reference);
        } else {
            blacklist_.erase(reference);
        }
    }
    // Every record of a reference shows its lock: a service once (twice when the list holds its
    // key twice), a stream in each bouquet holding it.
    std::unordered_set<RecordId> changed;
    // Every record is scanned, not only the selection, because a stream held in several bouquets
    // is a separate record in each.
    for (RecordId id = 0; id < records_.size(); ++id) {
        Service& record = records_[id];
        if (record.locked == lock || deleted_.contains(id)) {
            continue;
        }
        const bool stream = record.service_type() == "IPTV";
        // The data id or key is checked first, so that lock_reference is built only for likely
        // matches.
        const bool candidate =
            stream ? stream_ids.contains(record.data_id()) : service_keys.contains(record.fav_id());
        if (candidate && references.contains(lock_reference(record))) {
            keep_record(id);
            record.locked = lock;
            changed.insert(id);
        }
    }
    notify(records_changed(changed));
    return lock;
}

bool Document::toggle_hidden(const std::vector<RecordId>& ids) {
    check_enigma_lists(kind_);
    std::vector<RecordId> services;
    bool any_hidden = false;
    for (const RecordId id : ids) {
        // Only service rows decide the new state and are changed.
        if (is_service_row(id)) {
            services.push_back(id);
            any_hidden = any_hidden || records_[id].hide;
        }
    }
    const bool hide = !any_hidden;
    std::unordered_set<RecordId> changed;
    for (const RecordId id : services) {
        // Rows already in the target state are neither edited nor reported.
        if (records_[id].hide == hide) {
            continue;
        }
        // Through edit_record: the new flags text is new storage, which the index's key must view.
        edit_record(id, [&](Service& record) {
            record.set_flags_cas(with_flag(record.flags_cas(), Flag::HIDE, hide));
            record.hide = hide;
        });
        changed.insert(id);
    }
    if (!changed.empty()) {
        notify(records_changed(changed));
    }
    return hide;
}

void Document::toggle_bouquet_mark(std::string_view key, BouquetMark mark) {
    if (kind_ != SettingsType::NEUTRINO_MP) {
        throw EditError("Bouquets are locked and hidden in Neutrino lists only.");
    }
    DocBouquet& bouquet = top_level(key);
    // The chosen mark is flipped, and the change is sent as a tree change.
    bool& flag = mark == BouquetMark::LOCKED ? bouquet.bouquet.locked : bouquet.bouquet.hidden;
    flag = !flag;
    notify(Change{.tree = true});
}

}  // namespace brenvik::document
