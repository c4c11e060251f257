/*
 * Shows, in a revealer panel, the alternatives of one alternatives entry of a bouquet, and passes
 * the panel's remove, add and move commands on to the document. The entry is held as a bouquet key
 * and a record id. entry_position finds the entry's current index in that bouquet each time it is
 * needed. fill and the three commands all start from that index, so an entry that was deleted or
 * changed type hides the panel instead of being edited at an old place. show_entry sets the entry
 * and fills, changed refills after a matching change, and hide clears the state and the store.
 */
#include "ui/main/alt_list.h"

#include <algorithm>

#include "ui/builder.h"
#include "ui/columns.h"

namespace brenvik::ui {

// Built once on first call and shared, so every fill writes through the same column objects.
const AltColumns& AltList::columns() {
    static const AltColumns columns;
    return columns;
}

AltList::AltList(ListShared& shared, const Glib::RefPtr<Gtk::Builder>& builder)
    : ListController(shared, ListRole::ALTERNATIVES, get_widget<Gtk::TreeView>(builder, "alt_tree_view"),
                     get_widget<Gtk::Menu>(builder, "alt_popup_menu")),
      revealer_(get_widget<Gtk::Revealer>(builder, "alt_revealer")),
      store_(get_object<Gtk::ListStore>(builder, "alt_list_store")) {
    // Selected rows are dragged as a move only, carrying the text that selection_text builds from
    // them.
    shared_.drag.add_source(view(), Column::ALT_SERVICE, Column::ALT_TYPE, Gdk::ACTION_MOVE,
                            [this] { return selection_text(); });
    // Asked for by the view itself: the store's own drop handling would insert rows of its own.
    shared_.drag.add_target(view(), document::DropTarget::ALTERNATIVES, false, true);
}

void AltList::show_entry(const std::string& key, document::RecordId entry) {
    key_ = key;
    entry_ = entry;
    fill();
}

// Clearing key_ makes shown() false, so changed ignores every later change until show_entry is
// called again.
void AltList::hide() {
    key_.clear();
    entry_ = document::NO_RECORD;
    store_->clear();
    revealer_.set_reveal_child(false);
    revealer_.set_visible(false);
}

// Refills only while shown, and only when the change touches the tree or lists key_ among its
// bouquets. fill itself hides the panel if the entry no longer resolves.
void AltList::changed(const document::Change& change) {
    if (shown() && (change.tree || std::find(change.bouquets.begin(), change.bouquets.end(), key_) !=
                                       change.bouquets.end())) {
        fill();
    }
}

// records and bouquet.services are read at the same index, so they are treated as parallel lists.
// For example, records {7, 12, 3} with entry_ 12 give position 1, which is returned only when
// services[1] is of type ALT. A null document, a hidden panel, an unknown bouquet or a missing
// record all give nullopt.
std::optional<size_t> AltList::entry_position() const {
    const auto* document = this->document();
    const auto* bouquet = document && shown() ? document->bouquet(key_) : nullptr;
    if (!bouquet) {
        return std::nullopt;
    }
    const auto& records = bouquet->records;
    const auto found = std::find(records.begin(), records.end(), entry_);
    if (found == records.end()) {
        return std::nullopt;
    }
    const auto position = static_cast<size_t>(found - records.begin());
    if (bouquet->bouquet.services[position].type != BqServiceType::ALT) {
        return std::nullopt;
    }
    return position;
}

// Rebuilds the store from scratch on every call, numbering rows from 1 through the pre-increment
// of num.
void AltList::fill() {
    const auto position = entry_position();
    if (!position) {
        hide();
        return;
    }
    store_->clear();
    const auto& document = *this->document();
    const Service& entry = document.record(entry_);
    const auto& c = columns();
    int num = 0;
    for (const auto& alternative : entry.alternatives) {
        auto row = *store_->append();
        row[c.num] = ++num;
        row[c.fav_id] = std::string(alternative.fav_id());
        // Every row holds the entry's own fav id here and the entry's index in fav_path.
        row[c.alt_id] = std::string(entry.fav_id());
        // For reading only: the entry is found by its record.
        row[c.fav_path] = std::to_string(*position);
        // An alternative whose fav id the document cannot find gets only its raw id in the service
        // column, leaving the picon, type and pos cells empty.
        if (const auto id = document.find(alternative.fav_id())) {
            const Service& service = document.record(*id);
            row[c.picon] = context_.picons.get(service.picon_id(), context_.look.picon_size);
            row[c.service] = std::string(service.service());
            row[c.type] = std::string(service.service_type());
            row[c.pos] = service.pos();
        } else {
            row[c.service] = std::string(alternative.fav_id());
        }
    }
    revealer_.set_visible(true);
    revealer_.set_reveal_child(true);
}

// Only top-level paths count, since the store is flat. Sorting ascending hands the document rows
// in list order, whatever order the user selected them in.
std::vector<size_t> AltList::selected_rows() const {
    std::vector<size_t> rows;
    for (const auto& path : view().get_selection()->get_selected_rows()) {
        if (path.size() == 1 && path[0] >= 0) {
            rows.push_back(static_cast<size_t>(path[0]));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A path string such as "3" names top-level row 3. This is used to reselect the rows after a move.
void AltList::select_rows(const std::vector<size_t>& rows) {
    auto selection = view().get_selection();
    selection->unselect_all();
    for (const size_t row : rows) {
        selection->select(Gtk::TreeModel::Path(std::to_string(row)));
    }
}

// Does nothing when no row is selected or the entry is gone.
void AltList::remove_selected() {
    const auto rows = selected_rows();
    const auto position = entry_position();
    if (rows.empty() || !position) {
        return;
    }
    edit([&](document::Document& document) { document.remove_alternatives(key_, *position, rows); });
}

// Returns false when the entry is gone. It returns true only when the document reports at least
// one alternative appended; added stays 0 if the edit callback never runs.
bool AltList::add_records(const std::vector<document::RecordId>& ids) {
    const auto position = entry_position();
    if (!position) {
        return false;
    }
    size_t added = 0;
    edit([&](document::Document& document) { added = document.append_alternatives(key_, *position, ids); });
    return added > 0;
}

// The document returns the new indexes of the moved rows, which are then reselected. An empty
// result means nothing moved.
bool AltList::move_rows(const std::vector<size_t>& rows, std::optional<size_t> before) {
    const auto position = entry_position();
    if (!position || rows.empty()) {
        return false;
    }
    std::vector<size_t> placed;
    edit([&](document::Document& document) {
        placed = document.move_alternatives(key_, *position, rows, before);
    });
    select_rows(placed);
    return !placed.empty();
}

}  // namespace brenvik::ui
