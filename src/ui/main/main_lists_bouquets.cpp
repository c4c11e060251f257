// Copying, cutting, pasting and moving rows of the bouquets tree.
#include "base/errors.h"
#include "ui/dialogs.h"
#include "ui/main/main_lists.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// The selected bouquet rows (not groups, not sub-bouquets) of one tree path list.
std::vector<Gtk::TreeModel::Path> bouquet_rows(const std::vector<Gtk::TreeModel::Path>& rows) {
    // Keeps only the paths of depth two, group then bouquet: a depth-one path is a group row and
    // deeper paths lie under a bouquet. For the selection "0", "0:2", "1:0:3" only "0:2" is
    // returned, in the order given.
    std::vector<Gtk::TreeModel::Path> found;
    for (const auto& path : rows) {
        if (path.size() == 2) {
            found.push_back(path);
        }
    }
    return found;
}

}  // namespace

// Builds a bouquet key from each selected bouquet row's name and type columns, then in a single
// edit takes (cut) or copies those bouquets out of the document. They are appended to
// bouquets_buffer_, which is not emptied here, so earlier copies stay until a paste clears it.
// Group rows in the selection are ignored.
void MainLists::copy_selected_bouquets(bool cut) {
    if (!document_) {
        return;
    }
    const auto& columns = bouquets_columns();
    std::vector<std::string> keys;
    for (const auto& path : bouquet_rows(bouquets_view_.get_selection()->get_selected_rows())) {
        const auto row = *bouquets_->get_iter(path);
        keys.push_back(document::bouquet_key(Glib::ustring(row[columns.name]).raw(),
                                             Glib::ustring(row[columns.type]).raw()));
    }
    // A selection of group rows only leaves nothing to copy, and no edit is made.
    if (keys.empty()) {
        return;
    }
    edit([&](document::Document& document) {
        auto taken = cut ? document.take_bouquets(keys) : document.copy_bouquets(keys);
        for (auto& bouquet : taken) {
            bouquets_buffer_.push_back(std::move(bouquet));
        }
    });
    // The bouquets paste command needs a filled buffer, so its enabled state is refreshed once the
    // buffer has changed.
    update_sensitivity(ListRole::BOUQUETS);
}

// On a group row the bouquets become its last ones; on a bouquet row they follow it.
void MainLists::paste_bouquets() {
    const auto selected = bouquets_view_.get_selection()->get_selected_rows();
    // Several rows selected is an error, while no row selected quietly does nothing.
    if (selected.size() > 1) {
        context_.show_error("Please, select only one item!");
        return;
    }
    if (!document_ || selected.empty() || bouquets_buffer_.empty()) {
        return;
    }
    const auto& path = selected.front();
    // Paste targets only group rows (depth one) and bouquet rows (depth two).
    if (path.size() > 2) {
        context_.show_error("Operation not allowed in this context!");
        return;
    }
    const auto group = static_cast<size_t>(path[0]);
    // On a group row there is no bouquet to follow, so the bouquets go to the group's end.
    const std::optional<size_t> after =
        path.size() == 2 ? std::optional(static_cast<size_t>(path[1])) : std::nullopt;
    // Taken before the edit, since the edit clears the buffer and the new rows are selected by
    // this count afterwards.
    const size_t count = bouquets_buffer_.size();
    // Set only inside the edit callback, so nothing is selected when the callback did not run.
    bool pasted = false;
    edit([&](document::Document& document) {
        document.paste_bouquets(group, after, bouquets_buffer_);
        bouquets_buffer_.clear();
        pasted = true;
    });
    if (pasted && group < document_->groups().size()) {
        // Pasting 3 after bouquet 4 selects rows 5 to 7; pasting 3 onto a group that now holds 10
        // bouquets selects rows 7 to 9.
        const size_t first = after ? *after + 1 : document_->groups()[group].bouquets.size() - count;
        select_bouquet_rows(group, first, count);
    }
    update_sensitivity(ListRole::BOUQUETS);
}

// With no group the paths are top-level group rows ("first+i"); otherwise "group:first+i". Paths
// that no longer resolve are skipped. The cursor is placed only on the first path, so if that one
// is missing the cursor stays where it was.
void MainLists::select_bouquet_rows(std::optional<size_t> group, size_t first, size_t count) {
    auto selection = bouquets_view_.get_selection();
    selection->unselect_all();
    for (size_t i = 0; i < count; ++i) {
        const Gtk::TreeModel::Path path =
            group ? Gtk::TreeModel::Path(std::to_string(*group) + ":" + std::to_string(first + i))
                  : Gtk::TreeModel::Path(std::to_string(first + i));
        if (!bouquets_->get_iter(path)) {
            continue;
        }
        if (i == 0) {
            bouquets_view_.set_cursor(path);
        }
        selection->select(path);
    }
}

// Group rows among the selection move as groups (the bouquet rows with them are left); else the
// bouquet rows move within their group, when they are all of one group.
void MainLists::move_selected_bouquets(document::Move move, const std::vector<Gtk::TreeModel::Path>& rows) {
    if (!document_ || rows.empty()) {
        return;
    }
    // For group moves, the cursor's top index is the position passed to move_groups; with no
    // cursor it is 0.
    Gtk::TreeModel::Path cursor;
    Gtk::TreeViewColumn* column = nullptr;
    bouquets_view_.get_cursor(cursor, column);
    std::vector<size_t> groups;
    for (const auto& path : rows) {
        if (path.size() == 1) {
            groups.push_back(static_cast<size_t>(path[0]));
        }
    }
    std::vector<size_t> moved;
    // Any group row in the selection turns this into a group move, and the bouquet rows also
    // selected stay where they are.
    if (!groups.empty()) {
        const size_t at = cursor.empty() ? 0 : static_cast<size_t>(cursor[0]);
        edit([&](document::Document& document) { moved = document.move_groups(groups, move, at); });
        if (!moved.empty()) {
            select_bouquet_rows(std::nullopt, moved.front(), moved.size());
        }
        return;
    }
    const auto bouquets = bouquet_rows(rows);
    // Rows deeper than a bouquet in the selection stop the move.
    if (bouquets.size() != rows.size()) {
        return;
    }
    const auto group = static_cast<size_t>(bouquets.front()[0]);
    std::vector<size_t> positions;
    for (const auto& path : bouquets) {
        // Bouquets from more than one group are not moved.
        if (static_cast<size_t>(path[0]) != group) {
            return;
        }
        positions.push_back(static_cast<size_t>(path[1]));
    }
    if (group >= document_->groups().size() || document_->groups()[group].bouquets.empty()) {
        return;
    }
    // Within a group the page and end keys go to the group's first or last bouquet.
    const size_t last = document_->groups()[group].bouquets.size() - 1;
    // End and page down aim at the group's last bouquet, every other move at the first. With 6
    // bouquets, END gives 5.
    const bool down = move == document::Move::END || move == document::Move::PAGE_DOWN;
    edit([&](document::Document& document) {
        moved = document.move_bouquets(group, positions, move, down ? last : 0);
    });
    if (!moved.empty()) {
        select_bouquet_rows(group, moved.front(), moved.size());
    }
}

}  // namespace brenvik::ui
