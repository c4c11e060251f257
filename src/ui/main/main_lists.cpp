/*
 * MainLists connects the four list controllers (services, fav, bouquets, alternatives) to a
 * ListsStorage that owns the document. The storage calls back through the Lists callbacks built in
 * the constructor: clear_lists when a document goes, show_document when one comes,
 * on_document_changed after an edit, and view_state or show_view_state around undo and redo. Every
 * list command is a Gio action in its list's command group. update_commands enables these actions
 * from a MenuState computed per list. Drops reach receive_drop through the drag helper, which asks
 * the document layer for a plan and routes each kind to storage, a controller or a picon write.
 */
#include "ui/main/main_lists.h"

#include <glibmm/main.h>
#include <gtkmm/accellabel.h>
#include <gtkmm/menuitem.h>

#include <algorithm>
#include <filesystem>

#include "base/log.h"
#include "document/picons.h"
#include "settings/settings.h"
#include "ui/builder.h"
#include "ui/dialogs.h"
#include "ui/main/list_commands.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// Only a path of depth one with a non-negative index gives a row. For example, [3] gives 3, while
// [1,2] (a bouquet under a group) or no path gives nothing. Drops onto the flat lists use this.
std::optional<size_t> flat_row(const std::optional<Gtk::TreeModel::Path>& path) {
    if (!path || path->size() != 1 || (*path)[0] < 0) {
        return std::nullopt;
    }
    return static_cast<size_t>((*path)[0]);
}

}  // namespace

// The storage callbacks follow the field order of ListsStorage::Lists: clear, show, changed,
// filter_open, view, show_view, history_changed. The view travels as std::any holding a ViewState,
// and show_view casts it back to that type.
MainLists::MainLists(ListContext& context, const Glib::RefPtr<Gtk::Builder>& builder, Frame frame)
    : context_(context),
      open_dropped_(std::move(frame.open_dropped)),
      questions_(context),
      storage_(context, questions_, frame.storage,
               {[this] { clear_lists(); },
                [this](ListsStorage::Prepared prepared) { show_document(std::move(prepared)); },
                [this](const document::Change& change) { on_document_changed(change); },
                [this] { return services_.filter_bar().open(); }, [this] { return std::any(view_state()); },
                [this](const std::any& view) { show_view_state(std::any_cast<const ViewState&>(view)); },
                [this] {
                    // Action enablement is recomputed before the optional history_changed_
                    // listener runs, so anything that listener reads is already current; the
                    // listener may be unset.
                    update_commands();
                    if (history_changed_) {
                        history_changed_();
                    }
                }}),
      drag_(context.show_error,
            [this](document::DropTarget target, const std::string& text, const std::vector<std::string>& uris,
                   const std::optional<Gtk::TreeModel::Path>& row) {
                // The returned bool tells the drag helper whether the drop was taken.
                return receive_drop(target, text, uris, row);
            }),
      shared_{context,
              storage_,
              questions_,
              drag_,
              [this](ListRole list) { clear_other_selections(list); },
              [this](ListRole list) {
                  // The edit command and the tool buttons stay with the list the panel is under.
                  if (list == ListRole::ALTERNATIVES) {
                      // Focusing the alternatives panel leaves focused_list_ unchanged, so
                      // edit_focused and toggle_focused still act on the list the panel sits
                      // under.
                      update_commands();
                      return;
                  }
                  focused_list_ = list;
                  update_sensitivity(list);
              },
              [this] { update_commands(); },
              [this](ListRole list) { update_sensitivity(list); },
              [this] { redraw(); }},
      alternatives_(shared_, builder),
      services_(shared_, builder),
      fav_(shared_, builder, services_, alternatives_),
      bouquets_(shared_, builder, fav_, std::move(frame.bouquet_shown)) {
    // What a command needs changes with every edit, filter and selection: its state is brought up
    // to date before the window resolves a key, and before a menu shows.
    context_.window.signal_key_press_event().connect(
        [this](GdkEventKey*) {
            // Returning false lets the key go on. Connecting with after=false runs this before the
            // window's default handler, which resolves accelerators.
            update_commands();
            return false;
        },
        false);
    // The actions must be in their groups before update_commands looks them up by name.
    init_commands(builder);

    // Items of commands still to come are not in the UI file yet, or stay off until their
    // commands exist (the IPTV commands: the item's sensitivity also enables their actions).
    static constexpr std::string_view WAITING[] = {"fav_iptv_popup_item", "iptv_menu_button"};
    // An empty MenuState is passed only to list the item ids; the sensitivities are ignored here.
    // An id that has no widget in the builder is not stored, so update_sensitivity passes over it.
    for (const auto& [id, sensitive] : item_sensitivity({})) {
        if (std::find(std::begin(WAITING), std::end(WAITING), id) != std::end(WAITING)) {
            continue;
        }
        if (auto* widget = dynamic_cast<Gtk::Widget*>(builder->get_object(std::string(id)).get())) {
            items_.emplace(id, widget);
        }
    }
    // Before the first load there is no document, so this pass turns every action off.
    update_commands();
    // The information panel takes drops, so a folder or archive can be opened before any list
    // shows.
    drag_.add_panel_target(get_widget<Gtk::Widget>(builder, "app_info_box"),
                           document::DropTarget::INFO_PANEL);
}

// BOUQUETS breaks out of the switch and falls through to the final return, as would any role not
// listed.
ListController& MainLists::controller(ListRole list) {
    switch (list) {
        case ListRole::SERVICES:
            return services_;
        case ListRole::FAV:
            return fav_;
        case ListRole::ALTERNATIVES:
            return alternatives_;
        case ListRole::BOUQUETS:
            break;
    }
    return bouquets_;
}

// ---- The document ----

void MainLists::clear_lists() {
    // The alternatives panel is hidden rather than cleared, and the picon cache is emptied with
    // the lists. Commands and counts are then recomputed for the empty lists.
    services_.clear();
    fav_.clear();
    alternatives_.hide();
    bouquets_.clear();
    context_.picons.clear();
    update_commands();
    update_counts();
}

void MainLists::show_document(ListsStorage::Prepared prepared) {
    // Bouquets are filled before the services are shown. The positions worked out on the worker
    // are passed by pointer, or null when none were prepared.
    bouquets_.fill();
    // An open filter starts over on the new data: its positions are the new data's.
    services_.show(prepared.positions ? &*prepared.positions : nullptr, std::move(prepared.filter_texts));
    update_counts();
    update_commands();
    services_.view().grab_focus();
    // The picons load once the new lists are drawn: decoding them meanwhile would slow the
    // lists' first frame on a machine of two cores.
    picons_pending_ = true;
    // The connection lives in a shared_ptr so the handler can disconnect itself on the first draw.
    // Connecting with after=true and returning false lets the drawing finish first; the picon
    // update then waits for a low-priority idle.
    auto drawn = std::make_shared<sigc::connection>();
    *drawn = services_.view().signal_draw().connect(
        [drawn, life = lifeline_.bind([this] { update_picons(); })](const Cairo::RefPtr<Cairo::Context>&) {
            drawn->disconnect();
            run_idle(life, G_PRIORITY_LOW);
            return false;
        },
        true);
}

// Only what the change names is shown again.
void MainLists::on_document_changed(const document::Change& change) {
    // Every controller sees every change and decides from it what to show again.
    bouquets_.changed(change);
    services_.changed(change);
    fav_.changed(change);
    alternatives_.changed(change);
    if (change.services || change.tree) {
        update_counts();  // walks every service: not for an edit of one bouquet's entries
    } else {
        fav_.update_count();
    }
    update_commands();
}

// ---- Undo and redo ----

namespace {

// (Through the C calls: a delete of 10,000 rows keeps and restores 10,000 paths.)
std::vector<std::vector<int>> selected_paths(Gtk::TreeView& view) {
    // Each selected row becomes its index vector, read through the data pointer in the callback. A
    // flat list gives vectors of one index; a bouquet under a group gives two, such as [0,3].
    std::vector<std::vector<int>> paths;
    gtk_tree_selection_selected_foreach(
        view.get_selection()->gobj(),
        [](GtkTreeModel*, GtkTreePath* path, GtkTreeIter*, gpointer data) {
            int depth = 0;
            const int* indices = gtk_tree_path_get_indices_with_depth(path, &depth);
            static_cast<std::vector<std::vector<int>>*>(data)->emplace_back(indices, indices + depth);
        },
        &paths);
    return paths;
}

// Selects the rows, telling the selection's watchers once at the end rather than once a row.
void select_paths(Gtk::TreeView& view, const std::vector<std::vector<int>>& paths) {
    // All "changed" handlers of this selection are blocked while it is rebuilt. A stored path the
    // model no longer has (rows removed by the edit) is skipped. A nested path first expands its
    // parent so the row can be selected.
    GtkTreeSelection* selection = view.get_selection()->gobj();
    GtkTreeModel* model = gtk_tree_view_get_model(view.gobj());
    const guint changed = g_signal_lookup("changed", GTK_TYPE_TREE_SELECTION);
    g_signal_handlers_block_matched(selection, G_SIGNAL_MATCH_ID, changed, 0, nullptr, nullptr, nullptr);
    gtk_tree_selection_unselect_all(selection);
    if (model) {
        GtkTreeIter iter;
        for (const auto& indices : paths) {
            GtkTreePath* path =
                gtk_tree_path_new_from_indicesv(const_cast<int*>(indices.data()), indices.size());
            if (gtk_tree_model_get_iter(model, &iter, path)) {
                if (indices.size() > 1) {
                    gtk_tree_view_expand_to_path(view.gobj(), path);
                }
                gtk_tree_selection_select_path(selection, path);
            }
            gtk_tree_path_free(path);
        }
    }
    g_signal_handlers_unblock_matched(selection, G_SIGNAL_MATCH_ID, changed, 0, nullptr, nullptr, nullptr);
    // A single emission lets the watchers see the final selection once.
    g_signal_emit(selection, changed, 0);
}

}  // namespace

// The shown bouquet is kept by uid, not by key, because a rename changes the key. Selection and
// scroll are kept for services, fav and bouquets, indexed by the role's numeric value; the
// alternatives list is not kept. A view without an adjustment records 0.0.
MainLists::ViewState MainLists::view_state() {
    ViewState state;
    const auto* document = this->document();
    if (const auto* shown = document ? document->bouquet(fav_.bouquet_key()) : nullptr) {
        state.bouquet = shown->uid;
    }
    for (const ListRole list : {ListRole::SERVICES, ListRole::FAV, ListRole::BOUQUETS}) {
        auto& view = controller(list).view();
        auto& kept = state.lists[static_cast<size_t>(list)];
        kept.selected = selected_paths(view);
        kept.scroll = view.get_vadjustment() ? view.get_vadjustment()->get_value() : 0.0;
    }
    state.focused = focused_list();
    return state;
}

// Without a document nothing is restored.
void MainLists::show_view_state(const ViewState& state) {
    const auto* document = this->document();
    if (!document) {
        return;
    }
    // The bouquet shown then, found by its uid: an undone rename gives it back its old key.
    if (state.bouquet != 0) {
        // A bouquet's tree path is [group, bouquet]: the third bouquet of the first group is
        // [0,2]. It is activated only when the fav list shows a different key, so a bouquet still
        // shown is not refilled. A uid of 0 means no bouquet was shown.
        const auto& groups = document->groups();
        for (size_t g = 0; g < groups.size(); ++g) {
            for (size_t b = 0; b < groups[g].bouquets.size(); ++b) {
                if (groups[g].bouquets[b].uid == state.bouquet &&
                    groups[g].bouquets[b].key() != fav_.bouquet_key()) {
                    Gtk::TreeModel::Path path;
                    path.push_back(static_cast<int>(g));
                    path.push_back(static_cast<int>(b));
                    bouquets_.activate(path);
                }
            }
        }
    }
    for (const ListRole list : {ListRole::SERVICES, ListRole::FAV, ListRole::BOUQUETS}) {
        const auto& kept = state.lists[static_cast<size_t>(list)];
        auto& view = controller(list).view();
        select_paths(view, kept.selected);
        // The rows are laid out on the next frame: the scroll place is set once they are.
        Glib::signal_idle().connect_once(lifeline_.bind([&view, scroll = kept.scroll] {
            if (auto adjustment = view.get_vadjustment()) {
                adjustment->set_value(
                    std::min(scroll, adjustment->get_upper() - adjustment->get_page_size()));
            }
        }),
                                         Glib::PRIORITY_HIGH_IDLE + 20);
    }
    // Only a realized view is given the focus.
    if (controller(state.focused).view().get_realized()) {
        controller(state.focused).view().grab_focus();
    }
    update_commands();
}

void MainLists::update_counts() {
    services_.update_counts();
    bouquets_.update_count();
    fav_.update_count();
}

// Only services and fav are redrawn here.
void MainLists::redraw() {
    services_.redraw();
    fav_.redraw();
}

// ---- Commands ----

void MainLists::init_commands(const Glib::RefPtr<Gtk::Builder>& builder) {
    // Each list_commands entry becomes an action in its list's group. Activation runs the command
    // through guard, which reports a thrown error with show_error. A command with an empty item
    // has no menu item to bind.
    for (const auto& command : list_commands()) {
        auto action = Gio::SimpleAction::create(std::string(command.name));
        action->signal_activate().connect(lifeline_.bind([this, run = command.run](const Glib::VariantBase&) {
            guard([&] { run(*this); }, context_.show_error);
        }));
        controller(command.list).commands()->add_action(action);
        if (command.item.empty()) {
            continue;
        }
        auto& item = get_widget<Gtk::MenuItem>(builder, std::string(command.item));
        gtk_actionable_set_action_name(GTK_ACTIONABLE(item.gobj()), action_of(command).c_str());
        // The item's menu is a popup of its own: the label shows the keys the application declared.
        if (auto* label = dynamic_cast<Gtk::AccelLabel*>(item.get_child()); label && !command.keys.empty()) {
            // Key and modifiers start at zero; only the first declared key string is shown on the
            // label.
            guint key = 0;
            GdkModifierType modifiers{};
            gtk_accelerator_parse(std::string(command.keys.front()).c_str(), &key, &modifiers);
            label->set_accel(key, static_cast<Gdk::ModifierType>(modifiers));
        }
    }
}

// The menu state is computed once per list, then each of that list's commands is enabled only
// while there is a document and available() accepts the state. A name that does not resolve to a
// SimpleAction is skipped.
void MainLists::update_commands() {
    for (const ListRole list :
         {ListRole::SERVICES, ListRole::FAV, ListRole::BOUQUETS, ListRole::ALTERNATIVES}) {
        const MenuState state = menu_state(list);
        const auto& group = controller(list).commands();
        for (const auto& command : list_commands()) {
            if (command.list != list) {
                continue;
            }
            if (auto action = Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(
                    group->lookup_action(std::string(command.name)))) {
                action->set_enabled(document() && available(command, state));
            }
        }
    }
}

MenuState MainLists::menu_state(ListRole list) {
    MenuState state;
    state.list = list;
    auto& view = controller(list).view();
    // A view without a model counts as empty.
    state.list_empty = view.get_model() ? view.get_model()->children().empty() : true;
    // The kind of the lists shown (the profile's setting may have changed since); without lists
    // every item that needs rows is off anyway.
    const auto* document = this->document();
    // Without a document the kind defaults to ENIGMA_2.
    state.kind = document ? document->kind() : SettingsType::ENIGMA_2;
    // bouquet_shown is set only when the fav list's key names a bouquet in the document.
    if (document && !fav_.bouquet_key().empty()) {
        if (const auto* shown = document->bouquet(fav_.bouquet_key())) {
            state.bouquet_shown = true;
            state.shown_type = shown->bouquet.type;
        }
    }
    state.entries_buffered = fav_.has_copies();
    state.bouquets_buffered = bouquets_.has_copies();
    return state;
}

// All actions are refreshed first; the widget items then follow the given list's state.
void MainLists::update_sensitivity(ListRole list) {
    update_commands();
    if (list == ListRole::ALTERNATIVES) {
        return;  // no tool button follows it
    }
    for (const auto& [id, sensitive] : item_sensitivity(menu_state(list))) {
        if (const auto found = items_.find(id); found != items_.end()) {
            found->second->set_sensitive(sensitive);
        }
    }
}

// A selection in one list clears the others, except in two cases. Fav keeps its selection while
// alternatives are selected, and alternatives keep theirs while fav is selected. Selecting in
// services or bouquets clears all three other lists.
void MainLists::clear_other_selections(ListRole list) {
    if (list != ListRole::SERVICES) {
        services_.view().get_selection()->unselect_all();
    }
    if (list == ListRole::SERVICES || list == ListRole::BOUQUETS) {
        fav_.view().get_selection()->unselect_all();
    }
    if (list != ListRole::BOUQUETS) {
        bouquets_.view().get_selection()->unselect_all();
    }
    if (list != ListRole::ALTERNATIVES) {
        alternatives_.view().get_selection()->unselect_all();
    }
}

// A view that holds the keyboard focus wins; otherwise the list last reported focused by a
// controller is used.
ListRole MainLists::focused_list() {
    ListRole list = focused_list_;
    for (const ListRole role : {ListRole::SERVICES, ListRole::FAV, ListRole::BOUQUETS}) {
        if (controller(role).view().is_focus()) {
            list = role;
        }
    }
    return list;
}

void MainLists::edit_focused() {
    switch (focused_list()) {
        case ListRole::SERVICES:
            return services_.edit_selected();
        case ListRole::FAV:
            return fav_.edit_selected();
        case ListRole::BOUQUETS:
            return bouquets_.rename_bouquet();
        case ListRole::ALTERNATIVES:
            return;
    }
}

// Nothing happens without a document or while a load runs. Kinds other than ENIGMA_2 toggle a mark
// on the shown bouquet and do nothing when none is shown. ENIGMA_2 toggles records: the services
// rows directly, or the records behind the selected fav entries.
void MainLists::toggle_focused(Flag flag) {
    const auto* document = this->document();
    if (!document || storage_.loading()) {
        return;
    }
    if (document->kind() != SettingsType::ENIGMA_2) {
        // Neutrino marks the bouquet shown.
        if (const std::string key = fav_.bouquet_key(); !key.empty()) {
            const auto mark = flag == Flag::LOCK ? document::Document::BouquetMark::LOCKED
                                                 : document::Document::BouquetMark::HIDDEN;
            storage_.edit([&](document::Document& doc) { doc.toggle_bouquet_mark(key, mark); });
        }
        return;
    }
    std::vector<document::RecordId> ids;
    switch (focused_list()) {
        case ListRole::SERVICES:
            ids = services_.selected_items();
            break;
        case ListRole::FAV:
            if (const auto* bouquet = document->bouquet(fav_.bouquet_key())) {
                for (const auto item : fav_.selected_items()) {
                    // Fav rows are entry indexes into the bouquet's records. For example, entries
                    // 0 and 5 of a four-record bouquet yield only entry 0's record; an entry
                    // holding NO_RECORD is skipped too.
                    if (item < bouquet->records.size() && bouquet->records[item] != document::NO_RECORD) {
                        ids.push_back(bouquet->records[item]);
                    }
                }
            }
            break;
        case ListRole::BOUQUETS:
        case ListRole::ALTERNATIVES:
            return;
    }
    // Without records no edit runs.
    if (ids.empty()) {
        return;
    }
    storage_.edit([&](document::Document& doc) {
        if (flag == Flag::LOCK) {
            doc.toggle_locked(ids);
        } else {
            doc.toggle_hidden(ids);
        }
    });
}

void MainLists::create_bouquets(BqGenType type) {
    if (storage_.loading()) {
        context_.show_error("Data loading in progress!");
        return;
    }
    const auto* document = this->document();
    if (!document) {
        return;
    }
    using document::GroupBy;
    // SAT and EACH_SAT group by position, PACKAGE and EACH_PACKAGE by package, and every other
    // type by service type.
    const GroupBy by = type == BqGenType::SAT || type == BqGenType::EACH_SAT           ? GroupBy::POSITION
                       : type == BqGenType::PACKAGE || type == BqGenType::EACH_PACKAGE ? GroupBy::PACKAGE
                                                                                       : GroupBy::TYPE;
    const bool each =
        type == BqGenType::EACH_SAT || type == BqGenType::EACH_PACKAGE || type == BqGenType::EACH_TYPE;
    // The bouquets are built from the rows the services model holds, in their row order.
    auto& model = services_.model();
    std::vector<document::RecordId> shown;
    shown.reserve(model.size());
    for (size_t row = 0; row < model.size(); ++row) {
        shown.push_back(model.item(row));
    }
    // The EACH_ types make one bouquet per group value. The others need exactly one selected
    // service, whose group value names the single bouquet made.
    if (each) {
        storage_.edit([&](document::Document& doc) { doc.make_bouquets_by(shown, by); });
        return;
    }
    const auto items = services_.selected_items();
    if (items.size() != 1) {
        questions_.error_dialog(items.empty() ? "No selected item!" : "Please, select only one item!");
        return;
    }
    const std::string value(document::group_value(document->record(items.front()), by));
    storage_.edit([&](document::Document& doc) { doc.make_bouquet_of(shown, by, value); });
}

// ---- Rows from one list into another ----

// Services go into the shown bouquet as the selection text of the services list names them.
void MainLists::copy_services_to_fav(bool to_end) {
    // Nothing is copied without a checked bouquet or a services selection.
    if (fav_.checked_bouquet().empty()) {
        return;
    }
    const std::string text = get_selection(ListRole::SERVICES);
    if (text.empty()) {
        return;
    }
    const size_t size = fav_.model().size();
    // With to_end and twelve fav rows the drop row is 11; with to_end and an empty fav list, or
    // without to_end, there is no drop row.
    receive_selection(to_end && size > 0 ? std::optional(size - 1) : std::nullopt, text);
}

// The copies go to the fav buffer. The later update_commands lets the commands that depend on
// buffered entries see them.
void MainLists::copy_services_as_entries() {
    const auto items = services_.selected_items();
    if (items.empty() || !document()) {
        return;
    }
    storage_.edit([&](document::Document& document) { fav_.add_copies(document.copy_services(items)); });
    update_commands();
}

// Only selections from services or fav are taken, and only into a checked bouquet. Rows are
// resolved against the source model's size. Services items are records, and fav items are entry
// indexes.
std::vector<size_t> MainLists::receive_selection(std::optional<size_t> drop_row, const std::string& text) {
    // Text the lists did not make (another application's) is ignored, as are bouquet rows.
    const auto selection = document::parse_selection(text);
    if (!selection || (selection->source != document::DragSource::SERVICES &&
                       selection->source != document::DragSource::FAV)) {
        return {};
    }
    const std::string key = fav_.checked_bouquet();
    if (key.empty()) {
        return {};
    }
    const bool services = selection->source == document::DragSource::SERVICES;
    RowsModel& model = services ? services_.model() : fav_.model();
    const auto rows = document::list_rows(*selection, model.size());
    if (!rows) {
        // The message quotes the text before the first DRAG_SEP, or the whole text when it has
        // none.
        context_.show_error("No row " + text.substr(0, text.find(document::DRAG_SEP)) + " in the list.");
        return {};
    }
    std::vector<RowsModel::Item> items;
    for (const size_t row : *rows) {
        items.push_back(model.item(row));
    }
    // Entry positions are the fav rows: the bouquet is shown in its own order.
    std::optional<size_t> drop;
    // A drop row at or past the fav list's end gives no drop position.
    if (drop_row && *drop_row < fav_.model().size()) {
        drop = fav_.model().item(*drop_row);
    }
    std::vector<size_t> placed;
    storage_.edit([&](document::Document& document) {
        placed = services ? document::drop_services(document, key, {items.begin(), items.end()}, drop)
                          : document::drop_entries(document, key, {items.begin(), items.end()}, drop);
    });
    // The placed entries become the fav selection, and the same positions are returned to the
    // caller.
    if (!placed.empty()) {
        fav_.select_entries(placed);
    }
    return placed;
}

bool MainLists::receive_drop(document::DropTarget target, const std::string& text,
                             const std::vector<std::string>& uris,
                             const std::optional<Gtk::TreeModel::Path>& row) {
    using document::DropPlan;
    // Every drop is first turned into a plan by the document layer. Each case below returns
    // whether the drop was taken; a value outside the listed kinds ends at the final false.
    const DropPlan plan = document::plan_drop(target, text, uris);
    switch (plan.kind) {
        case DropPlan::Kind::NONE:
            // An empty drop is ignored silently; a drop with content is logged before it is
            // refused.
            if (!text.empty() || !uris.empty()) {
                log("Drop ignored: not something this list takes.", LogLevel::DEBUG);
            }
            return false;
        case DropPlan::Kind::OPEN:
            open_dropped(plan.path);
            return true;
        case DropPlan::Kind::OPEN_OR_IMPORT:
            // With no document or no services there is nothing to combine with, so the path opens
            // at once. Otherwise the answer comes later and the drop counts as taken now.
            if (!document() || services_.model().size() == 0) {
                open_dropped(plan.path);
                return true;
            }
            ask_async(&context_.window, get_message("Combine with the current data?"),
                      lifeline_.bind([this, path = plan.path](bool combine) {
                          if (combine) {
                              storage_.import_data(path);
                          } else {
                              open_dropped(path);
                          }
                      }));
            return true;
        case DropPlan::Kind::IMPORT_BOUQUET:
            return bouquets_.import_bouquet_file(plan.path, row);
        case DropPlan::Kind::INSERT_ROWS:
            // A nested row path gives no drop row.
            return !receive_selection(flat_row(row), document::selection_text(plan.selection)).empty();
        case DropPlan::Kind::MOVE_BOUQUETS:
            return bouquets_.drop_rows(plan.selection, row);
        case DropPlan::Kind::ADD_ALTERNATIVES:
            return add_alternatives(plan.selection);
        case DropPlan::Kind::MOVE_ALTERNATIVES: {
            // Rows are resolved against the alternatives model's child count.
            const auto rows =
                document::list_rows(plan.selection, alternatives_.view().get_model()->children().size());
            return rows && alternatives_.move_rows(*rows, flat_row(row));
        }
        case DropPlan::Kind::ASSIGN_PICON:
            // The SERVICES target assigns to the services selection; every other target assigns to
            // fav.
            return assign_dropped_picon(
                target == document::DropTarget::SERVICES ? ListRole::SERVICES : ListRole::FAV, plan.path,
                plan.folder);
    }
    return false;
}

// This needs a document and the alternatives panel shown, plus a shown bouquet when the rows come
// from fav. A fav entry index past the bouquet's records is skipped.
bool MainLists::add_alternatives(const document::DragSelection& selection) {
    const auto* document = this->document();
    if (!document || !alternatives_.shown()) {
        return false;
    }
    const bool services = selection.source == document::DragSource::SERVICES;
    RowsModel& model = services ? services_.model() : fav_.model();
    const auto rows = document::list_rows(selection, model.size());
    const auto* bouquet = services ? nullptr : document->bouquet(fav_.bouquet_key());
    if (!rows || (!services && !bouquet)) {
        return false;
    }
    // Services rows are records; fav rows are entries, which show records.
    std::vector<document::RecordId> ids;
    for (const size_t row : *rows) {
        const auto item = model.item(row);
        if (services) {
            ids.push_back(item);
        } else if (item < bouquet->records.size()) {
            ids.push_back(bouquet->records[item]);
        }
    }
    return alternatives_.add_records(ids);
}

// A folder gets a trailing slash, so "lists" becomes "lists/". A failed directory check keeps the
// path as it was. The frame's callback opens it when set; otherwise the storage does.
void MainLists::open_dropped(const std::string& path) {
    std::error_code error;
    const bool folder = std::filesystem::is_directory(path, error);
    const std::string opened = folder && !path.ends_with('/') ? path + "/" : path;
    if (open_dropped_) {
        open_dropped_(opened);
    } else {
        storage_.open_data(opened);
    }
}

bool MainLists::assign_dropped_picon(ListRole list, const std::string& image, const std::string& folder) {
    if (!document()) {
        return false;
    }
    // Only the profile's picon folder: another folder named by a drag is never written.
    const std::string picons = context_.settings.profile_picons_path();
    std::error_code error;
    // equivalent() compares the files themselves, so another spelling of the profile's folder
    // passes. A folder that cannot be compared is refused.
    if (!std::filesystem::exists(folder, error) || !std::filesystem::equivalent(folder, picons, error)) {
        log("Picon drop ignored: " + folder + " is not the profile's picon folder.", LogLevel::WARNING);
        return false;
    }
    const auto ids = selected_picon_ids(list);
    if (ids.empty()) {
        return false;
    }
    // Every target id's cached picon is forgotten, even when nothing was written. The drop counts
    // as taken only when at least one file was written.
    const auto written = document::assign_picon(image, picons, ids);
    for (const auto& id : ids) {
        context_.picons.forget(id);
    }
    picons_buffer_.insert(picons_buffer_.end(), written.begin(), written.end());
    redraw();
    return !written.empty();
}

}  // namespace brenvik::ui
