// The commands of the three lists, each with its keys, its popup item and what it needs: the one
// table a new list command goes into. Each runs a command of its list's controller, or of
// `MainLists` when it carries rows from one list into another.
#include "ui/main/list_commands.h"

#include "ui/main/main_lists.h"

namespace brenvik::ui {

// Built on the first call and kept for the program's life, so every call returns the same vector
// and references into it stay valid.
const std::vector<ListCommand>& list_commands() {
    using L = MainLists;
    // Short aliases keep each row of the table on few lines.
    constexpr auto SERVICES = ListRole::SERVICES;
    constexpr auto FAV = ListRole::FAV;
    constexpr auto BOUQUETS = ListRole::BOUQUETS;
    constexpr auto ALTERNATIVES = ListRole::ALTERNATIVES;
    // Each row gives, in the member order of `ListCommand`, the list, the action name, the popup
    // item id, the accelerators, the needs and the runner. The same name ("copy", "remove") and
    // the same keys ("<Primary>c", "Delete") recur across lists, since each list has its own
    // action group and keys act on the focused view. A row with an empty item is reached by keys
    // only, and one with no keys only from the popup. Fav paste needs a buffer but no rows, and
    // insert-marker needs a shown bouquet instead of rows, so both stay enabled on an empty
    // bouquet.
    static const std::vector<ListCommand> commands = {
        {SERVICES,
         "to-fav",
         "services_to_fav_move_popup_item",
         {"<Primary>Insert"},
         NEEDS_ROWS,
         [](L& l) { l.copy_services_to_fav(false); }},
        {SERVICES,
         "to-fav-end",
         "services_to_fav_end_move_popup_item",
         {"<Primary>BackSpace"},
         NEEDS_ROWS,
         [](L& l) { l.copy_services_to_fav(true); }},
        {SERVICES,
         "copy",
         "services_copy_popup_item",
         {"<Primary>c"},
         NEEDS_ROWS,
         [](L& l) { l.copy_services_as_entries(); }},
        {SERVICES,
         "edit",
         "services_edit_popup_item",
         {"<Primary>e"},
         NEEDS_ROWS,
         [](L& l) { l.services().edit_selected(); }},
        {SERVICES,
         "add",
         "services_add_new_popup_item",
         {},
         NEEDS_ROWS,
         [](L& l) { l.services().add_service(); }},
        {SERVICES,
         "rename",
         "",
         {"F2", "<Primary>r"},
         NEEDS_ROWS,
         [](L& l) { l.services().rename_selected(); }},
        {SERVICES,
         "remove",
         "services_remove_popup_item",
         {"Delete"},
         NEEDS_ROWS,
         [](L& l) { l.services().delete_selected(); }},
        {SERVICES, "search", "", {"<Primary>f"}, NEEDS_NOTHING, [](L& l) { l.services().start_search(); }},

        {FAV,
         "edit",
         "fav_edit_popup_item",
         {"<Primary>e"},
         NEEDS_ROWS,
         [](L& l) { l.fav().edit_selected(); }},
        {FAV, "locate", "fav_locate_popup_item", {}, NEEDS_ROWS, [](L& l) { l.fav().locate_in_services(); }},
        {FAV,
         "cut",
         "fav_cut_popup_item",
         {"<Primary>x"},
         NEEDS_ROWS,
         [](L& l) { l.fav().copy_selected(true); }},
        {FAV,
         "copy",
         "fav_copy_popup_item",
         {"<Primary>c"},
         NEEDS_ROWS,
         [](L& l) { l.fav().copy_selected(false); }},
        {FAV,
         "paste",
         "fav_paste_popup_item",
         {"<Primary>v"},
         NEEDS_ENTRIES_COPIED,
         [](L& l) { l.fav().paste(); }},
        {FAV,
         "insert-marker",
         "fav_insert_marker_popup_item",
         {},
         NEEDS_BOUQUET_SHOWN | NEEDS_ENIGMA,
         [](L& l) { l.fav().insert_marker(); }},
        {FAV,
         "insert-space",
         "fav_insert_space_popup_item",
         {},
         NEEDS_ROWS | NEEDS_ENIGMA,
         [](L& l) { l.fav().insert_space(); }},
        {FAV,
         "rename",
         "fav_rename_popup_item",
         {"F2", "<Primary>r"},
         NEEDS_ROWS,
         [](L& l) { l.fav().rename_selected(); }},
        {FAV,
         "rename-for-bouquet",
         "fav_rename_for_bouquet_popup_item",
         {},
         NEEDS_ROWS | NEEDS_ENIGMA,
         [](L& l) { l.fav().rename_for_bouquet(); }},
        {FAV,
         "default-name",
         "fav_default_name_popup_item",
         {},
         NEEDS_ROWS | NEEDS_ENIGMA,
         [](L& l) { l.fav().set_default_name(); }},
        {FAV,
         "remove",
         "fav_remove_popup_item",
         {"Delete"},
         NEEDS_ROWS,
         [](L& l) { l.fav().delete_selected(); }},
        {FAV, "search", "", {"<Primary>f"}, NEEDS_NOTHING, [](L& l) { l.fav().start_search(); }},
        {FAV,
         "add-alt",
         "fav_add_alt_popup_item",
         {},
         NEEDS_ROWS | NEEDS_ENIGMA,
         [](L& l) { l.fav().add_alternatives(); }},
        {ALTERNATIVES,
         "remove",
         "alt_remove_popup_item",
         {"Delete"},
         NEEDS_ROWS,
         [](L& l) { l.alternatives().remove_selected(); }},

        {BOUQUETS,
         "new",
         "bouquets_new_popup_item",
         {"<Primary>Insert"},
         NEEDS_ROWS,
         [](L& l) { l.bouquets().new_bouquet(); }},
        {BOUQUETS,
         "rename",
         "bouquets_edit_popup_item",
         {"F2", "<Primary>r"},
         NEEDS_ROWS,
         [](L& l) { l.bouquets().rename_bouquet(); }},
        {BOUQUETS,
         "cut",
         "bouquets_cut_popup_item",
         {"<Primary>x"},
         NEEDS_ROWS,
         [](L& l) { l.bouquets().copy_selected(true); }},
        {BOUQUETS,
         "copy",
         "bouquets_copy_popup_item",
         {"<Primary>c"},
         NEEDS_ROWS,
         [](L& l) { l.bouquets().copy_selected(false); }},
        {BOUQUETS,
         "paste",
         "bouquets_paste_popup_item",
         {"<Primary>v"},
         NEEDS_ROWS | NEEDS_BOUQUETS_COPIED,
         [](L& l) { l.bouquets().paste(); }},
        {BOUQUETS,
         "remove",
         "bouquets_remove_popup_item",
         {"Delete"},
         NEEDS_ROWS,
         [](L& l) { l.bouquets().delete_selected(); }},
    };
    // Two services commands call `MainLists` directly because they write into the fav list; every
    // other runner goes through its list's controller.
    return commands;
}

// BOUQUETS breaks to the return below the switch, which also catches any value outside the enum,
// so every path returns a group name.
std::string_view group_of(ListRole list) {
    switch (list) {
        case ListRole::SERVICES:
            return "services";
        case ListRole::FAV:
            return "fav";
        case ListRole::ALTERNATIVES:
            return "alt";
        case ListRole::BOUQUETS:
            break;
    }
    return "bouquets";
}

// Joins group and name with a dot into the detailed action name a widget resolves: FAV with "cut"
// gives "fav.cut".
std::string action_of(const ListCommand& command) {
    return std::string(group_of(command.list)) + "." + std::string(command.name);
}

// A command is available unless one of its need flags is set and the state lacks it; NEEDS_NOTHING
// sets no flag, so such commands are always available.
bool available(const ListCommand& command, const MenuState& state) {
    // Tests one flag against the command's bit set.
    const auto needs = [&command](CommandNeeds need) { return (command.needs & need) != 0; };
    // For example "insert-space" has NEEDS_ROWS | NEEDS_ENIGMA, so it is off both for an empty
    // list and for settings of a kind other than Enigma2.
    return !(needs(NEEDS_ROWS) && state.list_empty) &&
           !(needs(NEEDS_ENTRIES_COPIED) && !state.entries_buffered) &&
           !(needs(NEEDS_BOUQUETS_COPIED) && !state.bouquets_buffered) &&
           !(needs(NEEDS_BOUQUET_SHOWN) && !state.bouquet_shown) &&
           !(needs(NEEDS_ENIGMA) && state.kind != SettingsType::ENIGMA_2);
}

}  // namespace brenvik::ui
