#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/main/menu_rules.h"

namespace brenvik::ui {

class MainLists;

// What a list command needs of its list, besides a document: flags.
enum CommandNeeds : unsigned {
    NEEDS_NOTHING = 0,
    NEEDS_ROWS = 1u << 0,
    NEEDS_ENTRIES_COPIED = 1u << 1,
    NEEDS_BOUQUETS_COPIED = 1u << 2,
    NEEDS_BOUQUET_SHOWN = 1u << 3,
    // Only Enigma2 files can hold what it makes.
    NEEDS_ENIGMA = 1u << 4,
};

// A command of one of the main lists: an action of the list's action group, "fav.cut", which the
// list's view carries, so that its keys act while that list has the focus (resolved by the
// toolkit from the focused widget, on the key's press, by key code whatever the layout). Its popup
// item is bound to the action and follows its enabled state. A new list command is one row of
// `list_commands`.
struct ListCommand {
    ListRole list;
    std::string_view name;
    // The popup item bound to the action; empty for a command of keys only.
    std::string_view item;
    // Accelerators in the toolkit's notation ("<Primary>c"); the first is shown beside the item.
    std::vector<std::string_view> keys;
    unsigned needs = NEEDS_ROWS;
    // Runs the command on the controller of its list (`lists.fav().paste()`), or on the lists
    // when it spans them.
    void (*run)(MainLists& lists) = nullptr;
};

const std::vector<ListCommand>& list_commands();

// The action group of a list: "services", "fav", "bouquets", "alt".
std::string_view group_of(ListRole list);
// "fav.cut".
std::string action_of(const ListCommand& command);
// Whether a command can run in this state of its own list (`state.list` is the command's list).
bool available(const ListCommand& command, const MenuState& state);

}  // namespace brenvik::ui
