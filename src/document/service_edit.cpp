/*
 * Edits a service row and carries the edit into everything that refers to it. update_service first
 * checks that the new key is free, unless take_key is set. It then calls keep_bouquet on each
 * bouquet holding the row and replaces the record through edit_record. After that it registers the
 * old key for any other row that still carries it and swaps the blacklist entry of a locked
 * Enigma2 service. Last, it rewrites each bouquet entry pointing at the row, along with the
 * matching "#SERVICE" lines of the bouquet's kept files. transponder_services finds the rows that
 * share a row's transponder, and update_transponder_services copies an edited transponder onto
 * them. Each edit ends in one notify carrying the services flag and the sorted keys of the
 * affected bouquets.
 */
#include <algorithm>
#include <map>

#include "base/errors.h"
#include "base/text.h"
#include "document/document.h"
#include "document/entry_record.h"
#include "model/identifiers.h"

namespace brenvik::document {
namespace {

// Thrown when another row already holds the new key and the caller did not pass take_key.
constexpr const char* KEY_TAKEN = "A similar service is already in this list!";

// The type field of a reference: the data line's decimal type in upper-case hex.
std::optional<std::string> reference_type(const Service& service) {
    // The data id is split on ':'. Its fifth field goes to enigma_reference, so a data id with
    // fewer than five fields has no type.
    const auto fields = split(service.data_id(), ":");
    if (fields.size() < 5) {
        return std::nullopt;
    }
    const auto reference = enigma_reference(fields[4], "");
    if (!reference) {
        return std::nullopt;
    }
    // Index 2 of the built reference is the same field that moved_reference overwrites with a
    // changed type.
    return std::string(split(*reference, ":")[2]);
}

// An Enigma2 DVB entry's stored text with the new key (and type) in its reference; the entry's
// own name and description stay.
std::string moved_reference(std::string_view raw, std::string_view key,
                            const std::optional<std::string>& type) {
    // Only the first line is the reference. Everything from the first newline on is appended back
    // unchanged after the rebuilt line.
    const auto end = raw.find('\n');
    const auto line = raw.substr(0, end);
    auto fields = split(line, ":");
    const auto parts = split(key, ":");
    // The line needs at least ten fields and the key exactly four parts. For example, key
    // "1:2:3:4" puts 1, 2, 3 and 4 into fields 3 to 6. Any other shape returns the text as it was.
    if (fields.size() < 10 || parts.size() != 4) {
        return std::string(raw);
    }
    for (size_t i = 0; i < 4; ++i) {
        fields[3 + i] = parts[i];
    }
    // Only a changed type is passed in. nullopt leaves field 2 as read.
    if (type) {
        fields[2] = *type;
    }
    std::string out = join(fields, ":");
    if (end != std::string_view::npos) {
        out.append(raw.substr(end));
    }
    return out;
}

// A Neutrino entry's attributes with the new t:on:i key.
std::string moved_attributes(std::string_view raw, std::string_view key) {
    const auto parts = split(key, ":");
    // The key's three parts are taken as t, on and i in that order. Any other count leaves the
    // attributes untouched.
    if (parts.size() != 3) {
        return std::string(raw);
    }
    auto attributes = get_attributes(raw);
    // Only attributes already present are rewritten. A missing t, on or i is not added.
    for (auto& [name, value] : attributes) {
        if (name == "t") {
            value = parts[0];
        } else if (name == "on") {
            value = parts[1];
        } else if (name == "i") {
            value = parts[2];
        }
    }
    return make_attributes(attributes);
}

// The text of a bouquet file with the "#SERVICE" lines of the old references in `moved` turned
// into the new ones.
std::string with_moved_lines(std::string_view content,
                             const std::map<std::string, std::string, std::less<>>& moved) {
    // With no moved references, the file text is copied unchanged.
    if (moved.empty()) {
        return std::string(content);
    }
    std::string out;
    out.reserve(content.size());
    // text is a prefix of line, so line.substr(text.size()) is the line ending, which is put back
    // after the new reference to keep the file's line breaks.
    for_each_line_with_end(content, [&](std::string_view line, std::string_view text) {
        // The reference after the nine-character "#SERVICE " prefix is trimmed before lookup, to
        // match the trimmed first lines used as the map's keys.
        const auto found = text.starts_with("#SERVICE ") ? moved.find(trim(text.substr(9))) : moved.end();
        if (found == moved.end()) {
            out.append(line);
            return;
        }
        out.append("#SERVICE ").append(found->second).append(line.substr(text.size()));
    });
    return out;
}

}  // namespace

// take_key lets the edit go through even when find already gives another row for the new key.
void Document::update_service(RecordId id, const Service& edited, bool take_key) {
    if (!is_service_row(id)) {
        throw EditError("The service is no longer in the services list.");
    }
    // Kept as a copy because the old key, type and lock reference are still needed after
    // edit_record overwrites the row.
    const Service old = records_[id];
    const std::string old_key(old.fav_id());
    const std::string new_key(edited.fav_id());
    const bool key_changed = old_key != new_key;
    if (key_changed) {
        // Finding the edited row itself under the new key is not a clash.
        const auto holder = find(new_key);
        if (holder && *holder != id && !take_key) {
            throw EditError(KEY_TAKEN);
        }
    }
    const auto old_type = reference_type(old);
    const auto new_type = reference_type(edited);
    // Holds the new type only when it differs from the old. It is nullopt both when nothing
    // changed and when the edited type cannot be read.
    const std::optional<std::string> type_change = old_type != new_type ? new_type : std::nullopt;

    // keep_bouquet runs for each top-level bouquet whose own records, or any nested child's, hold
    // the row. This happens before any entry is rewritten below.
    if (key_changed || type_change) {
        // The bouquets whose entries follow the service.
        const auto holds = [id](const auto& self, const DocBouquet& bouquet) -> bool {
            // The lambda takes itself as its first argument so that it can recurse into children.
            return std::find(bouquet.records.begin(), bouquet.records.end(), id) != bouquet.records.end() ||
                   std::any_of(bouquet.children.begin(), bouquet.children.end(),
                               [&](const DocBouquet& child) { return self(self, child); });
        };
        for (const auto& group : groups_) {
            for (const auto& bouquet : group.bouquets) {
                if (holds(holds, bouquet)) {
                    keep_bouquet(bouquet);
                }
            }
        }
    }
    edit_record(id, [&](Service& record) { record = edited; });
    // If no row is registered under the old key after the edit, the first other row still carrying
    // that key is registered for it in by_fav_id_.
    if (key_changed && !find(old_key)) {
        // Another row of the old key (real lists hold a key twice) takes it over.
        for (const RecordId row : service_rows_) {
            if (records_[row].fav_id() == old_key) {
                keep_key(old_key);
                by_fav_id_.emplace(records_[row].fav_id(), row);
                break;
            }
        }
    }
    // Only a locked Enigma2 service whose lock reference changed moves in the blacklist:
    // keep_blacklist is called, the old reference is erased and the new one is inserted.
    if (kind_ == SettingsType::ENIGMA_2 && old.locked && lock_reference(old) != lock_reference(edited)) {
        keep_blacklist();
        blacklist_.erase(lock_reference(old));
        blacklist_.insert(lock_reference(edited));
    }

    Change change{.services = true};
    std::map<std::string, std::string, std::less<>> moved_lines;
    for (const auto& [key, bouquet] : by_key_) {
        bool holds = false;
        // records and bouquet.services are indexed alike: records[i] is the row behind
        // services[i].
        for (size_t i = 0; i < bouquet->records.size(); ++i) {
            if (bouquet->records[i] != id) {
                continue;
            }
            holds = true;
            auto& entry = bouquet->bouquet.services[i];
            // Only DEFAULT entries are rewritten. Other entries, and every entry when neither key
            // nor type changed, stay as they are but still mark the bouquet as holding the row.
            if (entry.type != BqServiceType::DEFAULT || (!key_changed && !type_change)) {
                continue;
            }
            std::string raw = kind_ == SettingsType::ENIGMA_2
                                  ? moved_reference(entry.raw(), new_key, type_change)
                                  : moved_attributes(entry.raw(), new_key);
            // Keyed by the trimmed old first line so with_moved_lines can match it. If two entries
            // had the same old line, emplace keeps the first mapping.
            moved_lines.emplace(std::string(trim(first_line(entry.raw()))), std::string(first_line(raw)));
            entry.set_data(new_key);
            entry.set_raw(raw);
        }
        // A bouquet kept as read is written from its file's bytes: they follow too.
        for (auto& file : bouquet->bouquet.kept_files) {
            // moved_lines holds only this bouquet's entries and is cleared afterwards, so one
            // bouquet's moves never touch another bouquet's files.
            file.content = with_moved_lines(file.content, moved_lines);
        }
        moved_lines.clear();
        if (holds) {
            change.bouquets.push_back(key);
        }
    }
    // Sorted so that notify gets the bouquet keys in key order, whatever order by_key_ yields them
    // in.
    std::sort(change.bouquets.begin(), change.bouquets.end());
    notify(change);
}

// An id that is not a service row gives an empty list. The row itself is never in the result.
std::vector<RecordId> Document::transponder_services(RecordId id) const {
    if (!is_service_row(id)) {
        return {};
    }
    const Service& service = records_[id];
    const auto same = [&](const Service& other) {
        // Enigma2 compares the transponder_key of the data ids. Other kinds need both the
        // transponder text and flags_cas to match.
        if (kind_ == SettingsType::ENIGMA_2) {
            return transponder_key(other.data_id()) == transponder_key(service.data_id());
        }
        return other.transponder() == service.transponder() && other.flags_cas() == service.flags_cas();
    };
    std::vector<RecordId> ids;
    for (const RecordId row : service_rows_) {
        if (row != id && same(records_[row])) {
            ids.push_back(row);
        }
    }
    return ids;
}

void Document::update_transponder_services(const std::vector<RecordId>& ids, const Service& edited) {
    // Every id is checked before any is edited, so a stale id throws with nothing changed.
    for (const RecordId id : ids) {
        if (!is_service_row(id)) {
            throw EditError("The service is no longer in the services list.");
        }
    }
    if (ids.empty()) {
        return;
    }
    // The position is read once from the edited flags_cas. If edited has no position attribute it
    // stays empty, and each row keeps its own position.
    std::string position;
    for (const auto& [name, value] : get_attributes(edited.flags_cas())) {
        if (name == "position") {
            position = value;
        }
    }
    for (const RecordId id : ids) {
        edit_record(id, [&](Service& record) {
            // Kinds other than Neutrino take the edited transponder fields whole.
            if (kind_ != SettingsType::NEUTRINO_MP) {
                record.on_transponder = edited.on_transponder;
                return;
            }
            // The transport and network ids are part of the service's key: they stay its own.
            auto attributes = get_attributes(edited.transponder());
            const auto own = get_attributes(record.transponder());
            for (auto& [name, value] : attributes) {
                if (name == "id" || name == "on") {
                    // A row with no id or on attribute of its own keeps the edited value for it.
                    for (const auto& [own_name, own_value] : own) {
                        if (own_name == name) {
                            value = own_value;
                        }
                    }
                }
            }
            // edited.on_transponder is dereferenced here, so for Neutrino edits it must hold
            // fields.
            TransponderFields fields = *edited.on_transponder;
            fields.transponder = make_attributes(attributes);
            record.on_transponder = fields;
            if (!position.empty()) {
                auto network = get_attributes(record.flags_cas());
                // Only an existing position attribute is replaced; none is added.
                for (auto& [name, value] : network) {
                    if (name == "position") {
                        value = position;
                    }
                }
                record.set_flags_cas(make_attributes(network));
            }
        });
    }
    Change change{.services = true};
    for (const auto& [key, bouquet] : by_key_) {
        // A bouquet is listed when any of its records is among the edited ids.
        if (std::any_of(bouquet->records.begin(), bouquet->records.end(), [&](RecordId record) {
                return std::find(ids.begin(), ids.end(), record) != ids.end();
            })) {
            change.bouquets.push_back(key);
        }
    }
    std::sort(change.bouquets.begin(), change.bouquets.end());
    notify(change);
}

}  // namespace brenvik::document
