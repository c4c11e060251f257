// The commands of the three lists, each with its keys, its popup item and what it needs: the one
// table a new list command goes into.
#include <gtkmm/accellabel.h>
#include <gtkmm/menuitem.h>

#include "base/errors.h"
#include "ui/builder.h"
#include "ui/main/list_commands.h"
#include "ui/main/main_lists.h"
#include "ui/report.h"

namespace brenvik::ui {

// Built once, on the first call. Each entry holds the list, the action name, the popup item's
// builder id (empty when the command has only keys), its accelerators, its CommandNeeds flags and
// what it runs. Names repeat across lists ("copy", "remove", "search") without clashing because
// each list has an action group of its own.
const std::vector<ListCommand>& list_commands() {
    using L = MainLists;
    constexpr auto SERVICES = ListRole::SERVICES;
    constexpr auto FAV = ListRole::FAV;
    constexpr auto BOUQUETS = ListRole::BOUQUETS;
    static const std::vector<ListCommand> commands = {
        {SERVICES,
         "to-fav",
         "services_to_fav_move_popup_item",
         {"<Primary>Insert"},
         NEEDS_ROWS,
         [](L& l) { l.copy_selected_services(false); }},
        {SERVICES,
         "to-fav-end",
         "services_to_fav_end_move_popup_item",
         {"<Primary>BackSpace"},
         NEEDS_ROWS,
         [](L& l) { l.copy_selected_services(true); }},
        {SERVICES,
         "copy",
         "services_copy_popup_item",
         {"<Primary>c"},
         NEEDS_ROWS,
         [](L& l) { l.copy_selected_services_as_entries(); }},
        {SERVICES,
         "edit",
         "services_edit_popup_item",
         {"<Primary>e"},
         NEEDS_ROWS,
         [](L& l) { l.edit_selected(ListRole::SERVICES); }},
        {SERVICES, "add", "services_add_new_popup_item", {}, NEEDS_ROWS, [](L& l) { l.add_service(); }},
        {SERVICES,
         "rename",
         "",
         {"F2", "<Primary>r"},
         NEEDS_ROWS,
         [](L& l) { l.rename_selected(ListRole::SERVICES); }},
        {SERVICES,
         "remove",
         "services_remove_popup_item",
         {"Delete"},
         NEEDS_ROWS,
         [](L& l) { l.delete_selected_services(); }},
        {SERVICES,
         "search",
         "",
         {"<Primary>f"},
         NEEDS_NOTHING,
         [](L& l) { l.start_search(ListRole::SERVICES); }},

        {FAV,
         "edit",
         "fav_edit_popup_item",
         {"<Primary>e"},
         NEEDS_ROWS,
         [](L& l) { l.edit_selected(ListRole::FAV); }},
        {FAV,
         "cut",
         "fav_cut_popup_item",
         {"<Primary>x"},
         NEEDS_ROWS,
         [](L& l) { l.copy_selected_entries(true); }},
        {FAV,
         "copy",
         "fav_copy_popup_item",
         {"<Primary>c"},
         NEEDS_ROWS,
         [](L& l) { l.copy_selected_entries(false); }},
        {FAV,
         "paste",
         "fav_paste_popup_item",
         {"<Primary>v"},
         NEEDS_ENTRIES_COPIED,
         [](L& l) { l.paste_entries(); }},
        {FAV,
         "insert-marker",
         "fav_insert_marker_popup_item",
         {},
         NEEDS_BOUQUET_SHOWN | NEEDS_ENIGMA,
         [](L& l) { l.insert_marker(); }},
        {FAV,
         "insert-space",
         "fav_insert_space_popup_item",
         {},
         NEEDS_ROWS | NEEDS_ENIGMA,
         [](L& l) { l.insert_space(); }},
        {FAV,
         "rename",
         "fav_rename_popup_item",
         {"F2", "<Primary>r"},
         NEEDS_ROWS,
         [](L& l) { l.rename_selected(ListRole::FAV); }},
        {FAV,
         "rename-for-bouquet",
         "fav_rename_for_bouquet_popup_item",
         {},
         NEEDS_ROWS | NEEDS_ENIGMA,
         [](L& l) { l.rename_for_bouquet(); }},
        {FAV,
         "default-name",
         "fav_default_name_popup_item",
         {},
         NEEDS_ROWS | NEEDS_ENIGMA,
         [](L& l) { l.set_default_name(); }},
        {FAV,
         "remove",
         "fav_remove_popup_item",
         {"Delete"},
         NEEDS_ROWS,
         [](L& l) { l.delete_selected_entries(); }},
        {FAV, "search", "", {"<Primary>f"}, NEEDS_NOTHING, [](L& l) { l.start_search(ListRole::FAV); }},

        {BOUQUETS,
         "new",
         "bouquets_new_popup_item",
         {"<Primary>Insert"},
         NEEDS_ROWS,
         [](L& l) { l.new_bouquet(); }},
        {BOUQUETS,
         "rename",
         "bouquets_edit_popup_item",
         {"F2", "<Primary>r"},
         NEEDS_ROWS,
         [](L& l) { l.rename_bouquet(); }},
        {BOUQUETS,
         "cut",
         "bouquets_cut_popup_item",
         {"<Primary>x"},
         NEEDS_ROWS,
         [](L& l) { l.copy_selected_bouquets(true); }},
        {BOUQUETS,
         "copy",
         "bouquets_copy_popup_item",
         {"<Primary>c"},
         NEEDS_ROWS,
         [](L& l) { l.copy_selected_bouquets(false); }},
        {BOUQUETS,
         "paste",
         "bouquets_paste_popup_item",
         {"<Primary>v"},
         NEEDS_ROWS | NEEDS_BOUQUETS_COPIED,
         [](L& l) { l.paste_bouquets(); }},
        {BOUQUETS,
         "remove",
         "bouquets_remove_popup_item",
         {"Delete"},
         NEEDS_ROWS,
         [](L& l) { l.delete_selected_bouquets(); }},
    };
    return commands;
}

// The name of a list's action group. BOUQUETS, and any value the switch does not name, fall
// through to "bouquets".
std::string_view group_of(ListRole list) {
    switch (list) {
        case ListRole::SERVICES:
            return "services";
        case ListRole::FAV:
            return "fav";
        case ListRole::BOUQUETS:
            break;
    }
    return "bouquets";
}

// The full action name a popup item refers to, e.g. "fav.paste": the group is inserted on the
// list's view under this prefix.
std::string action_of(const ListCommand& command) {
    return std::string(group_of(command.list)) + "." + std::string(command.name);
}

// Each need flag can only veto, so a command with NEEDS_NOTHING is always available. For example,
// the fav list's insert-marker with a bouquet shown is unavailable unless the settings are
// Enigma2.
bool available(const ListCommand& command, const MenuState& state) {
    const auto needs = [&command](CommandNeeds need) { return (command.needs & need) != 0; };
    return !(needs(NEEDS_ROWS) && state.list_empty) &&
           !(needs(NEEDS_ENTRIES_COPIED) && !state.entries_buffered) &&
           !(needs(NEEDS_BOUQUETS_COPIED) && !state.bouquets_buffered) &&
           !(needs(NEEDS_BOUQUET_SHOWN) && !state.bouquet_shown) &&
           !(needs(NEEDS_ENIGMA) && state.kind != SettingsType::ENIGMA_2);
}

// Creates one SimpleActionGroup per list, inserts it on that list's view under group_of's name and
// keeps it in command_groups_ at the role's index, which update_commands reads back.
void MainLists::init_commands(const Glib::RefPtr<Gtk::Builder>& builder) {
    for (const ListRole list : {ListRole::SERVICES, ListRole::FAV, ListRole::BOUQUETS}) {
        auto group = Gio::SimpleActionGroup::create();
        view_of(list).insert_action_group(std::string(group_of(list)), group);
        command_groups_[static_cast<size_t>(list)] = group;
    }
    // What a command needs changes with every edit, filter and selection: its state is brought up
    // to date before the window resolves a key, and before a menu shows.
    context_.window.signal_key_press_event().connect(
        [this](GdkEventKey*) {
            update_commands();
            return false;
        },
        false);
    // Every command gets an action, whether or not it has a popup item. Its run is wrapped in
    // guard, so a thrown error reaches show_error instead of leaving the handler.
    for (const auto& command : list_commands()) {
        auto action = Gio::SimpleAction::create(std::string(command.name));
        action->signal_activate().connect(lifeline_.bind([this, run = command.run](const Glib::VariantBase&) {
            guard([&] { run(*this); }, context_.show_error);
        }));
        command_groups_[static_cast<size_t>(command.list)]->add_action(action);
        // Commands with only keys, such as the services list's rename and both searches, have no
        // popup item to bind.
        if (command.item.empty()) {
            continue;
        }
        auto& item = get_widget<Gtk::MenuItem>(builder, std::string(command.item));
        // Binds the item to the action, so the item follows the action's enabled state.
        gtk_actionable_set_action_name(GTK_ACTIONABLE(item.gobj()), action_of(command).c_str());
        // The item's menu is a popup of its own: the label shows the keys the application declared.
        if (auto* label = dynamic_cast<Gtk::AccelLabel*>(item.get_child()); label && !command.keys.empty()) {
            guint key = 0;
            GdkModifierType modifiers{};
            gtk_accelerator_parse(std::string(command.keys.front()).c_str(), &key, &modifiers);
            label->set_accel(key, static_cast<Gdk::ModifierType>(modifiers));
        }
    }
}

// Works out each list's MenuState once, then enables that list's actions from it. An action that
// cannot be looked up as a SimpleAction is skipped.
void MainLists::update_commands() {
    for (const ListRole list : {ListRole::SERVICES, ListRole::FAV, ListRole::BOUQUETS}) {
        const MenuState state = menu_state(list);
        auto& group = command_groups_[static_cast<size_t>(list)];
        for (const auto& command : list_commands()) {
            if (command.list != list) {
                continue;
            }
            if (auto action = Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(
                    group->lookup_action(std::string(command.name)))) {
                // With no document loaded every command is disabled, including the searches, which
                // need nothing else.
                action->set_enabled(document_ && available(command, state));
            }
        }
    }
}

void MainLists::start_search(ListRole list) {
    // Any list other than FAV uses the services search. If the search is absent, nothing happens.
    auto& search = list == ListRole::FAV ? fav_search_ : services_search_;
    if (search) {
        search->activate();
    }
}

}  // namespace brenvik::ui
