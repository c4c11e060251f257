/*
 * Shows the document's bouquet groups as a tree, with groups at depth one, their bouquets at depth
 * two and sub-bouquets below. It turns activation, keyboard moves, the clipboard and drops into
 * document edits. Activating a bouquet row tells the fav controller which bouquet to show, by a
 * key built from the row's name and type, and reports the name through bouquet_shown; activating a
 * group row clears both. fill rebuilds the whole store whenever a change sets change.tree, so rows
 * are never tracked across edits. After an edit, rows are reselected from the indexes the document
 * returns. Cut or copied bouquets wait in copies_ until paste hands them back.
 */
#include "ui/main/bouquets_tree.h"

#include "base/errors.h"
#include "ui/builder.h"
#include "ui/columns.h"
#include "ui/enums.h"
#include "ui/key_moves.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// The selected bouquet rows (not groups, not sub-bouquets) of one tree path list.
std::vector<Gtk::TreeModel::Path> bouquet_rows(const std::vector<Gtk::TreeModel::Path>& rows) {
    // Depth two means a bouquet directly under a group. For example, "0:3" is kept, while the
    // group "0" and the sub-bouquet "0:3:1" are dropped.
    std::vector<Gtk::TreeModel::Path> found;
    for (const auto& path : rows) {
        if (path.size() == 2) {
            found.push_back(path);
        }
    }
    return found;
}

}  // namespace

// Built once on first call and shared by fill, activate and every lookup of a row's name and type.
const BouquetsColumns& BouquetsTree::columns() {
    static const BouquetsColumns columns;
    return columns;
}

BouquetsTree::BouquetsTree(ListShared& shared, const Glib::RefPtr<Gtk::Builder>& builder, FavController& fav,
                           std::function<void(const std::string&)> bouquet_shown)
    : ListController(shared, ListRole::BOUQUETS, get_widget<Gtk::TreeView>(builder, "bouquets_tree_view"),
                     get_widget<Gtk::Menu>(builder, "bouquets_popup_menu")),
      fav_(fav),
      bouquet_shown_(std::move(bouquet_shown)),
      store_(get_object<Gtk::TreeStore>(builder, "bouquets_tree_store")),
      count_label_(get_widget<Gtk::Label>(builder, "bouquets_count_label")) {
    view().signal_row_activated().connect(
        [this](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) { activate(path); });
    // Connected before the default handler (the false argument), so on_key_press sees each key
    // before the view moves its cursor. Returning false still lets the view handle the key.
    view().signal_key_press_event().connect(sigc::mem_fun(*this, &BouquetsTree::on_key_press), false);
    shared_.drag.add_source(view(), Column::BQ_NAME, Column::BQ_TYPE, Gdk::ACTION_DEFAULT | Gdk::ACTION_MOVE,
                            [this] { return selection_text(); });
    shared_.drag.add_target(view(), document::DropTarget::BOUQUETS, false, false);
}

void BouquetsTree::fill() {
    const auto& columns = this->columns();
    const auto& icons = list_icons();
    // A lambda cannot name itself, so it receives itself as self in order to recurse. It appends
    // one bouquet row under parent, then its children beneath it, to any depth.
    const auto add = [&](const auto& self, const Gtk::TreeModel::Row& parent,
                         const document::DocBouquet& bouquet) -> void {
        auto row = *store_->append(parent.children());
        row[columns.name] = bouquet.bouquet.name;
        // An empty pixbuf pointer leaves the icon cell blank.
        row[columns.locked] = bouquet.bouquet.locked ? icons.locked : Glib::RefPtr<Gdk::Pixbuf>();
        row[columns.hidden] = bouquet.bouquet.hidden ? icons.hide : Glib::RefPtr<Gdk::Pixbuf>();
        row[columns.type] = bouquet.bouquet.type;
        for (const auto& child : bouquet.children) {
            self(self, row, child);
        }
    };
    store_->clear();
    for (const auto& group : document()->groups()) {
        auto row = *store_->append();
        row[columns.name] = group.name;
        row[columns.type] = group.type;
        for (const auto& bouquet : group.bouquets) {
            add(add, row, bouquet);
        }
    }
    // Expanded fully, so every bouquet is visible after a refill.
    view().expand_all();
}

// Reports an empty name so the listener drops the bouquet it displayed.
void BouquetsTree::clear() {
    store_->clear();
    if (bouquet_shown_) {
        bouquet_shown_("");
    }
}

void BouquetsTree::changed(const document::Change& change) {
    if (change.tree) {
        fill();
    }
}

void BouquetsTree::update_count() {
    const auto* document = this->document();
    count_label_.set_text(std::to_string(document ? document->bouquet_count() : 0));
}

// Depth two or more covers bouquets and sub-bouquets alike. A group row shows no bouquet in the
// fav list and reports an empty name.
void BouquetsTree::activate(const Gtk::TreeModel::Path& path) {
    auto iter = store_->get_iter(path);
    if (!iter) {
        return;
    }
    const auto& columns = this->columns();
    if (path.size() >= 2) {
        const Glib::ustring name = (*iter)[columns.name];
        const Glib::ustring type = (*iter)[columns.type];
        fav_.show_bouquet(document::bouquet_key(name.raw(), type.raw()), name);
        if (bouquet_shown_) {
            bouquet_shown_(name);
        }
    } else {
        fav_.show_bouquet(std::nullopt, "");
        if (bouquet_shown_) {
            bouquet_shown_("");
        }
    }
    // Each activation toggles the row; expansion is recursive, so a group opens with all its
    // sub-bouquets.
    if (view().row_expanded(path)) {
        view().collapse_row(path);
    } else {
        view().expand_row(path, true);
    }
    shared_.update_commands();
}

// Searches only depth-two rows and stops at the first name match. With two bouquets of one name in
// different groups, the earlier group wins. It then expands the group, moves the cursor and
// activates the row as a double click would.
bool BouquetsTree::show_bouquet_named(const std::string& name) {
    const auto& columns = this->columns();
    for (const auto& group : store_->children()) {
        for (const auto& row : group.children()) {
            if (Glib::ustring(row[columns.name]).raw() == name) {
                const auto path = store_->get_path(row);
                view().expand_row(store_->get_path(group), false);
                view().set_cursor(path);
                activate(path);
                return true;
            }
        }
    }
    return false;
}

bool BouquetsTree::on_key_press(GdkEventKey* event) {
    const auto key = key_from_code(event->hardware_keycode);
    if (!key) {
        return false;
    }
    if (unselects(*key)) {
        return true;
    }
    // A move runs only with a modifier held. It is deferred to idle so the view has already moved
    // its cursor, while rows captures the selection as it was at the key press.
    if (const auto move = move_of(*key); move && (event->state & MOD_MASK)) {
        // Moved once the view has moved its cursor for the page and end keys.
        run_idle(lifeline_.bind([this, move, rows = view().get_selection()->get_selected_rows()] {
            move_selected(*move, rows);
        }));
    }
    return false;
}

// ---- Commands ----

std::vector<std::string> BouquetsTree::selected_keys() const {
    // Only depth-two rows give keys, each built from the row's name and type as activate builds
    // it.
    const auto& columns = this->columns();
    std::vector<std::string> keys;
    for (const auto& path : bouquet_rows(view().get_selection()->get_selected_rows())) {
        const auto row = *store_->get_iter(path);
        keys.push_back(document::bouquet_key(Glib::ustring(row[columns.name]).raw(),
                                             Glib::ustring(row[columns.type]).raw()));
    }
    return keys;
}

// The group and place of a new bouquet: first in a group row's bouquets, or right after the
// selected bouquet row.
void BouquetsTree::new_bouquet() {
    // Only the first selected row is used. For example, "1:4" gives group 1 and position 5, and
    // the group row "1" gives position 0. The group's type is used both for the proposed name and
    // for the key.
    const auto* document = this->document();
    std::vector<Gtk::TreeModel::Path> selected = view().get_selection()->get_selected_rows();
    if (!document || selected.empty()) {
        return;
    }
    const auto& path = selected.front();
    const size_t group = static_cast<size_t>(path[0]);
    const size_t position = path.size() >= 2 ? static_cast<size_t>(path[1]) + 1 : 0;
    if (group >= document->groups().size()) {
        return;
    }
    const std::string type = document->groups()[group].type;
    ask_bouquet_name(group, position, document->propose_bouquet_name(type));
}

void BouquetsTree::ask_bouquet_name(size_t group, size_t position, const std::string& proposal) {
    // The answer arrives later, so the group and position are captured as indexes. A name already
    // taken in the group's type shows an error and asks again with the same proposal.
    shared_.questions.ask_text(proposal, [this, group, position, proposal](const std::string& name) {
        if (document()->bouquet(document::bouquet_key(name, document()->groups()[group].type))) {
            // Asked again until the name is free or the user gives up.
            context_.show_error("A bouquet with that name exists!");
            ask_bouquet_name(group, position, proposal);
            return;
        }
        edit([&](document::Document& document) { document.add_bouquet(group, position, name); });
    });
}

// Refused when the fav list shows no bouquet or the first selected row is a group row.
void BouquetsTree::rename_bouquet() {
    const auto* document = this->document();
    std::vector<Gtk::TreeModel::Path> selected = view().get_selection()->get_selected_rows();
    if (!document || fav_.bouquet_key().empty() || selected.empty() || selected.front().size() < 2) {
        context_.show_error("This item is not allowed to edit!");
        return;
    }
    const auto row = *store_->get_iter(selected.front());
    const auto& columns = this->columns();
    const std::string key =
        document::bouquet_key(Glib::ustring(row[columns.name]).raw(), Glib::ustring(row[columns.type]).raw());
    const auto* bouquet = document->bouquet(key);
    if (!bouquet) {
        return;
    }
    // Names, not the bouquet: the document may be another one when the answer comes.
    shared_.questions.ask_text(
        bouquet->bouquet.name,
        [this, key, old_name = bouquet->bouquet.name, type = bouquet->bouquet.type](const std::string& name) {
            // An unchanged name makes no edit.
            if (name == old_name) {
                return;
            }
            edit([&](document::Document& document) { document.rename_bouquet(key, name); });
            // Reselects only when a bouquet exists under the new key, that is, when the rename was
            // carried out.
            if (this->document()->bouquet(document::bouquet_key(name, type))) {
                show_bouquet_named(name);
            }
        });
}

// Cut takes the bouquets out of the document, while copy leaves them. Either way they are appended
// to copies_, so successive copies add up until a paste. Sensitivity is refreshed so paste can
// become available.
void BouquetsTree::copy_selected(bool cut) {
    if (!document()) {
        return;
    }
    const auto keys = selected_keys();
    if (keys.empty()) {
        return;
    }
    edit([&](document::Document& document) {
        auto taken = cut ? document.take_bouquets(keys) : document.copy_bouquets(keys);
        for (auto& bouquet : taken) {
            copies_.push_back(std::move(bouquet));
        }
    });
    shared_.update_sensitivity(role());
}

// On a group row the bouquets become its last ones; on a bouquet row they follow it.
void BouquetsTree::paste() {
    const auto selected = view().get_selection()->get_selected_rows();
    if (selected.size() > 1) {
        context_.show_error("Please, select only one item!");
        return;
    }
    if (!document() || selected.empty() || copies_.empty()) {
        return;
    }
    const auto& path = selected.front();
    if (path.size() > 2) {
        context_.show_error("Operation not allowed in this context!");
        return;
    }
    const auto group = static_cast<size_t>(path[0]);
    // For example, two copies pasted on "0:3" give after = 3, so rows 0:4 and 0:5 are selected. On
    // group "0" holding 10 bouquets after the paste, first is 10 - 2 = 8.
    const std::optional<size_t> after =
        path.size() == 2 ? std::optional(static_cast<size_t>(path[1])) : std::nullopt;
    const size_t count = copies_.size();
    bool pasted = false;
    edit([&](document::Document& document) {
        document.paste_bouquets(group, after, copies_);
        // copies_ is cleared and pasted set only inside the edit callback. If it never runs, the
        // copies stay and no rows are selected.
        copies_.clear();
        pasted = true;
    });
    if (pasted && group < document()->groups().size()) {
        const size_t first = after ? *after + 1 : document()->groups()[group].bouquets.size() - count;
        select_rows(group, first, count);
    }
    shared_.update_sensitivity(role());
}

void BouquetsTree::delete_selected() {
    if (!document()) {
        return;
    }
    const auto selected = view().get_selection()->get_selected_rows();
    // A single group row is refused. Group rows inside a larger selection are simply left out by
    // selected_keys.
    if (selected.size() == 1 && selected.front().size() == 1) {
        context_.show_error("This item is not allowed to be removed!");
        return;
    }
    const auto keys = selected_keys();
    if (keys.empty()) {
        return;
    }
    edit([&](document::Document& document) { document.remove_bouquets(keys); });
    shared_.update_sensitivity(role());
}

// With no group the paths are top-level group rows. Rows that do not exist are skipped, and the
// cursor goes to the first one.
void BouquetsTree::select_rows(std::optional<size_t> group, size_t first, size_t count) {
    auto selection = view().get_selection();
    selection->unselect_all();
    for (size_t i = 0; i < count; ++i) {
        const Gtk::TreeModel::Path path =
            group ? Gtk::TreeModel::Path(std::to_string(*group) + ":" + std::to_string(first + i))
                  : Gtk::TreeModel::Path(std::to_string(first + i));
        if (!store_->get_iter(path)) {
            continue;
        }
        if (i == 0) {
            view().set_cursor(path);
        }
        selection->select(path);
    }
}

// Group rows among the selection move as groups (the bouquet rows with them are left); else the
// bouquet rows move within their group, when they are all of one group.
void BouquetsTree::move_selected(document::Move move, const std::vector<Gtk::TreeModel::Path>& rows) {
    const auto* document = this->document();
    if (!document || rows.empty()) {
        return;
    }
    Gtk::TreeModel::Path cursor;
    Gtk::TreeViewColumn* column = nullptr;
    view().get_cursor(cursor, column);
    std::vector<size_t> groups;
    for (const auto& path : rows) {
        if (path.size() == 1) {
            groups.push_back(static_cast<size_t>(path[0]));
        }
    }
    std::vector<size_t> moved;
    if (!groups.empty()) {
        // The cursor's group index is passed as the anchor for group moves, or 0 when there is no
        // cursor.
        const size_t at = cursor.empty() ? 0 : static_cast<size_t>(cursor[0]);
        edit([&](document::Document& document) { moved = document.move_groups(groups, move, at); });
        if (!moved.empty()) {
            select_rows(std::nullopt, moved.front(), moved.size());
        }
        return;
    }
    const auto bouquets = bouquet_rows(rows);
    // Any sub-bouquet in the selection stops the move, as does a selection spanning two groups
    // below.
    if (bouquets.size() != rows.size()) {
        return;
    }
    const auto group = static_cast<size_t>(bouquets.front()[0]);
    std::vector<size_t> positions;
    for (const auto& path : bouquets) {
        if (static_cast<size_t>(path[0]) != group) {
            return;
        }
        positions.push_back(static_cast<size_t>(path[1]));
    }
    if (group >= document->groups().size() || document->groups()[group].bouquets.empty()) {
        return;
    }
    // Within a group the page and end keys go to the group's first or last bouquet.
    const size_t last = document->groups()[group].bouquets.size() - 1;
    // The page and end keys pass the group's last index when moving down and 0 otherwise.
    const bool down = move == document::Move::END || move == document::Move::PAGE_DOWN;
    edit([&](document::Document& document) {
        moved = document.move_bouquets(group, positions, move, down ? last : 0);
    });
    if (!moved.empty()) {
        select_rows(group, moved.front(), moved.size());
    }
}

// ---- Drops ----

bool BouquetsTree::drop_rows(const document::DragSelection& selection,
                             const std::optional<Gtk::TreeModel::Path>& row) {
    // Needs a target row. The document returns the paths where the dropped rows landed, and these
    // are expanded to and selected.
    if (!row || !document()) {
        return false;
    }
    std::vector<document::RowPath> placed;
    edit([&](document::Document& document) {
        placed = document::drop_bouquets(document, selection.rows, row_path(*row));
    });
    if (placed.empty()) {
        return false;
    }
    auto selection_of_tree = view().get_selection();
    selection_of_tree->unselect_all();
    for (const auto& each : placed) {
        Gtk::TreeModel::Path path;
        // Each RowPath index becomes one path component, so {0, 3} becomes "0:3".
        for (const size_t index : each) {
            path.push_back(static_cast<int>(index));
        }
        view().expand_to_path(path);
        selection_of_tree->select(path);
    }
    return true;
}

bool BouquetsTree::import_bouquet_file(const std::string& path,
                                       const std::optional<Gtk::TreeModel::Path>& row) {
    if (!document()) {
        return false;
    }
    std::optional<Gtk::TreeModel::Path> chosen = row;
    if (!chosen) {
        const auto selected = view().get_selection()->get_selected_rows();
        if (!selected.empty()) {
            chosen = selected.front();
        }
    }
    if (!chosen || chosen->empty()) {
        context_.show_error("No selected item!");
        return false;
    }
    // Only the group index of the chosen row is used, so a drop on a bouquet imports into that
    // bouquet's group. Success means the document returned a non-empty key.
    const auto group = static_cast<size_t>((*chosen)[0]);
    std::string key;
    edit([&](document::Document& document) { key = document.import_bouquet_file(group, path); });
    return !key.empty();
}

}  // namespace brenvik::ui
