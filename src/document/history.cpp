#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "document/document.h"

namespace brenvik::document {
// (Named, not anonymous: the step, whose parts these are, is a part of History.)
namespace undo {

// Changes of a sequence, in a form that is its own undo: at each place, in order and apart,
// `take` items of the sequence as it is go out and the next `put` of `items` come in. (Flat: a
// delete of 10,000 scattered rows is 10,000 places, not 10,000 small vectors.)
template <typename T>
struct Runs {
    struct Place {
        size_t at = 0;
        size_t take = 0;
        size_t put = 0;
    };
    std::vector<Place> places;
    std::vector<T> items;

    bool empty() const { return places.empty(); }
    // Starts a place at `at` (the sequence as it is), or goes on with the last one there.
    void put_at(size_t at, T item) {
        if (places.empty() || places.back().at != at || places.back().take != 0) {
            places.push_back(Place{at, 0, 0});
        }
        ++places.back().put;
        items.push_back(std::move(item));
    }
    void take_at(size_t at) {
        if (!places.empty() && places.back().put == 0 && places.back().at + places.back().take == at) {
            ++places.back().take;
        } else {
            places.push_back(Place{at, 1, 0});
        }
    }
};

// Applies runs in one pass over the sequence, and turns them into the runs that take it back.
template <typename T>
void apply_runs(std::vector<T>& sequence, Runs<T>& runs) {
    if (runs.empty()) {
        return;
    }
    size_t size = sequence.size();
    for (const auto& place : runs.places) {
        size = size - place.take + place.put;
    }
    std::vector<T> out;
    out.reserve(size);
    Runs<T> back;
    back.places.reserve(runs.places.size());
    const auto from = [&sequence](size_t i) {
        return std::make_move_iterator(sequence.begin() + static_cast<std::ptrdiff_t>(i));
    };
    size_t cursor = 0;
    size_t next = 0;
    for (const auto& place : runs.places) {
        out.insert(out.end(), from(cursor), from(place.at));
        back.items.insert(back.items.end(), from(place.at), from(place.at + place.take));
        back.places.push_back({out.size(), place.put, place.take});
        const auto first = runs.items.begin() + static_cast<std::ptrdiff_t>(next);
        out.insert(out.end(), std::make_move_iterator(first),
                   std::make_move_iterator(first + static_cast<std::ptrdiff_t>(place.put)));
        next += place.put;
        cursor = place.at + place.take;
    }
    out.insert(out.end(), from(cursor), from(sequence.size()));
    sequence = std::move(out);
    runs = std::move(back);
}

// The runs that turn a sequence of `now` items into one of `then` items: what both share at the
// start and the end is left out, and in between a few items added or removed are kept as such
// (a delete of scattered rows keeps the rows, not the list). `same(i, j)` compares now's item i
// with then's item j; `take(j)` moves then's item j out.
template <typename T, typename Same, typename Take>
Runs<T> runs_between(size_t now, size_t then, const Same& same, const Take& take) {
    size_t start = 0;
    while (start < now && start < then && same(start, start)) {
        ++start;
    }
    size_t now_end = now;
    size_t then_end = then;
    while (now_end > start && then_end > start && same(now_end - 1, then_end - 1)) {
        --now_end;
        --then_end;
    }
    Runs<T> runs;
    if (start == now_end && start == then_end) {
        return runs;
    }
    // Which items of the longer middle the shorter one matches, first fit: every item of the
    // shorter is matched when it is a part of the longer in order.
    const bool then_longer = then_end - start >= now_end - start;
    const size_t long_end = then_longer ? then_end : now_end;
    const size_t short_end = then_longer ? now_end : then_end;
    std::vector<bool> matched(long_end - start, false);
    size_t next = start;
    for (size_t i = start; i < long_end && next < short_end; ++i) {
        if (then_longer ? same(next, i) : same(i, next)) {
            matched[i - start] = true;
            ++next;
        }
    }
    if (next < short_end) {
        // Rearranged or replaced: the middle as a whole.
        runs.places.push_back({start, now_end - start, then_end - start});
        for (size_t j = start; j < then_end; ++j) {
            runs.items.push_back(take(j));
        }
        return runs;
    }
    if (then_longer) {
        // then has items now lacks: each comes in where it stood, among now's items matched.
        size_t at = start;
        for (size_t j = start; j < then_end; ++j) {
            if (matched[j - start]) {
                ++at;
            } else {
                runs.put_at(at, take(j));
            }
        }
    } else {
        // now has items then lacks: they go.
        for (size_t i = start; i < now_end; ++i) {
            if (!matched[i - start]) {
                runs.take_at(i);
            }
        }
    }
    return runs;
}

// Where the top-level bouquets stand: the groups in order, each with its bouquets' uids.
struct GroupPlace {
    std::string name;
    std::string type;
    std::vector<uint64_t> bouquets;

    bool operator==(const GroupPlace&) const = default;
};
using Structure = std::vector<GroupPlace>;

Structure structure_of(const std::vector<DocGroup>& groups) {
    Structure structure;
    structure.reserve(groups.size());
    for (const auto& group : groups) {
        auto& place = structure.emplace_back(GroupPlace{group.name, group.type, {}});
        for (const auto& bouquet : group.bouquets) {
            place.bouquets.push_back(bouquet.uid);
        }
    }
    return structure;
}

// What a bouquet's row shows and its file keeps of it: all but its entries and sub-bouquets.
bool same_header(const Bouquet& x, const Bouquet& y) {
    return x.name == y.name && x.type == y.type && x.locked == y.locked && x.hidden == y.hidden &&
           x.file == y.file && x.kept_line == y.kept_line && x.kept_files == y.kept_files &&
           x.entries == y.entries;
}

void swap_header(Bouquet& x, Bouquet& y) {
    std::swap(x.name, y.name);
    std::swap(x.type, y.type);
    std::swap(x.locked, y.locked);
    std::swap(x.hidden, y.hidden);
    std::swap(x.file, y.file);
    std::swap(x.kept_line, y.kept_line);
    std::swap(x.kept_files, y.kept_files);
    std::swap(x.entries, y.entries);
}

std::vector<EntryCopy> zip_entries(DocBouquet& bouquet) {
    std::vector<EntryCopy> entries;
    entries.reserve(bouquet.records.size());
    for (size_t i = 0; i < bouquet.records.size(); ++i) {
        entries.push_back(EntryCopy{std::move(bouquet.bouquet.services[i]), bouquet.records[i]});
    }
    return entries;
}

void unzip_entries(DocBouquet& bouquet, std::vector<EntryCopy>& entries) {
    bouquet.bouquet.services.clear();
    bouquet.records.clear();
    bouquet.bouquet.services.reserve(entries.size());
    bouquet.records.reserve(entries.size());
    for (auto& entry : entries) {
        bouquet.bouquet.services.push_back(std::move(entry.entry));
        bouquet.records.push_back(entry.record);
    }
}

}  // namespace undo

using undo::Runs;
using undo::Structure;

// One step: what it changed, each kept as the other side's version, so that applying the step
// takes the lists to that side and keeps theirs in its place (undo and redo are one operation).
struct Step {
    std::any view;
    bool undone = false;

    // Records: those the step added (in the list while it is done, kept here while undone), and
    // the other version of each record it changed.
    size_t records_base = 0;
    std::vector<Service> added;
    std::unordered_map<RecordId, Service> records;
    // The other side's record of each key of the index the step changed (none: no record).
    std::unordered_map<std::string, std::optional<RecordId>> keys;
    // The services list, and the records the step deleted (in the deleted set while done).
    std::optional<std::vector<RecordId>> rows_before;
    Runs<RecordId> rows;
    std::vector<RecordId> deleted;
    // The parental-lock list: the references only this side has, and those only the other has.
    std::optional<std::set<std::string>> blacklist_before;
    std::vector<std::string> blacklist_here;
    std::vector<std::string> blacklist_there;
    // Bouquets: the other side's tree (when the step changed it), the other version of each
    // bouquet it removed, added or changed in its sub-bouquets, and of the others it changed the
    // other side's name and marks (a bouquet without entries) and the runs that give that
    // side's entries. While the step is made, `bouquets` keeps each bouquet as it was.
    std::optional<Structure> structure;
    std::unordered_set<uint64_t> in_tree;
    std::map<uint64_t, DocBouquet> bouquets;
    std::map<uint64_t, DocBouquet> headers;
    std::map<uint64_t, Runs<EntryCopy>> entries;
    // While the step is made: the entries bouquets lost, told as runs instead of a copy of the
    // bouquet (a delete of services from big bouquets).
    std::map<uint64_t, Runs<EntryCopy>> removed;

    bool empty() const {
        return added.empty() && records.empty() && keys.empty() && rows.empty() && deleted.empty() &&
               blacklist_here.empty() && blacklist_there.empty() && !structure && bouquets.empty() &&
               headers.empty() && entries.empty();
    }
};

class History {
public:
    explicit History(size_t limit) : limit_(limit) {}

    Step* open() { return open_.get(); }

    Step& journal(Document& document) {
        if (!open_) {
            open_ = std::make_unique<Step>();
            open_->records_base = document.records_.size();
            open_->structure = undo::structure_of(document.groups_);
            for (const auto& group : document.groups_) {
                for (const auto& bouquet : group.bouquets) {
                    open_->in_tree.insert(bouquet.uid);
                }
            }
            if (view_source_) {
                open_->view = view_source_();
            }
        }
        return *open_;
    }

    // Ends the open step: keeps only what differs from the lists as they are now.
    void commit(Document& document) {
        if (!open_) {
            return;
        }
        auto step = std::move(open_);
        shrink(document, *step);
        if (step->empty() && document.records_.size() == step->records_base) {
            return;
        }
        done_.push_back(std::move(step));
        undone_.clear();
        trim();
        told();
    }

    Change apply(Document& document, Step& step);

    // Undo (from the done steps to the undone ones) and redo (the other way): the last step of
    // `from` applied and put on `to`, the listener told; returns the view to show.
    std::any move_step(Document& document, std::deque<std::unique_ptr<Step>>& from,
                       std::deque<std::unique_ptr<Step>>& to) {
        commit(document);  // a step left open
        if (from.empty()) {
            return {};
        }
        auto step = std::move(from.back());
        from.pop_back();
        std::any here = view_source_ ? view_source_() : std::any();
        const Change change = apply(document, *step);
        std::any there = std::exchange(step->view, std::move(here));
        to.push_back(std::move(step));
        document.notify(change);
        told();
        return there;
    }

    void set_limit(size_t limit) {
        limit_ = limit;
        trim();
    }
    size_t limit() const { return limit_; }
    void trim() {
        while (done_.size() > limit_) {
            done_.pop_front();
        }
        while (undone_.size() > limit_) {
            undone_.pop_front();
        }
    }
    void told() const {
        if (listener_) {
            listener_();
        }
    }

    std::deque<std::unique_ptr<Step>> done_;
    std::deque<std::unique_ptr<Step>> undone_;
    int depth_ = 0;
    std::function<std::any()> view_source_;
    std::function<void()> listener_;

private:
    void shrink(Document& document, Step& step);

    size_t limit_;
    std::unique_ptr<Step> open_;
};

void History::shrink(Document& document, Step& step) {
    std::erase_if(step.records,
                  [&](const auto& kept) { return document.records_[kept.first] == kept.second; });
    std::erase_if(step.keys, [&](const auto& kept) { return document.find(kept.first) == kept.second; });
    if (step.rows_before) {
        auto& before = *step.rows_before;
        const auto& rows = document.service_rows_;
        step.rows = undo::runs_between<RecordId>(
            rows.size(), before.size(), [&](size_t i, size_t j) { return rows[i] == before[j]; },
            [&](size_t j) { return before[j]; });
        step.rows_before.reset();
    }
    if (step.blacklist_before) {
        const auto& before = *step.blacklist_before;
        const auto& now = document.blacklist_;
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                            std::back_inserter(step.blacklist_here));
        std::set_difference(before.begin(), before.end(), now.begin(), now.end(),
                            std::back_inserter(step.blacklist_there));
        step.blacklist_before.reset();
    }
    for (auto& [uid, runs] : step.removed) {
        step.entries.emplace(uid, std::move(runs));
    }
    step.removed.clear();
    std::unordered_map<uint64_t, DocBouquet*> now;
    for (auto& group : document.groups_) {
        for (auto& bouquet : group.bouquets) {
            now.emplace(bouquet.uid, &bouquet);
        }
    }
    for (auto kept = step.bouquets.begin(); kept != step.bouquets.end();) {
        const auto found = now.find(kept->first);
        if (found == now.end() || found->second->children != kept->second.children) {
            ++kept;  // removed, or its sub-bouquets changed: kept whole
            continue;
        }
        const DocBouquet& current = *found->second;
        DocBouquet& before = kept->second;
        auto runs = undo::runs_between<EntryCopy>(
            current.records.size(), before.records.size(),
            [&](size_t i, size_t j) {
                return current.records[i] == before.records[j] &&
                       current.bouquet.services[i] == before.bouquet.services[j];
            },
            [&](size_t j) {
                return EntryCopy{std::move(before.bouquet.services[j]), before.records[j]};
            });
        if (!runs.empty()) {
            step.entries.emplace(kept->first, std::move(runs));
        }
        if (!undo::same_header(current.bouquet, before.bouquet)) {
            before.bouquet.services.clear();
            before.records.clear();
            step.headers.emplace(kept->first, std::move(before));
        }
        kept = step.bouquets.erase(kept);
    }
    if (step.structure && *step.structure == undo::structure_of(document.groups_)) {
        step.structure.reset();
    }
    step.in_tree.clear();
}

Change History::apply(Document& document, Step& step) {
    Change change;
    auto& records = document.records_;
    auto& index = document.by_fav_id_;
    // Records first, so that the index's keys view the texts of the records they name.
    if (!step.undone) {
        const auto first = records.begin() + static_cast<std::ptrdiff_t>(step.records_base);
        step.added.assign(std::make_move_iterator(first), std::make_move_iterator(records.end()));
        records.erase(first, records.end());
    } else {
        records.insert(records.end(), std::make_move_iterator(step.added.begin()),
                       std::make_move_iterator(step.added.end()));
        step.added.clear();
    }
    // (A key of the index views its record's text: until it is made to view the record now in
    // the list, it views the version the step keeps, which lives as long as the step.)
    std::unordered_set<RecordId> changed;
    for (auto& [id, other] : step.records) {
        std::swap(records[id], other);
        changed.insert(id);
    }
    for (auto& [key, other] : step.keys) {
        std::optional<RecordId> current;
        if (const auto found = index.find(key); found != index.end()) {
            current = found->second;
            index.erase(found);
        }
        if (other && *other < records.size() && records[*other].fav_id() == key) {
            index.emplace(records[*other].fav_id(), *other);
        }
        other = current;
    }
    for (const RecordId id : changed) {
        const Service& record = records[id];
        if (const auto found = index.find(record.fav_id()); found != index.end() && found->second == id) {
            index.erase(found);
            index.emplace(record.fav_id(), id);
        }
    }
    undo::apply_runs(document.service_rows_, step.rows);
    for (const RecordId id : step.deleted) {
        if (step.undone) {
            document.deleted_.insert(id);
        } else {
            document.deleted_.erase(id);
        }
    }
    for (const auto& reference : step.blacklist_here) {
        document.blacklist_.erase(reference);
    }
    document.blacklist_.insert(step.blacklist_there.begin(), step.blacklist_there.end());
    std::swap(step.blacklist_here, step.blacklist_there);
    if (!step.rows.empty() || !step.deleted.empty() || !changed.empty()) {
        change = document.records_changed(changed);
        change.services = true;
    }

    // Bouquets: every top-level one out of the tree, the other versions in, the tree rebuilt as
    // the other side has it; what that side lacks is kept in the step.
    if (!step.bouquets.empty() || !step.headers.empty() || !step.entries.empty() || step.structure) {
        const Structure here = undo::structure_of(document.groups_);
        std::unordered_map<uint64_t, DocBouquet> all;
        for (auto& group : document.groups_) {
            for (auto& bouquet : group.bouquets) {
                const uint64_t uid = bouquet.uid;
                all.emplace(uid, std::move(bouquet));
            }
        }
        for (auto kept = step.bouquets.begin(); kept != step.bouquets.end();) {
            if (const auto found = all.find(kept->first); found != all.end()) {
                std::swap(found->second, kept->second);
                ++kept;
            } else {
                all.emplace(kept->first, std::move(kept->second));
                kept = step.bouquets.erase(kept);
            }
        }
        for (auto& [uid, other] : step.headers) {
            undo::swap_header(all.at(uid).bouquet, other.bouquet);
        }
        for (auto& [uid, runs] : step.entries) {
            DocBouquet& bouquet = all.at(uid);
            auto entries = undo::zip_entries(bouquet);
            undo::apply_runs(entries, runs);
            undo::unzip_entries(bouquet, entries);
        }
        const Structure& there = step.structure ? *step.structure : here;
        // Groups are only ever reordered: each keeps what else it holds.
        std::map<std::pair<std::string, std::string>, SourceText> sources;
        for (auto& group : document.groups_) {
            sources[{group.name, group.type}] = std::move(group.index_source);
        }
        std::vector<DocGroup> groups;
        groups.reserve(there.size());
        for (const auto& place : there) {
            auto& group =
                groups.emplace_back(DocGroup{place.name, place.type, {}, sources[{place.name, place.type}]});
            group.bouquets.reserve(place.bouquets.size());
            for (const uint64_t uid : place.bouquets) {
                const auto found = all.find(uid);
                group.bouquets.push_back(std::move(found->second));
                all.erase(found);
            }
        }
        for (auto& [uid, bouquet] : all) {
            step.bouquets.emplace(uid, std::move(bouquet));
        }
        document.groups_ = std::move(groups);
        if (step.structure) {
            step.structure = here;
        }
        document.index_bouquets();
        if (step.structure || !step.bouquets.empty() || !step.headers.empty()) {
            change.tree = true;
        }
        for (const auto& [uid, runs] : step.entries) {
            for (const auto& group : document.groups_) {
                for (const auto& bouquet : group.bouquets) {
                    if (bouquet.uid == uid) {
                        change.bouquets.push_back(bouquet.key());
                    }
                }
            }
        }
    }
    step.undone = !step.undone;
    if (change.empty()) {
        change.services = true;
    }
    return change;
}

// ---- The document's side ----

Document::Document() = default;
Document::Document(SettingsType kind, int format_version) : kind_(kind), format_version_(format_version) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

void Document::keep_history(size_t limit) {
    if (limit == 0) {
        history_.reset();
    } else if (!history_) {
        history_ = std::make_unique<History>(limit);
    } else {
        history_->set_limit(limit);
        history_->told();
    }
}

size_t Document::history_limit() const {
    return history_ ? history_->limit() : 0;
}

void Document::clear_history() {
    if (history_) {
        history_->commit(*this);
        history_->done_.clear();
        history_->undone_.clear();
        history_->told();
    }
}

bool Document::can_undo() const {
    return history_ && !history_->done_.empty();
}

bool Document::can_redo() const {
    return history_ && !history_->undone_.empty();
}

void Document::set_view_source(std::function<std::any()> source) {
    if (history_) {
        history_->view_source_ = std::move(source);
    }
}

void Document::set_history_listener(std::function<void()> listener) {
    if (history_) {
        history_->listener_ = std::move(listener);
    }
}

std::any Document::undo() {
    return history_ && history_->depth_ == 0 ? history_->move_step(*this, history_->done_, history_->undone_)
                                             : std::any();
}

std::any Document::redo() {
    return history_ && history_->depth_ == 0 ? history_->move_step(*this, history_->undone_, history_->done_)
                                             : std::any();
}

Document::StepGuard::StepGuard(Document& document) : document_(document) {
    if (document_.history_) {
        ++document_.history_->depth_;
    }
}

Document::StepGuard::~StepGuard() {
    if (document_.history_ && document_.history_->depth_ > 0) {
        --document_.history_->depth_;
        document_.end_step();
    }
}

void Document::end_step() {
    if (history_ && history_->depth_ == 0) {
        history_->commit(*this);
    }
}

void Document::keep_record(RecordId id) {
    if (!history_) {
        return;
    }
    Step& step = history_->journal(*this);
    if (id < step.records_base && !step.records.contains(id)) {
        step.records.emplace(id, records_[id]);
    }
}

void Document::keep_key(std::string_view key) {
    if (!history_) {
        return;
    }
    Step& step = history_->journal(*this);
    step.keys.try_emplace(std::string(key), find(key));
}

void Document::keep_records_size() {
    if (history_) {
        history_->journal(*this);
    }
}

void Document::keep_tree() {
    if (history_) {
        history_->journal(*this);
    }
}

void Document::keep_rows() {
    if (!history_) {
        return;
    }
    Step& step = history_->journal(*this);
    if (!step.rows_before) {
        step.rows_before = service_rows_;
    }
}

void Document::keep_blacklist() {
    if (!history_) {
        return;
    }
    Step& step = history_->journal(*this);
    if (!step.blacklist_before) {
        step.blacklist_before = blacklist_;
    }
}

void Document::keep_bouquet(const DocBouquet& top) {
    if (!history_) {
        return;
    }
    Step& step = history_->journal(*this);
    // A bouquet the step made has no earlier version.
    if (!step.in_tree.contains(top.uid) || step.bouquets.contains(top.uid)) {
        return;
    }
    if (const auto told = step.removed.find(top.uid); told != step.removed.end()) {
        // Its removed entries were told: they make the earlier version again.
        DocBouquet before = top;
        auto entries = undo::zip_entries(before);
        undo::apply_runs(entries, told->second);
        undo::unzip_entries(before, entries);
        step.bouquets.emplace(top.uid, std::move(before));
        step.removed.erase(told);
        return;
    }
    step.bouquets.emplace(top.uid, top);
}

bool Document::may_keep_removed_entries(const DocBouquet& top) {
    if (!history_) {
        return false;
    }
    const Step& step = history_->journal(*this);
    return step.in_tree.contains(top.uid) && !step.bouquets.contains(top.uid) &&
           !step.removed.contains(top.uid);
}

void Document::kept_removed_entries(const DocBouquet& top,
                                    std::vector<std::pair<size_t, EntryCopy>> removed) {
    if (!history_ || removed.empty()) {
        return;
    }
    Runs<EntryCopy> runs;
    runs.items.reserve(removed.size());
    for (auto& [at, entry] : removed) {
        runs.put_at(at, std::move(entry));
    }
    history_->journal(*this).removed.emplace(top.uid, std::move(runs));
}

void Document::kept_deleted(RecordId id) {
    if (history_) {
        history_->journal(*this).deleted.push_back(id);
    }
}

}  // namespace brenvik::document
