/*
 * Drives the fav tree view for the bouquet shown in FavList: the constructor wires row activation,
 * keys, header clicks, tooltips and drag and drop to the controller's methods. Each command reads
 * the shown key through bouquet_key() at call time, checks it and the selection, then changes the
 * document only inside edit(), and afterwards reselects the affected positions with
 * select_entries. Entries copied or cut collect in copies_ until paste consumes them. Sorting
 * keeps its own column and direction, because the view drops its sort marks whenever its rows are
 * replaced.
 */
#include "ui/main/fav_controller.h"

#include <algorithm>
#include <numeric>

#include "base/text.h"
#include "settings/settings.h"
#include "ui/builder.h"
#include "ui/columns.h"
#include "ui/enums.h"
#include "ui/key_moves.h"
#include "ui/resources.h"

namespace brenvik::ui {

FavController::FavController(ListShared& shared, const Glib::RefPtr<Gtk::Builder>& builder,
                             ServicesController& services, AltList& alternatives)
    : ListController(shared, ListRole::FAV, get_widget<Gtk::TreeView>(builder, "fav_tree_view"),
                     get_widget<Gtk::Menu>(builder, "fav_popup_menu")),
      services_(services),
      alternatives_(alternatives),
      list_(shared.context, view()),
      search_(SearchProvider::create(builder, view(), "fav",
                                     {Column::FAV_SERVICE, Column::FAV_TYPE, Column::FAV_POS})),
      name_label_(get_widget<Gtk::Label>(builder, "bq_name_label")),
      count_label_(get_widget<Gtk::Label>(builder, "fav_count_label")) {
    view().signal_row_activated().connect(
        [this](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) { activate_entry(path); });
    // Connected with false so this handler runs before the view's default one; returning true
    // keeps a key from the view's own navigation and search.
    view().signal_key_press_event().connect(sigc::mem_fun(*this, &FavController::on_key_press), false);
    // Each sortable header maps to the field the shown bouquet is sorted by when that header is
    // clicked.
    const std::pair<const char*, document::SortBy> sort_columns[] = {
        {"fav_num_column", document::SortBy::NUMBER},
        {"fav_service_column", document::SortBy::NAME},
        {"fav_type_column", document::SortBy::TYPE},
        {"fav_pos_column", document::SortBy::POSITION},
    };
    for (const auto& [id, by] : sort_columns) {
        const auto column = get_object<Gtk::TreeViewColumn>(builder, id);
        column->signal_clicked().connect(
            [this, column = column.get(), by = by] { sort_bouquet(*column, by); });
    }
    view().signal_query_tooltip().connect(
        [this](int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            // No tooltip without a document or with bouquet hints turned off; otherwise the row's
            // item is resolved to its service through service_of.
            return document() && context_.settings.show_bq_hints() &&
                   show_service_tooltip(view(), model(), context_.settings, x, y, keyboard, tooltip, true,
                                        [this](RowsModel::Item item) { return service_of(item); });
        });
    // Dragged rows carry the text from selection_text, keyed by the service and type columns.
    shared_.drag.add_source(view(), Column::FAV_SERVICE, Column::FAV_TYPE,
                            Gdk::ACTION_DEFAULT | Gdk::ACTION_MOVE | Gdk::ACTION_COPY,
                            [this] { return selection_text(); });
    shared_.drag.add_target(view(), document::DropTarget::FAV, true, true);
}

// Returns null when there is no document, no shown bouquet, an item past the bouquet's records, or
// an entry without a record (NO_RECORD).
const Service* FavController::service_of(RowsModel::Item item) const {
    const auto* document = this->document();
    const auto* bouquet = document ? document->bouquet(bouquet_key()) : nullptr;
    if (!bouquet || item >= bouquet->records.size() || bouquet->records[item] == document::NO_RECORD) {
        return nullptr;
    }
    return &document->record(bouquet->records[item]);
}

void FavController::activate_entry(const Gtk::TreeModel::Path& path) {
    // A path that maps to no item hides the alternatives panel instead of showing a stale one.
    const auto entry = model().item_at(path);
    if (!entry) {
        alternatives_.hide();
        return;
    }
    show_alternatives(*entry);
}

void FavController::show_alternatives(size_t position) {
    const auto* document = this->document();
    const auto* bouquet = document ? document->bouquet(bouquet_key()) : nullptr;
    // records and bouquet.services are indexed by the same entry position, so the bound checked on
    // records also guards the services lookup.
    if (!bouquet || position >= bouquet->records.size() ||
        bouquet->bouquet.services[position].type != BqServiceType::ALT) {
        alternatives_.hide();
        return;
    }
    alternatives_.show_entry(bouquet_key(), bouquet->records[position]);
}

void FavController::show_bouquet(const std::optional<std::string>& key, const std::string& name) {
    // The alternatives and the sort marks belong to the previous bouquet, so they are reset even
    // when no key is given and the rows stay.
    alternatives_.hide();
    sort_column_ = nullptr;
    for (auto* column : view().get_columns()) {
        column->set_sort_indicator(false);
    }
    name_label_.set_text(name);
    if (key) {
        list_.show_bouquet(*key);
    }
    update_count();
}

void FavController::clear() {
    copies_.clear();
    sort_column_ = nullptr;
    list_.clear();
    name_label_.set_text("");
}

void FavController::changed(const document::Change& change) {
    // Nothing happens when no bouquet is shown or the change neither touches the tree nor lists
    // the shown key; a shown bouquet that no longer exists empties the list and its title.
    const std::string shown = bouquet_key();
    const bool shown_changed = change.tree || std::find(change.bouquets.begin(), change.bouquets.end(),
                                                        shown) != change.bouquets.end();
    if (shown.empty() || !shown_changed) {
        return;
    }
    if (document()->bouquet(shown)) {
        list_.refresh();
    } else {
        list_.clear();
        name_label_.set_text("");
    }
}

void FavController::update_count() {
    count_label_.set_text(std::to_string(model().size()));
}

void FavController::add_copies(const std::vector<document::EntryCopy>& copies) {
    // Appends rather than replaces, so two copies in a row are pasted together.
    copies_.insert(copies_.end(), copies.begin(), copies.end());
}

std::string FavController::checked_bouquet() const {
    const auto* document = this->document();
    // Also shows the error when the key is set but the document no longer has that bouquet, and
    // returns an empty key that callers treat as "stop".
    if (bouquet_key().empty() || !document || !document->bouquet(bouquet_key())) {
        context_.show_error("Error. No bouquet is selected!");
        return {};
    }
    return bouquet_key();
}

void FavController::select_entries(const std::vector<size_t>& positions) {
    auto selection = view().get_selection();
    // The old selection is dropped first; positions that have no row are skipped, and only the
    // first row found takes the cursor.
    selection->unselect_all();
    bool first = true;
    for (const size_t position : positions) {
        if (const auto row = model().row_of(static_cast<RowsModel::Item>(position))) {
            // Rows are top-level, so the row number as a string is its tree path.
            const Gtk::TreeModel::Path path(std::to_string(*row));
            if (first) {
                // The cursor goes with the rows, and the view scrolls to them.
                view().set_cursor(path);
                first = false;
            }
            selection->select(path);
        }
    }
}

std::vector<size_t> FavController::selected_entries() {
    const auto items = selected_items();
    std::vector<size_t> positions(items.begin(), items.end());
    // Sorted ascending, so front() is the topmost selected entry whatever order the rows were
    // selected in.
    std::sort(positions.begin(), positions.end());
    return positions;
}

std::optional<size_t> FavController::single_selected_entry(bool report_none) {
    const auto positions = selected_entries();
    // More than one selection is always reported; an empty selection is reported only when
    // report_none is set.
    if (positions.size() > 1) {
        shared_.questions.error_dialog("Please, select only one item!");
        return std::nullopt;
    }
    if (positions.empty()) {
        if (report_none) {
            shared_.questions.error_dialog("No selected item!");
        }
        return std::nullopt;
    }
    return positions.front();
}

std::optional<FavController::ChosenEntry> FavController::single_entry_of_shown_bouquet() {
    // The shown bouquet is checked first, so with none shown only that error appears and the
    // selection is not examined.
    const std::string key = checked_bouquet();
    if (key.empty()) {
        return std::nullopt;
    }
    const auto position = single_selected_entry(true);
    const auto* bouquet = document()->bouquet(key);
    if (!position || !bouquet || *position >= bouquet->records.size()) {
        return std::nullopt;
    }
    return ChosenEntry{key, *position, bouquet};
}

void FavController::mark_duplicates() {
    if (const auto* document = this->document(); document && !bouquet_key().empty()) {
        list_.mark_names(document->duplicate_names(bouquet_key()));
    }
}

std::vector<std::string> FavController::selected_picon_ids() {
    std::vector<std::string> ids;
    // Entries without a service, such as markers or entries whose service is missing, add no picon
    // id.
    for (const auto item : selected_items()) {
        if (const Service* service = service_of(item)) {
            ids.emplace_back(service->picon_id());
        }
    }
    return ids;
}

// ---- Keys ----

bool FavController::on_key_press(GdkEventKey* event) {
    // The hardware keycode is mapped rather than the keyval; codes that map to no known key go on
    // to the view untouched.
    const auto key = key_from_code(event->hardware_keycode);
    if (!key) {
        return false;
    }
    if (unselects(*key)) {
        return true;
    }
    // F is consumed here so that it does not start the view's own type-ahead search.
    if (*key == KeyboardKey::F) {
        return true;
    }
    // Only a move key held with a modifier moves rows; false is still returned so the view handles
    // the key first, and the selection is captured before the view changes it.
    if (const auto move = move_of(*key); move && (event->state & MOD_MASK)) {
        // The rows selected now, moved once the view has moved its cursor for the page and end
        // keys.
        run_idle(lifeline_.bind([this, move, items = selected_items()] { move_selected(*move, items); }));
    }
    return false;
}

void FavController::start_search() {
    search_->activate();
}

void FavController::move_selected(document::Move move, const std::vector<RowsModel::Item>& items) {
    const std::string key = bouquet_key();
    if (key.empty() || items.empty()) {
        return;
    }
    // The cursor's item is passed to move_entries, 0 when the cursor is on no item.
    Gtk::TreeModel::Path cursor;
    Gtk::TreeViewColumn* column = nullptr;
    view().get_cursor(cursor, column);
    const auto cursor_item = model().item_at(cursor);
    const std::vector<size_t> positions(items.begin(), items.end());
    std::vector<size_t> moved;
    edit([&](document::Document& document) {
        moved = document.move_entries(key, positions, move, cursor_item.value_or(0));
    });
    // The selection follows the entries to the positions move_entries reports.
    if (!moved.empty()) {
        select_entries(moved);
    }
}

// ---- Commands ----

void FavController::delete_selected() {
    const auto positions = selected_entries();
    const std::string key = bouquet_key();
    if (positions.empty() || key.empty()) {
        return;
    }
    edit([&](document::Document& document) { document.remove_entries(key, positions); });
    // The entry after the removed ones takes the cursor, as in any list.
    if (model().size() > 0) {
        // For example, removing positions 4 and 5 of 6 entries leaves 4, so min(4, 3) selects
        // position 3, the new last entry.
        select_entries({std::min(positions.front(), model().size() - 1)});
    }
    shared_.update_sensitivity(role());
}

void FavController::copy_selected(bool cut) {
    const std::string key = bouquet_key();
    const auto positions = selected_entries();
    if (key.empty() || positions.empty()) {
        return;
    }
    edit([&](document::Document& document) {
        // A cut removes the entries and keeps what was removed; a copy keeps copies and leaves the
        // bouquet as it was, both within one edit.
        add_copies(cut ? document.remove_entries(key, positions) : document.copy_entries(key, positions));
    });
    shared_.update_sensitivity(role());
}

void FavController::paste() {
    const std::string key = checked_bouquet();
    if (key.empty() || copies_.empty()) {
        return;
    }
    const auto positions = selected_entries();
    std::optional<size_t> first;
    if (!positions.empty()) {
        first = positions.front();
    }
    const bool was_empty = model().size() == 0;
    const size_t count = copies_.size();
    // pasted is set only after paste_entries returns inside the callback, so copies_ is emptied
    // and the new rows selected only for a paste that completed.
    bool pasted = false;
    edit([&](document::Document& document) {
        document.paste_entries(key, first, copies_);
        copies_.clear();
        pasted = true;
    });
    if (pasted) {
        // The pasted entries follow the first selected one: with position 2 selected and 3 copies,
        // positions 3, 4 and 5 are selected; into an empty bouquet they start at 0.
        const size_t at = was_empty ? 0 : first.value_or(0) + 1;
        std::vector<size_t> placed(count);
        std::iota(placed.begin(), placed.end(), at);
        select_entries(placed);
    }
    shared_.update_sensitivity(role());
}

void FavController::insert_marker() {
    const std::string key = checked_bouquet();
    if (key.empty()) {
        return;
    }
    const auto positions = selected_entries();
    // The position is taken before the dialog opens, and the callback uses this captured key and
    // position rather than the selection at answer time.
    const std::optional<size_t> before = positions.empty() ? std::nullopt : std::optional(positions.front());
    shared_.questions.ask_text({}, [this, key, before](const std::string& text) {
        // Text made only of whitespace is refused with a message and inserts nothing.
        if (trim(text).empty()) {
            shared_.questions.error_dialog("The text of marker is empty, please try again!");
            return;
        }
        edit([&](document::Document& document) { document.insert_marker(key, before, text); });
        // The new marker takes the place of the first selected entry, so selecting that position
        // selects the marker.
        select_entries({before.value_or(0)});
    });
}

void FavController::insert_space() {
    const std::string key = checked_bouquet();
    if (key.empty()) {
        return;
    }
    const auto positions = selected_entries();
    const std::optional<size_t> before = positions.empty() ? std::nullopt : std::optional(positions.front());
    edit([&](document::Document& document) { document.insert_space(key, before); });
    // As with a marker, the space lands at the first selected position, or 0 with none selected.
    select_entries({before.value_or(0)});
}

void FavController::rename_selected() {
    const auto* document = this->document();
    if (!document) {
        return;
    }
    const std::string key = bouquet_key();
    const auto positions = selected_entries();
    if (positions.size() > 1) {
        context_.show_error("Please, select only one item!");
        return;
    }
    if (key.empty() || positions.empty()) {
        return;
    }
    const auto* bouquet = document->bouquet(key);
    const size_t position = positions.front();
    if (!bouquet || position >= bouquet->records.size()) {
        return;
    }
    const auto& entry = bouquet->bouquet.services[position];
    const auto id = bouquet->records[position];
    std::string name;
    // The proposed name is the service's name, or for an entry without a record the text the list
    // shows for it.
    if (id != document::NO_RECORD) {
        name = document->record(id).service();
    } else {
        name = document::missing_entry_text(entry);
    }
    shared_.questions.ask_text(name, [this, key, position, name](const std::string& text) {
        // An answer equal to the proposal makes no edit, so an unchanged dialog leaves the
        // document unmodified.
        if (text == name) {
            return;
        }
        edit([&](document::Document& document) { document.rename_entry(key, position, text); });
        select_entries({position});
    });
}

void FavController::rename_for_bouquet() {
    const auto chosen = single_entry_of_shown_bouquet();
    if (!chosen) {
        return;
    }
    const auto& entry = chosen->bouquet->bouquet.services[chosen->position];
    const auto id = chosen->bouquet->records[chosen->position];
    // An entry's own name is allowed only for a plain service entry that has a record in the
    // services list.
    if (entry.type != BqServiceType::DEFAULT || id == document::NO_RECORD) {
        context_.show_error("Not allowed in this context!");
        return;
    }
    const std::string shown(document()->shown_name(*chosen->bouquet, chosen->position));
    shared_.questions.ask_text(
        shown, [this, key = chosen->key, position = chosen->position](const std::string& name) {
            edit([&](document::Document& document) { document.set_custom_name(key, position, name); });
            select_entries({position});
        });
}

void FavController::set_default_name() {
    const auto chosen = single_entry_of_shown_bouquet();
    if (!chosen) {
        return;
    }
    // With no custom name there is nothing to reset; passing nullopt to set_custom_name removes
    // it.
    if (!document()->custom_name(*chosen->bouquet, chosen->position)) {
        context_.show_error("No changes required!");
        return;
    }
    edit([&](document::Document& document) {
        document.set_custom_name(chosen->key, chosen->position, std::nullopt);
    });
    select_entries({chosen->position});
}

void FavController::edit_selected() {
    // Editing is ignored while storage is still loading.
    if (!document() || shared_.storage.loading()) {
        return;
    }
    const auto chosen = single_entry_of_shown_bouquet();
    if (!chosen) {
        return;
    }
    const auto& entry = chosen->bouquet->bouquet.services[chosen->position];
    // Alternatives and sub-bouquet entries are refused, markers and spaces go to a rename, and
    // only plain service entries continue to the service editor.
    switch (entry.type) {
        case BqServiceType::ALT:
        case BqServiceType::BOUQUET:
            shared_.questions.error_dialog("Operation not allowed in this context!");
            return;
        case BqServiceType::MARKER:
        case BqServiceType::SPACE:
            rename_selected();
            return;
        case BqServiceType::IPTV:
            // The stream dialog comes with the IPTV commands.
            shared_.questions.error_dialog("Not implemented yet!");
            return;
        case BqServiceType::DEFAULT:
            break;
    }
    const document::RecordId id = chosen->bouquet->records[chosen->position];
    // A plain entry whose service is absent from the services list has no record to edit.
    if (id == document::NO_RECORD) {
        shared_.questions.error_dialog("The main list does not contain this service!");
        return;
    }
    services_.edit_service(id);
}

void FavController::locate_in_services() {
    const std::string key = bouquet_key();
    // Nothing is reported here: with none or several selected the command does nothing.
    const auto position = single_selected_entry(false);
    const auto* bouquet = document() && !key.empty() ? document()->bouquet(key) : nullptr;
    if (!position || !bouquet || *position >= bouquet->records.size()) {
        return;
    }
    // A marker, a stream or a service the services file lacks is in no row.
    if (const document::RecordId id = bouquet->records[*position]; id != document::NO_RECORD) {
        services_.select_service(id);
    }
}

void FavController::add_alternatives() {
    const std::string key = bouquet_key();
    const auto positions = selected_entries();
    if (key.empty() || positions.empty()) {
        return;
    }
    // Several selected entries are refused, since one alternatives entry is made from one service
    // entry.
    if (positions.size() > 1) {
        context_.show_error("Please, select only one item!");
        return;
    }
    const size_t position = positions.front();
    // made is set only after add_alternatives returns inside the callback, so the panel opens only
    // when the edit completed.
    bool made = false;
    edit([&](document::Document& document) {
        document.add_alternatives(key, position);
        made = true;
    });
    if (made) {
        select_entries({position});
        show_alternatives(position);
    }
}

void FavController::sort_bouquet(Gtk::TreeViewColumn& column, document::SortBy by) {
    const std::string key = bouquet_key();
    if (key.empty() || model().size() == 0) {
        return;
    }
    // The selected positions are captured when the header is clicked and passed to sort_entries
    // once the user confirms.
    const auto items = selected_items();
    shared_.questions.confirm(
        get_message("Are you sure you want to change the order\n\t of services in this bouquet?"),
        [this, key, by, &column, positions = std::vector<size_t>(items.begin(), items.end())] {
            if (bouquet_key() != key) {
                return;  // another bouquet is shown: its columns mark another order
            }
            // A first click sorts up and marks only this column; the next one reverses. The
            // order is kept here: the view forgets its marks when its rows are given again.
            sort_descending_ = sort_column_ == &column && !sort_descending_;
            sort_column_ = &column;
            edit([&](document::Document& document) {
                document.sort_entries(key, positions, by, sort_descending_);
            });
            for (auto* other : view().get_columns()) {
                other->set_sort_indicator(other == &column);
            }
            column.set_sort_order(sort_descending_ ? Gtk::SORT_DESCENDING : Gtk::SORT_ASCENDING);
        });
}

}  // namespace brenvik::ui
