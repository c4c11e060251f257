// Editing the lists: the edits the commands run, and the keys that are not commands (told apart by
// their hardware codes, so that they work whatever the keyboard layout).
#include <algorithm>
#include <numeric>

#include "base/errors.h"
#include "ui/dialogs.h"
#include "ui/enums.h"
#include "ui/key_moves.h"
#include "ui/main/main_lists.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// Left and Right end the selection of a list.
bool unselects(KeyboardKey key) {
    return key == KeyboardKey::LEFT || key == KeyboardKey::RIGHT;
}

}  // namespace

void MainLists::edit(const std::function<void(document::Document&)>& change) {
    if (!document_) {
        return;
    }
    guard([&] { change(*document_); }, context_.show_error);
}

void MainLists::on_document_changed(const document::Change& change) {
    const std::string shown = fav_.bouquet_key();
    if (change.tree) {
        fill_bouquets();
    }
    if (change.services) {
        services_.refresh();
    }
    const bool shown_changed = change.tree || std::find(change.bouquets.begin(), change.bouquets.end(),
                                                        shown) != change.bouquets.end();
    if (!shown.empty() && shown_changed) {
        if (document_->bouquet(shown)) {
            fav_.refresh();
        } else {
            fav_.clear();
            bq_name_label_.set_text("");
        }
    }
    if (change.services || change.tree) {
        update_counts();  // walks every service: not for an edit of one bouquet's entries
    } else {
        update_fav_count();
    }
    update_commands();
}

std::vector<RowsModel::Item> MainLists::selected_items(Gtk::TreeView& view, RowsModel& model) const {
    std::vector<RowsModel::Item> items;
    for (const auto& path : view.get_selection()->get_selected_rows()) {
        if (const auto item = model.item_at(path)) {
            items.push_back(*item);
        }
    }
    return items;
}

void MainLists::select_entries(const std::vector<size_t>& positions) {
    auto selection = fav_.view().get_selection();
    selection->unselect_all();
    bool first = true;
    for (const size_t position : positions) {
        if (const auto row = fav_.model().row_of(static_cast<RowsModel::Item>(position))) {
            const Gtk::TreeModel::Path path(std::to_string(*row));
            if (first) {
                // The cursor goes with the rows, and the view scrolls to them.
                fav_.view().set_cursor(path);
                first = false;
            }
            selection->select(path);
        }
    }
}

void MainLists::delete_selected_services() {
    if (loading_) {
        show_error_dialog("Data loading in progress!");
        return;
    }
    const auto items = selected_items(services_.view(), services_.model());
    if (!items.empty()) {
        edit([&](document::Document& document) { document.delete_services(items); });
    }
}

void MainLists::delete_selected_entries() {
    const auto positions = selected_entries();
    const std::string key = fav_.bouquet_key();
    if (positions.empty() || key.empty()) {
        return;
    }
    edit([&](document::Document& document) { document.remove_entries(key, positions); });
    // The entry after the removed ones takes the cursor, as in any list.
    if (fav_.model().size() > 0) {
        select_entries({std::min(positions.front(), fav_.model().size() - 1)});
    }
    update_sensitivity(ListRole::FAV);
}

// Services go into the shown bouquet as the selection text of the services list names them:
// at the top, or after the last entry.
void MainLists::copy_selected_services(bool to_end) {
    if (checked_bouquet().empty()) {
        return;
    }
    const std::string text = get_selection(ListRole::SERVICES);
    if (text.empty()) {
        return;
    }
    const size_t size = fav_.model().size();
    receive_selection(to_end && size > 0 ? std::optional(size - 1) : std::nullopt, text);
}

void MainLists::move_selected_entries(document::Move move, const std::vector<RowsModel::Item>& items) {
    const std::string key = fav_.bouquet_key();
    if (key.empty() || items.empty()) {
        return;
    }
    Gtk::TreeModel::Path cursor;
    Gtk::TreeViewColumn* column = nullptr;
    fav_.view().get_cursor(cursor, column);
    const auto cursor_item = fav_.model().item_at(cursor);
    const std::vector<size_t> positions(items.begin(), items.end());
    std::vector<size_t> moved;
    edit([&](document::Document& document) {
        moved = document.move_entries(key, positions, move, cursor_item.value_or(0));
    });
    if (!moved.empty()) {
        select_entries(moved);
    }
}

void MainLists::copy_selected_entries(bool cut) {
    const std::string key = fav_.bouquet_key();
    const auto positions = selected_entries();
    if (key.empty() || positions.empty()) {
        return;
    }
    edit([&](document::Document& document) {
        auto copies = cut ? document.remove_entries(key, positions) : document.copy_entries(key, positions);
        rows_buffer_.insert(rows_buffer_.end(), copies.begin(), copies.end());
    });
    update_sensitivity(ListRole::FAV);
}

void MainLists::paste_entries() {
    const std::string key = checked_bouquet();
    if (key.empty() || rows_buffer_.empty()) {
        return;
    }
    const auto positions = selected_entries();
    std::optional<size_t> first;
    if (!positions.empty()) {
        first = positions.front();
    }
    const bool was_empty = fav_.model().size() == 0;
    const size_t count = rows_buffer_.size();
    bool pasted = false;
    edit([&](document::Document& document) {
        document.paste_entries(key, first, rows_buffer_);
        rows_buffer_.clear();
        pasted = true;
    });
    if (pasted) {
        const size_t at = was_empty ? 0 : first.value_or(0) + 1;
        std::vector<size_t> placed(count);
        std::iota(placed.begin(), placed.end(), at);
        select_entries(placed);
    }
    update_sensitivity(ListRole::FAV);
}

// The group and place of a new bouquet: first in a group row's bouquets, or right after the
// selected bouquet row.
void MainLists::new_bouquet() {
    std::vector<Gtk::TreeModel::Path> selected = bouquets_view_.get_selection()->get_selected_rows();
    if (!document_ || selected.empty()) {
        return;
    }
    const auto& path = selected.front();
    const size_t group = static_cast<size_t>(path[0]);
    const size_t position = path.size() >= 2 ? static_cast<size_t>(path[1]) + 1 : 0;
    if (group >= document_->groups().size()) {
        return;
    }
    const std::string type = document_->groups()[group].type;
    ask_bouquet_name(group, position, document_->propose_bouquet_name(type));
}

void MainLists::ask_bouquet_name(size_t group, size_t position, const std::string& proposal) {
    ask_text(proposal, [this, group, position, proposal](const std::string& name) {
        if (document_->bouquet(document::bouquet_key(name, document_->groups()[group].type))) {
            // Asked again until the name is free or the user gives up.
            context_.show_error("A bouquet with that name exists!");
            ask_bouquet_name(group, position, proposal);
            return;
        }
        edit([&](document::Document& document) { document.add_bouquet(group, position, name); });
    });
}

void MainLists::rename_bouquet() {
    std::vector<Gtk::TreeModel::Path> selected = bouquets_view_.get_selection()->get_selected_rows();
    if (!document_ || fav_.bouquet_key().empty() || selected.empty() || selected.front().size() < 2) {
        context_.show_error("This item is not allowed to edit!");
        return;
    }
    const auto row = *bouquets_->get_iter(selected.front());
    const auto& columns = bouquets_columns();
    const std::string key =
        document::bouquet_key(Glib::ustring(row[columns.name]).raw(), Glib::ustring(row[columns.type]).raw());
    const auto* bouquet = document_->bouquet(key);
    if (!bouquet) {
        return;
    }
    // Names, not the bouquet: the document may be another one when the answer comes.
    ask_text(bouquet->bouquet.name, [this, key, old_name = bouquet->bouquet.name,
                                     type = bouquet->bouquet.type](const std::string& name) {
        if (name == old_name) {
            return;
        }
        edit([&](document::Document& document) { document.rename_bouquet(key, name); });
        if (document_->bouquet(document::bouquet_key(name, type))) {
            show_bouquet_named(name);
        }
    });
}

void MainLists::sort_bouquet(Gtk::TreeViewColumn& column, document::SortBy by) {
    const std::string key = fav_.bouquet_key();
    if (key.empty() || fav_.model().size() == 0) {
        return;
    }
    const auto items = selected_items(fav_.view(), fav_.model());
    confirm(get_message("Are you sure you want to change the order\n\t of services in this bouquet?"),
            [this, key, by, &column, positions = std::vector<size_t>(items.begin(), items.end())] {
                if (fav_.bouquet_key() != key) {
                    return;  // another bouquet is shown: its columns mark another order
                }
                // A first click sorts up and marks only this column; the next one reverses. The
                // order is kept here: the view forgets its marks when its rows are given again.
                fav_sort_descending_ = fav_sort_column_ == &column && !fav_sort_descending_;
                fav_sort_column_ = &column;
                edit([&](document::Document& document) {
                    document.sort_entries(key, positions, by, fav_sort_descending_);
                });
                for (auto* other : fav_.view().get_columns()) {
                    other->set_sort_indicator(other == &column);
                }
                column.set_sort_order(fav_sort_descending_ ? Gtk::SORT_DESCENDING : Gtk::SORT_ASCENDING);
            });
}

bool MainLists::on_bouquets_key_press(GdkEventKey* event) {
    const auto key = key_from_code(event->hardware_keycode);
    if (!key) {
        return false;
    }
    if (unselects(*key)) {
        bouquets_view_.get_selection()->unselect_all();
        return true;
    }
    if (const auto move = move_of(*key); move && (event->state & MOD_MASK)) {
        // Moved once the view has moved its cursor for the page and end keys.
        run_idle(lifeline_.bind([this, move, rows = bouquets_view_.get_selection()->get_selected_rows()] {
            move_selected_bouquets(*move, rows);
        }));
    }
    return false;
}

bool MainLists::on_services_key_press(GdkEventKey* event) {
    const auto key = key_from_code(event->hardware_keycode);
    if (!key) {
        return false;
    }
    if (unselects(*key)) {
        services_.view().get_selection()->unselect_all();
        return true;
    }
    // Without Ctrl, F is not typed into the view's own search either (Ctrl+F is a command).
    return *key == KeyboardKey::F;
}

bool MainLists::on_fav_key_press(GdkEventKey* event) {
    const auto key = key_from_code(event->hardware_keycode);
    if (!key) {
        return false;
    }
    if (unselects(*key)) {
        fav_.view().get_selection()->unselect_all();
        return true;
    }
    if (*key == KeyboardKey::F) {
        return true;
    }
    if (const auto move = move_of(*key); move && (event->state & MOD_MASK)) {
        // The rows selected now, moved once the view has moved its cursor for the page and end
        // keys.
        run_idle(lifeline_.bind([this, move, items = selected_items(fav_.view(), fav_.model())] {
            move_selected_entries(*move, items);
        }));
    }
    return false;
}

}  // namespace brenvik::ui
