/*
 * Carries out the Document's edits of bouquet entries and service rows: inserting, pasting,
 * copying, removing, moving and sorting entries, and deleting services along with the entries and
 * alternatives that show them. A bouquet keeps two parallel vectors, its entries in
 * bouquet.services and their RecordIds in records. insert_entries, set_order and the compaction in
 * delete_services always change both together. The edits check the key through editable or
 * top_level, and check the rows, before changing anything, and they throw EditError on a refusal.
 * Each ends with notify, which bumps the revision, ends the edit step and calls the listener.
 * History hooks such as keep_record, keep_key, keep_rows and keep_bouquet are called before the
 * state they name changes.
 */
#include <glib.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>
#include <unordered_set>

#include "base/errors.h"
#include "base/text.h"
#include "document/alternatives.h"
#include "document/document.h"
#include "document/entry_record.h"
#include "document/entry_texts.h"
#include "model/enums.h"
#include "model/positions.h"

namespace brenvik::document {
namespace {

// Positions sorted, each once; refused when one is not an entry of the bouquet.
// The text of a bouquet file without the "#SERVICE" lines of these references, each with the
// "#DESCRIPTION" line that follows it.
std::string without_entry_lines(std::string_view content, const std::set<std::string_view>& references) {
    std::string kept;
    kept.reserve(content.size());
    bool dropping_description = false;
    // Only a #DESCRIPTION line directly after a dropped #SERVICE line goes with it; any other line
    // clears the flag. Lines that stay are appended unchanged.
    for_each_line_with_end(content, [&](std::string_view line, std::string_view text) {
        // The reference is the text after "#SERVICE " (9 characters), trimmed, and it must match a
        // set member exactly.
        if (text.starts_with("#SERVICE ") && references.contains(trim(text.substr(9)))) {
            dropping_description = true;
            return;
        }
        if (dropping_description && text.starts_with("#DESCRIPTION")) {
            dropping_description = false;
            return;
        }
        dropping_description = false;
        kept.append(line);
    });
    return kept;
}

// Example: {4, 1, 4} becomes {1, 4}. After sorting, only the last position needs checking against
// the size; an empty list passes.
std::vector<size_t> checked_positions(const DocBouquet& bouquet, std::vector<size_t> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (!positions.empty() && positions.back() >= bouquet.records.size()) {
        throw EditError("The selected rows are no longer in the bouquet.");
    }
    return positions;
}

// No row passes; a row at or past the end is refused.
void check_row(const DocBouquet& bouquet, std::optional<size_t> row) {
    if (row && *row >= bouquet.records.size()) {
        throw EditError("The selected row is no longer in the bouquet.");
    }
}

// Records made for a bouquet entry of its own rather than read from the services file.
bool is_entry_record(const Service& record) {
    // is_service_row and entry_mismatch use this to tell these records apart from rows of the
    // services list.
    const auto type = record.service_type();
    return type == "IPTV" || type == "MARKER" || type == "SPACE" || type == "ALT" || type == KEPT_ENTRY;
}

// The text is case-folded before the collate key is made, so comparing two keys with < follows
// g_utf8_collate while ignoring case; "abc" and "ABC" get the same key.
std::string collation_key(std::string_view text) {
    const std::unique_ptr<gchar, decltype(&g_free)> folded(
        g_utf8_casefold(text.data(), static_cast<gssize>(text.size())), g_free);
    const std::unique_ptr<gchar, decltype(&g_free)> key(g_utf8_collate_key(folded.get(), -1), g_free);
    return key.get();
}

// Visits each bouquet of the vector and then its children, depth first. delete_services passes a
// top bouquet's children, so the top bouquet itself is left out.
template <typename Each>
void for_each_bouquet(std::vector<DocBouquet>& bouquets, const Each& each) {
    for (auto& bouquet : bouquets) {
        each(bouquet);
        for_each_bouquet(bouquet.children, each);
    }
}

}  // namespace

// Only plain services and streams get a channel number; sort_entries numbers entries this way.
bool is_counted(const BouquetService& entry) {
    return entry.type == BqServiceType::DEFAULT || entry.type == BqServiceType::IPTV;
}

// The entry's name when it has a non-empty one, else the first line of its raw text; sort_entries
// uses it by name for entries without a record.
std::string_view missing_entry_text(const BouquetService& entry) {
    if (const auto name = entry.name(); name && !name->empty()) {
        return *name;
    }
    const auto raw = entry.raw();
    return raw.substr(0, raw.find('\n'));
}

// A sort value for a position text. Empty or unparsable text gives -183, any other single
// character -182 and "T" -181, so ascending they come in that order. Otherwise the tenths that
// position_from_text reads are divided by ten: 192 tenths sort as 19.2.
double position_number(std::string_view position) {
    if (position.empty()) {
        return -183.0;
    }
    if (position == "T") {
        return -181.0;
    }
    if (position.size() == 1) {
        return -182.0;
    }
    const auto tenths = position_from_text(position);
    return tenths ? static_cast<double>(*tenths) / 10.0 : -183.0;
}

// Moves the sorted, unique rows `selected` of a list of `size` rows as one block. `order` lists,
// for each new row, the old row it takes, and stays empty when nothing changes; `moved` holds the
// block's rows afterwards. UP and DOWN anchor on the row above the first or below the last
// selected row; every other move anchors on `cursor`, clamped to the list.
BlockMove move_block(size_t size, const std::vector<size_t>& selected, Move move, size_t cursor) {
    BlockMove result{{}, selected};
    // With no rows or every row selected, nothing can move.
    if (selected.empty() || selected.size() == size) {
        return result;
    }
    // The block goes before or after the anchor row, among the rows left when it is taken out.
    size_t anchor = std::min(cursor, size - 1);
    // DOWN, END and PAGE_DOWN place the block after the anchor; the other moves place it before.
    const bool after = move == Move::DOWN || move == Move::END || move == Move::PAGE_DOWN;
    if (move == Move::UP) {
        if (selected.front() == 0) {
            return result;
        }
        anchor = selected.front() - 1;
    } else if (move == Move::DOWN) {
        if (selected.back() == size - 1) {
            return result;
        }
        anchor = selected.back() + 1;
    }
    std::vector<bool> is_selected(size, false);
    for (const size_t position : selected) {
        is_selected[position] = true;
    }
    // `at` is how many of the remaining rows come before the block. Example: size 5, rows {1, 2}
    // moved DOWN give anchor 3, rest {0, 3, 4} and at 2, so moved is {2, 3} and order is {0, 3, 1,
    // 2, 4}.
    std::vector<size_t> rest;
    size_t at = 0;
    for (size_t i = 0; i < size; ++i) {
        if (!is_selected[i]) {
            rest.push_back(i);
            if (i < anchor || (after && i == anchor)) {
                at = rest.size();
            }
        }
    }
    std::iota(result.moved.begin(), result.moved.end(), at);
    // A block already in its place, such as {0, 1} moved HOME with cursor 0, leaves `order` empty.
    // Scattered rows are gathered: {0, 2} of 3 moved END give order {1, 0, 2}.
    if (result.moved != selected) {
        result.order.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(at));
        result.order.insert(result.order.end(), selected.begin(), selected.end());
        result.order.insert(result.order.end(), rest.begin() + static_cast<std::ptrdiff_t>(at), rest.end());
    }
    return result;
}

// Checks that a bouquet's entries and records still agree. It returns a description of the first
// disagreement, or empty text when there is none. Only a plain service or a sub-bouquet entry may
// lack a record, and a sub-bouquet entry must have none.
std::string entry_mismatch(const Document& document, const DocBouquet& bouquet) {
    const auto& entries = bouquet.bouquet.services;
    if (entries.size() != bouquet.records.size()) {
        return std::to_string(entries.size()) + " entries, " + std::to_string(bouquet.records.size()) +
               " records";
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        const RecordId id = bouquet.records[i];
        const std::string at = "entry " + std::to_string(i) + " (" + std::string(entry.data()) + "): ";
        if (id == NO_RECORD) {
            if (entry.type != BqServiceType::DEFAULT && entry.type != BqServiceType::BOUQUET) {
                return at + "no record";
            }
            continue;
        }
        if (id >= document.records().size()) {
            return at + "record out of range";
        }
        const Service& record = document.record(id);
        // A plain service must show the services-list record of its reference, an alternatives
        // entry an ALT record of its data, and any other entry a record of its own type, reference
        // and name.
        switch (entry.type) {
            case BqServiceType::DEFAULT:
                if (record.fav_id() != entry.data() || is_entry_record(record)) {
                    return at + "shows " + std::string(record.fav_id());
                }
                break;
            case BqServiceType::BOUQUET:
                return at + "a sub-bouquet entry with a record";
            case BqServiceType::ALT:
                if (record.service_type() != "ALT" || record.data_id() != entry.data()) {
                    return at + "shows " + std::string(record.data_id());
                }
                break;
            default:
                if (record.service_type() != to_text(entry.type) || record.fav_id() != entry.data() ||
                    record.service() != entry.name().value_or("")) {
                    return at + "shows " + std::string(record.service_type()) + " " +
                           std::string(record.fav_id());
                }
        }
    }
    return {};
}

// ---- Lookups and the changes every edit shares ----

const DocBouquet& Document::top_level(std::string_view key) const {
    // Only bouquets directly in a group can be edited. When the key is not one of them, the search
    // goes on to say why: the key names a group, a bouquet inside another, or nothing. Every path
    // without a match throws.
    for (const auto& group : groups_) {
        for (const auto& bouquet : group.bouquets) {
            if (bouquet.key() == key) {
                return bouquet;
            }
        }
    }
    for (const auto& group : groups_) {
        if (bouquet_key(group.name, group.type) == key) {
            throw EditError("\"" + group.name + "\" is a group of bouquets, not a bouquet.");
        }
    }
    if (bouquet(key)) {
        throw EditError("A bouquet inside another bouquet is kept as it was read.");
    }
    throw EditError("There is no bouquet \"" + std::string(key) + "\".");
}

const DocBouquet& Document::editable(std::string_view key) const {
    const DocBouquet& bouquet = top_level(key);
    // A marker bouquet, or one whose line is kept as read, cannot be edited either.
    if (bouquet.bouquet.type == "marker" || bouquet.bouquet.kept_line) {
        throw EditError("The bouquet \"" + bouquet.bouquet.name + "\" is kept as it was read.");
    }
    return bouquet;
}

void Document::insert_entries(DocBouquet& bouquet, size_t at, std::vector<BouquetService> entries,
                              std::vector<RecordId> records) {
    // Entries and records go in at the same index so the two vectors stay parallel. `at` must not
    // exceed the bouquet's size, and both lists must be equally long.
    auto& services = bouquet.bouquet.services;
    services.insert(services.begin() + static_cast<std::ptrdiff_t>(at),
                    std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    bouquet.records.insert(bouquet.records.begin() + static_cast<std::ptrdiff_t>(at), records.begin(),
                           records.end());
}

void Document::set_order(DocBouquet& bouquet, const std::vector<size_t>& order) {
    // `order` names, for each new slot, the old index it takes. An index left out is dropped,
    // which remove_entries relies on. Each index may appear only once, because its entry is moved
    // out.
    std::vector<BouquetService> services;
    std::vector<RecordId> records;
    services.reserve(order.size());
    records.reserve(order.size());
    for (const size_t from : order) {
        services.push_back(std::move(bouquet.bouquet.services[from]));
        records.push_back(bouquet.records[from]);
    }
    bouquet.bouquet.services = std::move(services);
    bouquet.records = std::move(records);
}

RecordId Document::pasted_record(const BouquetService& entry) {
    // A pasted plain service shows the services-list record of its reference, or none when no
    // record has it; a sub-bouquet entry has no record.
    switch (entry.type) {
        case BqServiceType::DEFAULT:
            return find(entry.data()).value_or(NO_RECORD);
        case BqServiceType::BOUQUET:
            return NO_RECORD;
        default:
            // A record of its own, so that renaming one copy leaves the other as it is.
            return add_record(entry_record(entry, blacklist_));
    }
}

void Document::edit_record(RecordId id, const std::function<void(Service&)>& edit) {
    // The index's key views the record's text, which an edit replaces.
    keep_record(id);
    Service& record = records_[id];
    // Only a record that holds the index's key for its fav id is taken out and put back; when
    // another record of that fav id holds the key, the index is left alone. The key is erased
    // before the edit and added again from the edited text.
    const auto found = by_fav_id_.find(record.fav_id());
    const bool keyed = found != by_fav_id_.end() && found->second == id;
    if (keyed) {
        keep_key(record.fav_id());
        by_fav_id_.erase(found);
    }
    edit(record);
    if (keyed) {
        keep_key(record.fav_id());
        by_fav_id_.emplace(record.fav_id(), id);
    }
}

void Document::notify(Change change) {
    // An empty change bumps nothing, ends no step and calls no listener. Otherwise the listener
    // sees the new revision after the step has ended.
    if (change.empty()) {
        return;
    }
    ++revision_;
    end_step();
    if (listener_) {
        listener_(change);
    }
}

bool Document::is_service_row(RecordId id) const {
    // Rows of the services list: in range, not deleted, and not a record made for an entry.
    return id < records_.size() && !deleted_.contains(id) && !is_entry_record(records_[id]);
}

void Document::check_fits(const DocBouquet& bouquet, BqServiceType type) const {
    // Only Neutrino documents restrict entry types; every other kind takes any entry.
    if (kind_ != SettingsType::NEUTRINO_MP) {
        return;
    }
    // The Neutrino files hold services in bouquets and streams in web TV, nothing else.
    const bool webtv = bouquet.bouquet.type == "webtv";
    if (webtv && type != BqServiceType::IPTV) {
        throw EditError("Web TV holds streams only.");
    }
    if (!webtv && type != BqServiceType::DEFAULT) {
        throw EditError("Neutrino bouquets hold services only.");
    }
}

// ---- Entries ----

void Document::insert_services(std::string_view key, std::optional<size_t> after,
                               const std::vector<RecordId>& ids) {
    // Every check runs before the bouquet changes, so a refused id leaves it as it was. Entries go
    // after `after`: after 2 means position 3, and no row means the top.
    DocBouquet& bouquet = editable(key);
    check_row(bouquet, after);
    check_fits(bouquet, BqServiceType::DEFAULT);
    std::vector<BouquetService> entries;
    entries.reserve(ids.size());
    for (const RecordId id : ids) {
        if (!is_service_row(id)) {
            throw EditError("The service is no longer in the services list.");
        }
        entries.push_back(service_entry(kind_, records_[id]));
    }
    insert_entries(bouquet, after ? *after + 1 : 0, std::move(entries), ids);
    notify(Change{{bouquet.key()}});
}

void Document::append_services(std::string_view key, const std::vector<RecordId>& ids) {
    const DocBouquet& bouquet = editable(key);
    const auto size = bouquet.records.size();
    // Passing the last entry as `after` appends; an empty bouquet takes the services at the top.
    insert_services(key, size ? std::optional(size - 1) : std::nullopt, ids);
}

std::vector<EntryCopy> Document::copy_services(const std::vector<RecordId>& ids) const {
    std::vector<EntryCopy> copies;
    copies.reserve(ids.size());
    for (const RecordId id : ids) {
        if (!is_service_row(id)) {
            throw EditError("The service is no longer in the services list.");
        }
        copies.push_back(EntryCopy{service_entry(kind_, records_[id]), id});
    }
    return copies;
}

std::vector<EntryCopy> Document::copy_entries(std::string_view key,
                                              const std::vector<size_t>& positions) const {
    // Copies may come from any bouquet, nested or kept as read, since copying changes nothing.
    // They follow bouquet order, not the order of `positions`.
    const DocBouquet* bouquet = this->bouquet(key);
    if (!bouquet) {
        throw EditError("There is no bouquet \"" + std::string(key) + "\".");
    }
    std::vector<EntryCopy> copies;
    for (const size_t position : checked_positions(*bouquet, positions)) {
        copies.push_back(EntryCopy{bouquet->bouquet.services[position], bouquet->records[position]});
    }
    return copies;
}

void Document::paste_entries(std::string_view key, std::optional<size_t> first_selected,
                             const std::vector<EntryCopy>& entries) {
    DocBouquet& bouquet = editable(key);
    check_row(bouquet, first_selected);
    // Every entry is checked to fit before any record is made, so a refusal adds nothing.
    for (const auto& copy : entries) {
        check_fits(bouquet, copy.entry.type);
    }
    std::vector<BouquetService> pasted;
    for (const auto& copy : entries) {
        pasted.push_back(copy.entry);
    }
    auto parts = alternatives_parts(bouquet.bouquet.type);
    own_alternatives_parts(pasted, bouquet.bouquet.type, parts);
    std::vector<RecordId> records;
    for (const auto& entry : pasted) {
        records.push_back(pasted_record(entry));
    }
    // In an empty bouquet the entries go at 0. Otherwise they go after the first selected row;
    // with no row selected, value_or(0) puts them at 1, after the first entry.
    const size_t at = bouquet.records.empty() ? 0 : first_selected.value_or(0) + 1;
    insert_entries(bouquet, at, std::move(pasted), std::move(records));
    notify(Change{{bouquet.key()}});
}

std::vector<EntryCopy> Document::remove_entries(std::string_view key, const std::vector<size_t>& positions) {
    DocBouquet& bouquet = editable(key);
    const auto removed = checked_positions(bouquet, positions);
    std::vector<EntryCopy> copies;
    std::vector<size_t> kept;
    kept.reserve(bouquet.records.size() - removed.size());
    // `removed` is sorted, so one pass with `next` splits the rows. Removed entries are moved into
    // the copies, which come in bouquet order, and set_order then drops their slots.
    for (size_t i = 0, next = 0; i < bouquet.records.size(); ++i) {
        if (next < removed.size() && removed[next] == i) {
            copies.push_back(EntryCopy{std::move(bouquet.bouquet.services[i]), bouquet.records[i]});
            ++next;
        } else {
            kept.push_back(i);
        }
    }
    set_order(bouquet, kept);
    // When nothing is removed, as with empty positions, no change is sent.
    if (!copies.empty()) {
        notify(Change{{bouquet.key()}});
    }
    return copies;
}

Change Document::delete_services(const std::vector<RecordId>& ids) {
    // All ids are checked before anything changes. Empty ids return an empty change and notify
    // nothing.
    std::vector<bool> gone(records_.size(), false);
    for (const RecordId id : ids) {
        if (!is_service_row(id)) {
            throw EditError("The service is no longer in the services list.");
        }
        gone[id] = true;
    }
    Change change;
    if (ids.empty()) {
        return change;
    }
    keep_rows();
    std::erase_if(service_rows_, [&](RecordId id) { return gone[id]; });
    // Keys held by a deleted record; a row of the same key that is left takes the key over.
    std::unordered_set<std::string_view> freed;
    // A deleted record that holds its fav id's key gives it up. A repeated id finds the key
    // already gone, and kept_deleted runs only on the id's first insert into deleted_.
    for (const RecordId id : ids) {
        const auto found = by_fav_id_.find(records_[id].fav_id());
        if (found != by_fav_id_.end() && found->second == id) {
            keep_key(found->first);
            freed.insert(found->first);
            by_fav_id_.erase(found);
        }
        if (deleted_.insert(id).second) {
            kept_deleted(id);
        }
    }
    if (!freed.empty()) {
        // emplace does not overwrite, so when several remaining rows share a freed key, the first
        // in service_rows_ takes it.
        for (const RecordId id : service_rows_) {
            if (freed.contains(records_[id].fav_id())) {
                by_fav_id_.emplace(records_[id].fav_id(), id);
            }
        }
    }
    // Alternatives of services no row stands for any more go with them.
    std::erase_if(freed, [this](std::string_view key) { return by_fav_id_.contains(key); });
    change.services = true;
    // What the step keeps of a bouquet that changes: the entries it loses alone when that is all
    // that changes (no alternatives, no bouquet inside it, no file kept as read), else the whole
    // bouquet, kept before it changes.
    const auto loses_entries = [&](const DocBouquet& bouquet) {
        for (size_t i = 0; i < bouquet.records.size(); ++i) {
            const RecordId record = bouquet.records[i];
            if (bouquet.bouquet.services[i].type == BqServiceType::DEFAULT && record != NO_RECORD &&
                gone[record]) {
                return true;
            }
        }
        return false;
    };
    const auto loses_alternatives = [&](const DocBouquet& bouquet) {
        for (const auto& entry : bouquet.bouquet.services) {
            for (const auto& alternative : entry.alternatives) {
                if (alternative.type == BqServiceType::DEFAULT && freed.contains(alternative.data())) {
                    return true;
                }
            }
        }
        return false;
    };
    // Recurses through `self`, since a lambda cannot name itself. A bouquet changes when it, or
    // any bouquet inside it, loses a service entry or an alternative.
    const auto changes = [&](const auto& self, const DocBouquet& bouquet) -> bool {
        return loses_entries(bouquet) || loses_alternatives(bouquet) ||
               std::any_of(bouquet.children.begin(), bouquet.children.end(),
                           [&](const DocBouquet& child) { return self(self, child); });
    };
    // Entries that stay move up in place over the removed ones; `removed` takes the removed ones
    // with the place each had among those that stay.
    const auto remove_from = [&](DocBouquet& bouquet, std::vector<std::pair<size_t, EntryCopy>>* removed) {
        auto& entries = bouquet.bouquet.services;
        auto& records = bouquet.records;
        size_t kept = 0;
        bool changed = false;
        std::set<std::string_view> removed_lines;
        // Entries of deleted services are skipped. Any other entry first loses the alternatives of
        // freed keys, and one left with no alternatives is skipped too. The rest move up to
        // `kept`.
        for (size_t i = 0; i < records.size(); ++i) {
            const RecordId record = records[i];
            if (entries[i].type == BqServiceType::DEFAULT && record != NO_RECORD && gone[record]) {
                // The trimmed first raw line of each removed entry is gathered so the kept files
                // below can lose it too.
                removed_lines.insert(trim(first_line(entries[i].raw())));
                if (removed) {
                    removed->emplace_back(kept, EntryCopy{std::move(entries[i]), record});
                }
                continue;
            }
            if (drop_alternatives(entries[i], freed)) {
                if (entries[i].alternatives.empty()) {
                    continue;  // it stood for deleted services only
                }
                // The entry's record gets its alternatives rebuilt from what the entry has left,
                // through edit_record so the fav id index stays in step.
                if (record != NO_RECORD) {
                    edit_record(record,
                                [&](Service& alt) { alt.alternatives = alternative_records(entries[i]); });
                }
                changed = true;
            }
            if (kept != i) {
                entries[kept] = std::move(entries[i]);
                records[kept] = record;
            }
            ++kept;
        }
        // A bouquet that lost alternatives but no entry is still reported as changed.
        if (kept != records.size()) {
            // A bouquet kept as read is written from its file's bytes: they lose the lines too.
            for (auto& file : bouquet.bouquet.kept_files) {
                file.content = without_entry_lines(file.content, removed_lines);
            }
            entries.resize(kept);
            records.resize(kept);
            change.bouquets.push_back(bouquet.key());
        } else if (changed) {
            change.bouquets.push_back(bouquet.key());
        }
    };
    for (auto& group : groups_) {
        for (auto& top : group.bouquets) {
            bool tell_removed = false;
            if (history_ && changes(changes, top)) {
                const bool entries_only =
                    top.bouquet.kept_files.empty() && !loses_alternatives(top) &&
                    std::none_of(top.children.begin(), top.children.end(),
                                 [&](const DocBouquet& child) { return changes(changes, child); });
                // may_keep_removed_entries must allow it as well. remove_from then gathers the
                // removed entries with their places, and kept_removed_entries takes them only
                // after the removal.
                tell_removed = entries_only && may_keep_removed_entries(top);
                if (!tell_removed) {
                    keep_bouquet(top);
                }
            }
            std::vector<std::pair<size_t, EntryCopy>> removed;
            remove_from(top, tell_removed ? &removed : nullptr);
            // Bouquets inside the top one are processed too, but their removed entries are never
            // gathered; when any of them changes, keep_bouquet has kept the whole top bouquet.
            for_each_bouquet(top.children, [&](DocBouquet& child) { remove_from(child, nullptr); });
            if (tell_removed) {
                kept_removed_entries(top, std::move(removed));
            }
        }
    }
    notify(change);
    return change;
}

std::vector<size_t> Document::move_entries(std::string_view key, const std::vector<size_t>& positions,
                                           Move move, size_t cursor) {
    DocBouquet& bouquet = editable(key);
    // Positions are checked and sorted first. A move that leaves the order as it is sends no
    // change but still returns the block's rows.
    const auto selected = checked_positions(bouquet, positions);
    auto [order, moved] = move_block(bouquet.records.size(), selected, move, cursor);
    if (!order.empty()) {
        set_order(bouquet, order);
        notify(Change{{bouquet.key()}});
    }
    return moved;
}

void Document::sort_entries(std::string_view key, const std::vector<size_t>& positions, SortBy by,
                            bool descending) {
    DocBouquet& bouquet = editable(key);
    auto places = checked_positions(bouquet, positions);
    const size_t size = bouquet.records.size();
    // Fewer than two selected rows sort the whole bouquet.
    if (places.size() < 2) {
        places.resize(size);
        std::iota(places.begin(), places.end(), size_t{0});
    }
    struct Key {
        double number = 0;
        std::string text;
    };
    std::vector<int> numbers(size, 0);
    // Running numbers count only counted entries, and the others get 0: DEFAULT, MARKER, IPTV get
    // 1, 0, 2.
    for (size_t i = 0, number = 0; i < size; ++i) {
        numbers[i] = is_counted(bouquet.bouquet.services[i]) ? static_cast<int>(++number) : 0;
    }
    const auto key_of = [&](size_t i) {
        const auto& entry = bouquet.bouquet.services[i];
        const RecordId id = bouquet.records[i];
        const Service* record = id == NO_RECORD ? nullptr : &records_[id];
        switch (by) {
            case SortBy::NAME:
                // A custom name comes first, then the record's service name, then the entry's own
                // text when it has no record.
                if (const auto custom = custom_name(bouquet, i)) {
                    return Key{0, collation_key(*custom)};
                }
                return Key{0, collation_key(record ? record->service() : missing_entry_text(entry))};
            case SortBy::TYPE:
                // Entries without a record sort by an empty type, except sub-bouquet entries,
                // which sort as "BOUQUET".
                return Key{0, std::string(record                                 ? record->service_type()
                                          : entry.type == BqServiceType::BOUQUET ? "BOUQUET"
                                                                                 : "")};
            case SortBy::POSITION:
                // An entry without a record has no position and sorts as -183.
                return Key{position_number(record ? std::string_view(record->pos()) : std::string_view()),
                           {}};
            case SortBy::NUMBER:
                return Key{static_cast<double>(numbers[i]), {}};
        }
        return Key{};
    };
    std::vector<Key> keys;
    keys.reserve(places.size());
    for (const size_t place : places) {
        keys.push_back(key_of(place));
    }
    std::vector<size_t> ranks(places.size());
    std::iota(ranks.begin(), ranks.end(), size_t{0});
    // Numbers decide first and texts break ties; for NAME and TYPE every number is 0.
    const auto less = [&](size_t a, size_t b) {
        return keys[a].number != keys[b].number ? keys[a].number < keys[b].number
                                                : keys[a].text < keys[b].text;
    };
    // stable_sort keeps equal keys in bouquet order, descending too, since swapping the arguments
    // still finds neither of two equal keys less.
    std::stable_sort(ranks.begin(), ranks.end(),
                     [&](size_t a, size_t b) { return descending ? less(b, a) : less(a, b); });

    std::vector<size_t> order(size);
    std::iota(order.begin(), order.end(), size_t{0});
    bool changed = false;
    // Sorted entries fill the selected slots in place, and every other entry stays. Example:
    // places {1, 3, 4} with names c, a, b give ranks {1, 2, 0}, so slot 1 takes old 3, slot 3
    // takes old 4 and slot 4 takes old 1.
    for (size_t j = 0; j < places.size(); ++j) {
        order[places[j]] = places[ranks[j]];
        changed = changed || ranks[j] != j;
    }
    // When sorting leaves the order as it was, no change is sent.
    if (changed) {
        set_order(bouquet, order);
        notify(Change{{bouquet.key()}});
    }
}

}  // namespace brenvik::document
