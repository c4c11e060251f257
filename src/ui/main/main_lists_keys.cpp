// Editing the lists from the keyboard: the keys are told apart by their hardware codes, so that
// they work whatever the keyboard layout.
#include <algorithm>

#include "base/errors.h"
#include "ui/dialogs.h"
#include "ui/enums.h"
#include "ui/main/main_lists.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

std::optional<document::Move> move_of(KeyboardKey key) {
    switch (key) {
        case KeyboardKey::UP:
            return document::Move::UP;
        case KeyboardKey::DOWN:
            return document::Move::DOWN;
        case KeyboardKey::HOME:
        case KeyboardKey::HOME_KP:
            return document::Move::HOME;
        case KeyboardKey::END:
        case KeyboardKey::END_KP:
            return document::Move::END;
        case KeyboardKey::PAGE_UP:
        case KeyboardKey::PAGE_UP_KP:
            return document::Move::PAGE_UP;
        case KeyboardKey::PAGE_DOWN:
        case KeyboardKey::PAGE_DOWN_KP:
            return document::Move::PAGE_DOWN;
        default:
            return std::nullopt;
    }
}

}  // namespace

void MainLists::edit(const std::function<void(document::Document&)>& change) {
    if (!document_) {
        return;
    }
    try {
        change(*document_);
    } catch (const Error& e) {
        context_.show_error(e.what());
    }
}

void MainLists::on_document_changed(const document::Change& change) {
    const std::string shown = fav_.bouquet_key();
    if (change.tree) {
        fill_bouquets();
    }
    if (change.services) {
        services_.show();
    }
    const bool shown_changed = change.tree || std::find(change.bouquets.begin(), change.bouquets.end(),
                                                        shown) != change.bouquets.end();
    if (!shown.empty() && shown_changed) {
        if (document_->bouquet(shown)) {
            fav_.show_bouquet(shown);
        } else {
            fav_.clear();
            bq_name_label_.set_text("");
        }
    }
    update_counts();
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
    for (const size_t position : positions) {
        if (const auto row = fav_.model().row_of(static_cast<RowsModel::Item>(position))) {
            selection->select(Gtk::TreeModel::Path(std::to_string(*row)));
        }
    }
}

void MainLists::delete_selected_services() {
    if (loading_) {
        show_dialog(DialogType::ERROR, &context_.window, {.text = get_message("Data loading in progress!")});
        return;
    }
    const auto items = selected_items(services_.view(), services_.model());
    if (!items.empty()) {
        edit([&](document::Document& document) { document.delete_services(items); });
    }
}

void MainLists::delete_selected_entries() {
    const auto items = selected_items(fav_.view(), fav_.model());
    if (items.empty() || fav_.bouquet_key().empty()) {
        return;
    }
    const std::vector<size_t> positions(items.begin(), items.end());
    edit([&](document::Document& document) { document.remove_entries(fav_.bouquet_key(), positions); });
}

void MainLists::copy_selected_services(bool to_end) {
    const std::string key = fav_.bouquet_key();
    if (key.empty()) {
        context_.show_error("Error. No bouquet is selected!");
        return;
    }
    const auto items = selected_items(services_.view(), services_.model());
    if (items.empty()) {
        return;
    }
    const size_t before = fav_.model().size();
    edit([&](document::Document& document) {
        if (to_end) {
            document.append_services(key, items);
        } else {
            document.insert_services(key, std::nullopt, items);
        }
    });
    std::vector<size_t> inserted(items.size());
    for (size_t i = 0; i < inserted.size(); ++i) {
        inserted[i] = (to_end ? before : 0) + i;
    }
    select_entries(inserted);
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

bool MainLists::on_services_key_press(GdkEventKey* event) {
    if (key_from_code(event->hardware_keycode) == KeyboardKey::DELETE) {
        delete_selected_services();
        return true;
    }
    return false;
}

bool MainLists::on_services_key_release(GdkEventKey* event) {
    const auto key = key_from_code(event->hardware_keycode);
    if (!(event->state & MOD_MASK) || !key) {
        return false;
    }
    if (*key == KeyboardKey::INSERT || *key == KeyboardKey::BACK_SPACE) {
        copy_selected_services(*key == KeyboardKey::BACK_SPACE);
        return true;
    }
    return false;
}

bool MainLists::on_fav_key_press(GdkEventKey* event) {
    const auto key = key_from_code(event->hardware_keycode);
    if (!key) {
        return false;
    }
    if (*key == KeyboardKey::DELETE) {
        delete_selected_entries();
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
