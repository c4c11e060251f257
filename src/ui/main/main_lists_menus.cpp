// The popup menus of the three lists, the sensitivity of the tool buttons, the pointer and focus
// handling, and the commands that only the menus and keys start.
#include <gtkmm/menu.h>

#include <algorithm>

#include "base/errors.h"
#include "base/text.h"
#include "ui/builder.h"
#include "ui/dialogs.h"
#include "ui/enums.h"
#include "ui/main/main_lists.h"
#include "ui/resources.h"

namespace brenvik::ui {

// Finds the three popup menus and attaches each to its list's view, then registers the widgets
// whose sensitivity follows the focused list, and only after that connects the pointer, menu-key
// and focus handlers. Every handler reaches update_sensitivity, which only touches widgets already
// in items_, so this order keeps the first focus or press from finding an empty table.
void MainLists::init_menus(const Glib::RefPtr<Gtk::Builder>& builder) {
    services_menu_ = &get_widget<Gtk::Menu>(builder, "services_popup_menu");
    fav_menu_ = &get_widget<Gtk::Menu>(builder, "fav_popup_menu");
    bouquets_menu_ = &get_widget<Gtk::Menu>(builder, "bouquets_popup_menu");
    // Attached, a menu finds the actions of its list's view.
    services_menu_->attach_to_widget(services_.view());
    fav_menu_->attach_to_widget(fav_.view());
    bouquets_menu_->attach_to_widget(bouquets_view_);
    init_commands(builder);

    // Items of commands still to come are not in the UI file yet, or stay off until their
    // commands exist (the IPTV commands: the item's sensitivity also enables their actions).
    static constexpr std::string_view WAITING[] = {"fav_iptv_popup_item", "iptv_menu_button"};
    // The state is a default one because only the ids are wanted here. Every id the rules know
    // comes back for any state, since each group is set at least once, so one call lists them all.
    for (const auto& [id, sensitive] : item_sensitivity({})) {
        // Ids in WAITING never enter items_, so update_sensitivity never changes them and they
        // keep the sensitivity the UI file gives them.
        if (std::find(std::begin(WAITING), std::end(WAITING), id) != std::end(WAITING)) {
            continue;
        }
        // An id the UI file lacks gives a null object, and an object that is not a widget fails
        // the cast; both are skipped, so items_ holds only real widgets.
        if (auto* widget = dynamic_cast<Gtk::Widget*>(builder->get_object(std::string(id)).get())) {
            items_.emplace(id, widget);
        }
    }
    update_commands();

    for (const ListRole list : {ListRole::SERVICES, ListRole::FAV, ListRole::BOUQUETS}) {
        auto& view = view_of(list);
        // Connected before the default handler (false), so the press is seen before the view moves
        // its own selection, and returning true keeps the view from handling it at all.
        view.signal_button_press_event().connect(
            [this, list](GdkEventButton* event) { return on_view_button_press(list, event); }, false);
        // The menu key and Shift+F10.
        view.signal_popup_menu().connect([this, list] {
            show_popup(list, nullptr);
            return true;
        });
        // Records which list is focused and refreshes the items for it; returning false lets the
        // view's own focus handling go on.
        view.signal_focus_in_event().connect([this, list](GdkEventFocus*) {
            focused_list_ = list;
            update_sensitivity(list);
            return false;
        });
    }
}

// Any role other than SERVICES and FAV, ALTERNATIVES included, falls through to the bouquets view.
Gtk::TreeView& MainLists::view_of(ListRole list) {
    switch (list) {
        case ListRole::SERVICES:
            return services_.view();
        case ListRole::FAV:
            return fav_.view();
        case ListRole::BOUQUETS:
            break;
    }
    return bouquets_view_;
}

// As in view_of, every role but SERVICES and FAV gets the bouquets menu.
Gtk::Menu& MainLists::popup_menu(ListRole list) {
    switch (list) {
        case ListRole::SERVICES:
            return *services_menu_;
        case ListRole::FAV:
            return *fav_menu_;
        case ListRole::BOUQUETS:
            break;
    }
    return *bouquets_menu_;
}

// view_of is not const, hence the cast. A view without a model counts as empty, so every item that
// needs rows turns off.
MenuState MainLists::menu_state(ListRole list) const {
    MenuState state;
    state.list = list;
    auto& view = const_cast<MainLists&>(*this).view_of(list);
    state.list_empty = view.get_model() ? view.get_model()->children().empty() : true;
    // The kind of the lists shown (the profile's setting may have changed since); without lists
    // every item that needs rows is off anyway.
    state.kind = document_ ? document_->kind() : SettingsType::ENIGMA_2;
    // bouquet_shown needs both a key in the fav list and a bouquet the document still finds under
    // it. A key whose bouquet was removed leaves bouquet_shown false and shown_type empty.
    if (document_ && !fav_.bouquet_key().empty()) {
        if (const auto* shown = document_->bouquet(fav_.bouquet_key())) {
            state.bouquet_shown = true;
            state.shown_type = shown->bouquet.type;
        }
    }
    state.entries_buffered = !rows_buffer_.empty();
    state.bouquets_buffered = !bouquets_buffer_.empty();
    return state;
}

// Commands are refreshed first; then each rule flag is applied only to ids registered in
// init_menus, and the rest are ignored.
void MainLists::update_sensitivity(ListRole list) {
    update_commands();
    for (const auto& [id, sensitive] : item_sensitivity(menu_state(list))) {
        if (const auto found = items_.find(id); found != items_.end()) {
            found->second->set_sensitive(sensitive);
        }
    }
}

// A press in one list ends the selection of the others, so that a command never acts on rows the
// user no longer sees chosen; a secondary press opens the list's menu.
bool MainLists::on_view_button_press(ListRole list, GdkEventButton* event) {
    // Double and triple presses come with their own event types and go to the view untouched, so
    // they neither clear selections nor open a menu.
    if (event->type != GDK_BUTTON_PRESS) {
        return false;
    }
    clear_other_selections(list);
    // A plain primary press on a row that is already selected sets select_enabled_ to false. A
    // press on an unselected row or on empty space sets it to true, and with Ctrl or Shift held it
    // keeps its last value.
    if (event->button == GDK_BUTTON_PRIMARY && !(event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK))) {
        // A press on a selected row may start a drag of the whole selection.
        Gtk::TreeModel::Path path;
        auto& view = view_of(list);
        select_enabled_ =
            !(view.get_path_at_pos(static_cast<int>(event->x), static_cast<int>(event->y), path) &&
              view.get_selection()->is_selected(path));
    }
    // Any other button goes on to the view's default handling.
    if (event->button != GDK_BUTTON_SECONDARY) {
        return false;
    }
    // A row that is not selected becomes the selection, as the user points at it.
    auto& view = view_of(list);
    Gtk::TreeModel::Path path;
    Gtk::TreeViewColumn* column = nullptr;
    int cell_x = 0;
    int cell_y = 0;
    // When the pointer is on a selected row, the whole selection stays, so the menu acts on every
    // selected row. A press on empty space leaves the selection as it is.
    if (view.get_path_at_pos(static_cast<int>(event->x), static_cast<int>(event->y), path, column, cell_x,
                             cell_y) &&
        !view.get_selection()->is_selected(path)) {
        view.set_cursor(path);
    }
    // With the event, the menu opens at the pointer. Returning true stops the view from handling
    // the secondary press itself.
    show_popup(list, reinterpret_cast<const GdkEvent*>(event));
    return true;
}

// The services and bouquets selections are cleared for every other role. The fav selection is
// cleared only for SERVICES and BOUQUETS, so for ALTERNATIVES the fav rows stay selected;
// ALTERNATIVES, for example, clears services and bouquets only.
void MainLists::clear_other_selections(ListRole list) {
    if (list != ListRole::SERVICES) {
        services_.view().get_selection()->unselect_all();
    }
    if (list == ListRole::SERVICES || list == ListRole::BOUQUETS) {
        fav_.view().get_selection()->unselect_all();
    }
    if (list != ListRole::BOUQUETS) {
        bouquets_view_.get_selection()->unselect_all();
    }
}

// Clears again because the keyboard path has no press to do it. Sensitivity is updated for this
// list before the menu shows. Without an event, the menu's top-left corner is put at the centre of
// the view.
void MainLists::show_popup(ListRole list, const GdkEvent* event) {
    clear_other_selections(list);
    update_sensitivity(list);
    auto& menu = popup_menu(list);
    if (event) {
        menu.popup_at_pointer(event);
    } else {
        menu.popup_at_widget(&view_of(list), Gdk::GRAVITY_CENTER, Gdk::GRAVITY_NORTH_WEST, nullptr);
    }
}

// ---- Commands of the menus ----

std::vector<size_t> MainLists::selected_entries() const {
    // The fav rows' items are entry positions. They are sorted ascending, so front() is the
    // topmost selected entry whatever order the selection reports.
    auto& self = const_cast<MainLists&>(*this);
    const auto items = selected_items(self.fav_.view(), self.fav_.model());
    std::vector<size_t> positions(items.begin(), items.end());
    std::sort(positions.begin(), positions.end());
    return positions;
}

// An empty result means failure, and the error has already been shown, so callers simply return on
// an empty key.
std::string MainLists::checked_bouquet() const {
    if (fav_.bouquet_key().empty() || !document_ || !document_->bouquet(fav_.bouquet_key())) {
        context_.show_error("Error. No bouquet is selected!");
        return {};
    }
    return fav_.bouquet_key();
}

// More than one selected entry is always reported. None is reported only when report_none is set,
// and both cases give nullopt.
std::optional<size_t> MainLists::single_selected_entry(bool report_none) const {
    const auto positions = selected_entries();
    if (positions.size() > 1) {
        show_error_dialog("Please, select only one item!");
        return std::nullopt;
    }
    if (positions.empty()) {
        if (report_none) {
            show_error_dialog("No selected item!");
        }
        return std::nullopt;
    }
    return positions.front();
}

// The copies are appended to rows_buffer_, so earlier copies stay buffered. Commands are refreshed
// so that paste can turn on.
void MainLists::copy_selected_services_as_entries() {
    const auto items = selected_items(services_.view(), services_.model());
    if (items.empty() || !document_) {
        return;
    }
    edit([&](document::Document& document) {
        auto copies = document.copy_services(items);
        rows_buffer_.insert(rows_buffer_.end(), copies.begin(), copies.end());
    });
    update_commands();
}

// The marker goes before the topmost selected entry, or with no selection before is nullopt. The
// key and position are captured by value because the text arrives later from the dialog.
void MainLists::insert_marker() {
    const std::string key = checked_bouquet();
    if (key.empty()) {
        return;
    }
    const auto positions = selected_entries();
    const std::optional<size_t> before = positions.empty() ? std::nullopt : std::optional(positions.front());
    ask_text({}, [this, key, before](const std::string& text) {
        // Text of only blanks is refused after the dialog, and the document stays unchanged.
        if (trim(text).empty()) {
            show_error_dialog("The text of marker is empty, please try again!");
            return;
        }
        edit([&](document::Document& document) { document.insert_marker(key, before, text); });
        // With nothing selected before, row 0 is selected.
        select_entries({before.value_or(0)});
    });
}

// Like insert_marker, but without asking for text.
void MainLists::insert_space() {
    const std::string key = checked_bouquet();
    if (key.empty()) {
        return;
    }
    const auto positions = selected_entries();
    const std::optional<size_t> before = positions.empty() ? std::nullopt : std::optional(positions.front());
    edit([&](document::Document& document) { document.insert_space(key, before); });
    select_entries({before.value_or(0)});
}

// A bouquet row goes to rename_bouquet. A service is renamed in the document. A fav entry is
// renamed by its position in the shown bouquet, and several selected rows are refused with an
// error.
void MainLists::rename_selected(ListRole list) {
    if (!document_) {
        return;
    }
    if (list == ListRole::BOUQUETS) {
        rename_bouquet();
        return;
    }
    if (list == ListRole::SERVICES) {
        const auto items = selected_items(services_.view(), services_.model());
        if (items.size() > 1) {
            context_.show_error("Please, select only one item!");
            return;
        }
        if (items.empty()) {
            return;
        }
        ask_text(std::string(document_->record(items.front()).service()),
                 [this, id = items.front()](const std::string& name) {
                     edit([&](document::Document& document) { document.rename_service(id, name); });
                 });
        return;
    }
    const std::string key = fav_.bouquet_key();
    const auto positions = selected_entries();
    if (positions.size() > 1) {
        context_.show_error("Please, select only one item!");
        return;
    }
    if (key.empty() || positions.empty()) {
        return;
    }
    const auto* bouquet = document_->bouquet(key);
    const size_t position = positions.front();
    if (!bouquet || position >= bouquet->records.size()) {
        return;
    }
    const auto& entry = bouquet->bouquet.services[position];
    const auto id = bouquet->records[position];
    std::string name;
    // An entry without a record (NO_RECORD) has no service name, so the dialog starts from the
    // document's text for the missing entry.
    if (id != document::NO_RECORD) {
        name = document_->record(id).service();
    } else {
        name = document::missing_entry_text(entry);
    }
    ask_text(name, [this, key, position, name](const std::string& text) {
        // Text left unchanged makes no edit, so the document is not marked modified.
        if (text == name) {
            return;
        }
        edit([&](document::Document& document) { document.rename_entry(key, position, text); });
        select_entries({position});
    });
}

// Errors for no bouquet, for several entries and for no entry are shown by the two checks it
// calls. document_ is non-null here, since checked_bouquet returns a key only when a document
// exists.
std::optional<MainLists::ChosenEntry> MainLists::single_entry_of_shown_bouquet() const {
    const std::string key = checked_bouquet();
    if (key.empty()) {
        return std::nullopt;
    }
    const auto position = single_selected_entry(true);
    const auto* bouquet = document_->bouquet(key);
    if (!position || !bouquet || *position >= bouquet->records.size()) {
        return std::nullopt;
    }
    return ChosenEntry{key, *position, bouquet};
}

void MainLists::rename_for_bouquet() {
    const auto chosen = single_entry_of_shown_bouquet();
    if (!chosen) {
        return;
    }
    const auto& entry = chosen->bouquet->bouquet.services[chosen->position];
    const auto id = chosen->bouquet->records[chosen->position];
    // Only plain entries that have a record may carry a custom name. Markers, spaces and missing
    // services are refused.
    if (entry.type != BqServiceType::DEFAULT || id == document::NO_RECORD) {
        context_.show_error("Not allowed in this context!");
        return;
    }
    // The dialog starts from the custom name when one is set, otherwise from the service's name.
    // The result is set as the custom name at this position in this bouquet, and the service
    // itself is not renamed.
    const auto custom = document_->custom_name(*chosen->bouquet, chosen->position);
    const std::string shown(custom ? *custom : document_->record(id).service());
    ask_text(shown, [this, key = chosen->key, position = chosen->position](const std::string& name) {
        edit([&](document::Document& document) { document.set_custom_name(key, position, name); });
        select_entries({position});
    });
}

void MainLists::set_default_name() {
    const auto chosen = single_entry_of_shown_bouquet();
    if (!chosen) {
        return;
    }
    // An entry without a custom name is refused with an error, and no edit is made.
    if (!document_->custom_name(*chosen->bouquet, chosen->position)) {
        context_.show_error("No changes required!");
        return;
    }
    edit([&](document::Document& document) {
        // nullopt removes the custom name, so the entry shows its service's name again.
        document.set_custom_name(chosen->key, chosen->position, std::nullopt);
    });
    select_entries({chosen->position});
}

// In the bouquets tree, a path of depth 1 is a top-level row and depth 2 is a bouquet. A lone
// top-level row is refused. In a mixed selection, the top-level rows are skipped: for example,
// rows "0" and "0:2" remove only the bouquet at "0:2".
void MainLists::delete_selected_bouquets() {
    if (!document_) {
        return;
    }
    const auto selected = bouquets_view_.get_selection()->get_selected_rows();
    if (selected.size() == 1 && selected.front().size() == 1) {
        context_.show_error("This item is not allowed to be removed!");
        return;
    }
    const auto& columns = bouquets_columns();
    std::vector<std::string> keys;
    for (const auto& path : selected) {
        if (path.size() == 2) {
            const auto row = *bouquets_->get_iter(path);
            // Each bouquet's key is rebuilt from its name and type columns, as the document keys
            // bouquets.
            keys.push_back(document::bouquet_key(Glib::ustring(row[columns.name]).raw(),
                                                 Glib::ustring(row[columns.type]).raw()));
        }
    }
    if (keys.empty()) {
        return;
    }
    edit([&](document::Document& document) { document.remove_bouquets(keys); });
    // Removing bouquets may leave the list empty, which turns off the items that need rows.
    update_sensitivity(ListRole::BOUQUETS);
}

// ---- Selection texts ----

std::string MainLists::get_selection(ListRole list) const {
    // Each selected tree path becomes a list of indices, so bouquet path "1:3" becomes {1, 3}. An
    // empty selection gives an empty string, not a serialized empty selection.
    auto& self = const_cast<MainLists&>(*this);
    document::DragSelection selection;
    // ALTERNATIVES, like BOUQUETS, is sent as a bouquets selection.
    selection.source = list == ListRole::SERVICES ? document::DragSource::SERVICES
                       : list == ListRole::FAV    ? document::DragSource::FAV
                                                  : document::DragSource::BOUQUETS;
    for (const auto& path : self.view_of(list).get_selection()->get_selected_rows()) {
        document::RowPath row;
        for (const int index : path) {
            row.push_back(static_cast<size_t>(index));
        }
        selection.rows.push_back(std::move(row));
    }
    return selection.rows.empty() ? std::string() : document::selection_text(selection);
}

std::vector<size_t> MainLists::receive_selection(std::optional<size_t> drop_row, const std::string& text) {
    // Text the lists did not make (another application's) is ignored, as are bouquet rows.
    const auto selection = document::parse_selection(text);
    if (!selection || (selection->source != document::DragSource::SERVICES &&
                       selection->source != document::DragSource::FAV)) {
        return {};
    }
    // Selected rows are dropped only into the bouquet shown in the fav list.
    const std::string key = checked_bouquet();
    if (key.empty()) {
        return {};
    }
    const bool services = selection->source == document::DragSource::SERVICES;
    RowsModel& model = services ? services_.model() : fav_.model();
    // list_rows checks the rows against the current size of the source model. Rows it rejects
    // produce the error below and no change.
    const auto rows = document::list_rows(*selection, model.size());
    if (!rows) {
        // The message shows the text before the first DRAG_SEP, or the whole text when there is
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
    // A drop below the last fav row leaves drop empty.
    if (drop_row && *drop_row < fav_.model().size()) {
        drop = fav_.model().item(*drop_row);
    }
    std::vector<size_t> placed;
    edit([&](document::Document& document) {
        placed = services ? document::drop_services(document, key, {items.begin(), items.end()}, drop)
                          : document::drop_entries(document, key, {items.begin(), items.end()}, drop);
    });
    // The placed positions are selected and returned; an empty result selects nothing.
    if (!placed.empty()) {
        select_entries(placed);
    }
    return placed;
}

}  // namespace brenvik::ui
