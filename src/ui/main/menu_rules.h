#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/receiver.h"

namespace brenvik::ui {

// Which of the main lists (the three, and the alternatives under the fav list) a command or a
// menu is about.
enum class ListRole { SERVICES, FAV, BOUQUETS, ALTERNATIVES };

// What the menu items and tool buttons of the lists depend on.
struct MenuState {
    ListRole list = ListRole::SERVICES;
    bool list_empty = true;
    // A bouquet is shown in the fav list, and its type ("tv", "webtv"...).
    bool bouquet_shown = false;
    std::string shown_type;
    // Entries or bouquets copied or cut, waiting to be pasted.
    bool entries_buffered = false;
    bool bouquets_buffered = false;
    SettingsType kind = SettingsType::ENIGMA_2;
};

// The ids of the tool buttons, boxes and popup items of commands still to come whose sensitivity
// follows the focused list, each with whether it is sensitive in this state (the list commands
// are actions: list_commands.h). Every id the rules know is given; an id the window does not have
// is for a command still to come and is skipped by the caller.
std::vector<std::pair<std::string_view, bool>> item_sensitivity(const MenuState& state);

}  // namespace brenvik::ui
