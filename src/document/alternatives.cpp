/*
 * Edits Enigma2 alternatives entries: bouquet rows that stand for a list of services kept in a
 * file of their own, named from FILE_PREFIX, a part and the bouquet type. The free functions build
 * the reference line, pick an unused part, rename clashing parts and rebuild an entry's
 * alternative records. The Document methods use them to turn a row into an alternatives entry and
 * to add, reorder and remove its services. Each edit that changes the list also sets the
 * alternatives of the row's Service record through alternative_records and then notifies a Change
 * for the bouquet.
 */
#include "document/alternatives.h"

#include <algorithm>
#include <cstdio>

#include "base/errors.h"
#include "document/document.h"
#include "document/entry_record.h"
#include "document/entry_texts.h"

namespace brenvik::document {
namespace {

constexpr std::string_view FILE_PREFIX = "alternatives.";

// Sorts and removes duplicates so callers can erase from the back; only the largest position needs
// a range check, e.g. {3,1,3} with size 4 becomes {1,3}, while {1,4} with size 4 throws.
std::vector<size_t> checked_alternatives(std::vector<size_t> positions, size_t size) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (!positions.empty() && positions.back() >= size) {
        throw EditError("The selected alternatives are no longer in the list.");
    }
    return positions;
}

}  // namespace

std::string alternatives_reference(std::string_view part, std::string_view type) {
    // The part and type sit between FILE_PREFIX and the closing quote, e.g. part de01 with type tv
    // names the file alternatives.de01.tv.
    return "1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"" + std::string(FILE_PREFIX) + std::string(part) + "." +
           std::string(type) + "\" ORDER BY bouquet";
}

std::string free_alternatives_part(const std::set<std::string>& used) {
    // Tries de01, de02 and upward and returns the first not in used; past 99 the number simply
    // grows, e.g. de100, and the loop ends because used is finite.
    for (int number = 1;; ++number) {
        char part[24];
        std::snprintf(part, sizeof part, "de%02d", number);
        if (!used.contains(part)) {
            return part;
        }
    }
}

std::vector<size_t> own_alternatives_parts(std::vector<BouquetService>& entries, std::string_view type,
                                           std::set<std::string>& used) {
    std::vector<size_t> renamed;
    // Parts are claimed in row order: the first entry keeps its part, and a later entry with the
    // same part gets a free one along with new data, reference and cleared kept files; the
    // returned indexes are the renamed rows.
    for (size_t i = 0; i < entries.size(); ++i) {
        auto& entry = entries[i];
        // An entry whose file was missing is a line kept as read: no file is written for it.
        if (entry.type != BqServiceType::ALT || entry.alternatives.empty()) {
            continue;
        }
        std::string part(entry.data());
        if (used.contains(part)) {
            part = free_alternatives_part(used);
            entry.set_data(part);
            entry.set_raw(alternatives_reference(part, type));
            entry.kept_files.clear();  // the original's file as read
            renamed.push_back(i);
        }
        // Kept and new parts alike go into used, so two later clashes cannot be given the same
        // free part.
        used.insert(std::move(part));
    }
    return renamed;
}

bool drop_alternatives(BouquetService& entry, const std::unordered_set<std::string_view>& keys) {
    if (entry.type != BqServiceType::ALT) {
        return false;
    }
    // Removes only plain service alternatives whose data is among the keys and returns true when
    // at least one went; the entry stays even when its list becomes empty.
    return std::erase_if(entry.alternatives, [&](const BouquetService& alternative) {
               return alternative.type == BqServiceType::DEFAULT && keys.contains(alternative.data());
           }) > 0;
}

std::vector<Service> alternative_records(const BouquetService& entry) {
    // Builds the record for the entry with an empty second argument and keeps only its
    // alternatives list.
    return entry_record(entry, {}).alternatives;
}

// Collects every part in use by bouquets of this type, skipping those whose keys are in leaving,
// so that a new part cannot reuse one.
std::set<std::string> Document::alternatives_parts(std::string_view type,
                                                   const std::set<std::string>& leaving) const {
    std::set<std::string> parts;
    const std::string suffix = "." + std::string(type);
    // Files kept as read (of sub-bouquets) may be alternatives files too: a new one must not
    // take their names.
    const auto add_kept = [&](const std::vector<KeptFile>& files) {
        for (const auto& file : files) {
            const std::string_view name = file.name;
            // A name counts only when something lies between the prefix and the suffix: with
            // suffix .tv, alternatives..tv is skipped, while alternatives.de03.tv adds de03.
            if (name.starts_with(FILE_PREFIX) && name.ends_with(suffix) &&
                name.size() > FILE_PREFIX.size() + suffix.size()) {
                parts.emplace(
                    name.substr(FILE_PREFIX.size(), name.size() - FILE_PREFIX.size() - suffix.size()));
            }
        }
    };
    // The lambda takes itself as self so that children at any depth are visited; the type and
    // leaving test applies to each bouquet alone, and its children are visited either way.
    const auto add = [&](const auto& self, const DocBouquet& bouquet) -> void {
        if (bouquet.bouquet.type == type && !leaving.contains(bouquet.key())) {
            add_kept(bouquet.bouquet.kept_files);
            for (const auto& entry : bouquet.bouquet.services) {
                // An alternatives entry keeps the file it was read from among its files, but
                // writes its list anew.
                if (entry.type == BqServiceType::ALT) {
                    parts.emplace(entry.data());
                } else {
                    add_kept(entry.kept_files);
                }
            }
        }
        for (const auto& child : bouquet.children) {
            self(self, child);
        }
    };
    for (const auto& group : groups_) {
        for (const auto& bouquet : group.bouquets) {
            add(add, bouquet);
        }
    }
    return parts;
}

// Turns the plain service row at position into a new alternatives entry holding only that service,
// and returns the fav_id of the new record.
std::string Document::add_alternatives(std::string_view key, size_t position) {
    if (kind_ != SettingsType::ENIGMA_2) {
        throw EditError("Alternatives are kept by Enigma2 lists only.");
    }
    DocBouquet& bouquet = editable(key);
    if (position >= bouquet.records.size()) {
        throw EditError("The selected row is no longer in the bouquet.");
    }
    auto& entry = bouquet.bouquet.services[position];
    const RecordId id = bouquet.records[position];
    if (entry.type != BqServiceType::DEFAULT) {
        throw EditError("Operation not allowed in this context!");
    }
    if (id == NO_RECORD) {
        throw EditError("The service of this entry is missing from the services list.");
    }
    const Service& service = records_[id];
    // The fav_id joins the bouquet key and the service's fav_id, so a service becomes an
    // alternatives entry at most once per bouquet; the loop below refuses a second.
    const std::string entry_id = "alternatives_" + bouquet.key() + "_" + std::string(service.fav_id());
    for (const RecordId each : bouquet.records) {
        if (each != NO_RECORD && records_[each].service_type() == "ALT" &&
            records_[each].fav_id() == entry_id) {
            throw EditError("A similar service is already in this list!");
        }
    }
    const std::string& type = bouquet.bouquet.type;
    // The part is chosen among the parts of all bouquets of this type in the document, not only
    // this bouquet's.
    const std::string part = free_alternatives_part(alternatives_parts(type));
    BouquetService made;
    made.type = BqServiceType::ALT;
    made.set_data(part);
    made.set_raw(alternatives_reference(part, type));
    made.set_name(service.service());
    made.alternatives.push_back(service_entry(kind_, service));

    // The record takes the name and picon of the service it is made from, and the lines below copy
    // its coded, locked and hidden flags.
    Service record(Service::Texts{
        .service = service.service(),
        .service_type = "ALT",
        .picon_id = service.picon_id(),
        .data_id = part,
        .fav_id = entry_id,
    });
    record.coded = service.coded;
    record.locked = service.locked;
    record.hide = service.hide;
    record.alternatives = alternative_records(made);
    // The entry and its record slot are replaced at the same position, so services and records
    // keep the same length and order.
    entry = std::move(made);
    bouquet.records[position] = add_record(std::move(record));
    notify(Change{{bouquet.key()}});
    return entry_id;
}

size_t Document::append_alternatives(std::string_view key, size_t position,
                                     const std::vector<RecordId>& ids) {
    DocBouquet& bouquet = editable(key);
    if (position >= bouquet.records.size() || bouquet.bouquet.services[position].type != BqServiceType::ALT ||
        bouquet.records[position] == NO_RECORD) {
        throw EditError("The alternatives entry is no longer in the bouquet.");
    }
    auto& entry = bouquet.bouquet.services[position];
    size_t appended = 0;
    // Ids that are missing, out of range or deleted are skipped without error, as are markers,
    // spaces, other alternatives and kept entries; IPTV records become stream entries whose data
    // and raw text are the fav_id, and others go through service_entry.
    for (const RecordId id : ids) {
        if (id == NO_RECORD || id >= records_.size() || deleted_.contains(id)) {
            continue;
        }
        const Service& service = records_[id];
        const auto type = service.service_type();
        if (type == "IPTV") {
            BouquetService stream;
            stream.type = BqServiceType::IPTV;
            stream.set_data(service.fav_id());
            stream.set_raw(service.fav_id());
            entry.alternatives.push_back(std::move(stream));
        } else if (type == "MARKER" || type == "SPACE" || type == "ALT" || type == KEPT_ENTRY) {
            continue;
        } else {
            entry.alternatives.push_back(service_entry(kind_, service));
        }
        ++appended;
    }
    // The record is rebuilt and a change notified only when something was added; the returned
    // count lets the caller tell whether anything was.
    if (appended > 0) {
        edit_record(bouquet.records[position],
                    [&](Service& record) { record.alternatives = alternative_records(entry); });
        notify(Change{{bouquet.key()}});
    }
    return appended;
}

std::vector<size_t> Document::move_alternatives(std::string_view key, size_t position,
                                                const std::vector<size_t>& moved,
                                                std::optional<size_t> before) {
    DocBouquet& bouquet = editable(key);
    if (position >= bouquet.records.size() || bouquet.bouquet.services[position].type != BqServiceType::ALT ||
        bouquet.records[position] == NO_RECORD) {
        throw EditError("The alternatives entry is no longer in the bouquet.");
    }
    auto& entry = bouquet.bouquet.services[position];
    const size_t size = entry.alternatives.size();
    // In the order given, each once.
    std::vector<size_t> block;
    std::vector<bool> is_moved(size, false);
    for (const size_t each : moved) {
        // The before check runs once per moved row, so an empty moved skips it; a before at size
        // or beyond throws, which means the end is chosen by giving no before.
        if (each >= size || (before && *before >= size)) {
            throw EditError("The selected alternatives are no longer in the list.");
        }
        // Duplicates are dropped and the first-seen order kept, e.g. moved {2,0,2} gives the block
        // {2,0}.
        if (!is_moved[each]) {
            is_moved[each] = true;
            block.push_back(each);
        }
    }
    // The block goes before the drop row, which may be one of its own rows.
    std::vector<size_t> order;
    std::vector<size_t> placed;
    const auto put_block = [&] {
        for (const size_t each : block) {
            placed.push_back(order.size());
            order.push_back(each);
        }
    };
    // Walks the old rows, putting the block just ahead of the drop row and leaving out moved rows;
    // e.g. size 4, moved {3}, before 1 gives order {0,3,1,2} and placed {1}.
    for (size_t i = 0; i < size; ++i) {
        if (before && *before == i) {
            put_block();
        }
        if (!is_moved[i]) {
            order.push_back(i);
        }
    }
    if (!before) {
        put_block();
    }
    // An order that is still ascending means no row changed place, so nothing is edited or
    // notified; placed, the block's new indexes, is returned either way.
    if (std::is_sorted(order.begin(), order.end())) {
        return placed;
    }
    std::vector<BouquetService> alternatives;
    alternatives.reserve(size);
    for (const size_t from : order) {
        // Each row is moved out of the old list, which is replaced whole on the next line.
        alternatives.push_back(std::move(entry.alternatives[from]));
    }
    entry.alternatives = std::move(alternatives);
    edit_record(bouquet.records[position],
                [&](Service& record) { record.alternatives = alternative_records(entry); });
    notify(Change{{bouquet.key()}});
    return placed;
}

void Document::remove_alternatives(std::string_view key, size_t position,
                                   const std::vector<size_t>& removed) {
    DocBouquet& bouquet = editable(key);
    if (position >= bouquet.records.size() || bouquet.bouquet.services[position].type != BqServiceType::ALT ||
        bouquet.records[position] == NO_RECORD) {
        throw EditError("The alternatives entry is no longer in the bouquet.");
    }
    auto& entry = bouquet.bouquet.services[position];
    const auto gone = checked_alternatives(removed, entry.alternatives.size());
    if (gone.empty()) {
        return;
    }
    const RecordId id = bouquet.records[position];
    // Removing every alternative turns the entry back into a plain row of the first removed
    // service, the lowest position after sorting.
    if (gone.size() == entry.alternatives.size()) {
        // The entry goes back to being the entry of the first service removed.
        BouquetService service = entry.alternatives[gone.front()];
        // The fav_id index loses its key only when that key points at this record; keep_key gets
        // the key before erase invalidates found.
        const auto found = by_fav_id_.find(records_[id].fav_id());
        if (found != by_fav_id_.end() && found->second == id) {
            keep_key(found->first);
            by_fav_id_.erase(found);
        }
        entry = std::move(service);
        // pasted_record gives the row the record of the restored service entry.
        bouquet.records[position] = pasted_record(entry);
    } else {
        // Erasing from the highest position down keeps the lower positions still to erase valid.
        for (auto at = gone.rbegin(); at != gone.rend(); ++at) {
            entry.alternatives.erase(entry.alternatives.begin() + static_cast<std::ptrdiff_t>(*at));
        }
        edit_record(id, [&](Service& record) { record.alternatives = alternative_records(entry); });
    }
    notify(Change{{bouquet.key()}});
}

}  // namespace brenvik::document
