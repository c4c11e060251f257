#include "ui/main/menu_rules.h"

#include <algorithm>
#include <map>

namespace brenvik::ui {
namespace {

using Ids = std::vector<std::string_view>;

// Items and buttons of commands still to come (the list commands that exist are actions, enabled
// by their own needs), and the tool boxes that follow the focused list.
const Ids SERVICES_ITEMS = {
    "services_create_bouquet_popup_item",
    "services_picon_popup_item",
};
const Ids FAV_ITEMS = {
    "fav_iptv_popup_item",
    "fav_edit_sub_menu_popup_item",
    "fav_picon_popup_item",
    "fav_epg_configuration_popup_item",
};
const Ids BOUQUET_ITEMS = {"new_header_button", "bouquet_import_popup_item"};
const Ids COMMON_ITEMS = {"import_bq_menu_button"};
const Ids ENIGMA_FAV_ITEMS = {"fav_epg_configuration_popup_item"};
const Ids IPTV_ITEMS = {"fav_iptv_popup_item", "import_m3u_header_button", "export_to_m3u_header_button",
                        "iptv_menu_button"};
const Ids LOCK_HIDE_BOXES = {"enigma_lock_hide_box", "bouquet_lock_hide_box"};

bool contains(const Ids& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::vector<std::pair<std::string_view, bool>> item_sensitivity(const MenuState& state) {
    // Ordered by id so that an id named in two groups is given once, with the last rule's word.
    std::map<std::string_view, bool> items;
    const auto set = [&items](const Ids& ids, bool sensitive) {
        for (const auto id : ids) {
            items[id] = sensitive;
        }
    };
    const bool enigma = state.kind == SettingsType::ENIGMA_2;
    const bool has_rows = !state.list_empty;
    for (const Ids* group : {&SERVICES_ITEMS, &FAV_ITEMS, &BOUQUET_ITEMS, &COMMON_ITEMS, &LOCK_HIDE_BOXES}) {
        set(*group, false);
    }
    if (state.list == ListRole::BOUQUETS) {
        set(BOUQUET_ITEMS, has_rows);
        if (!enigma) {
            set(LOCK_HIDE_BOXES, has_rows);
        }
    } else {
        const bool fav = state.list == ListRole::FAV;
        for (const auto id : FAV_ITEMS) {
            if (contains(ENIGMA_FAV_ITEMS, id)) {
                items[id] = fav && state.bouquet_shown;
            } else {
                items[id] = fav && has_rows;
            }
        }
        set(SERVICES_ITEMS, has_rows && !fav);
        set(LOCK_HIDE_BOXES, has_rows && enigma);
    }
    const bool iptv_bouquet = state.bouquet_shown && (enigma || state.shown_type == "webtv");
    set(IPTV_ITEMS, iptv_bouquet && state.list != ListRole::SERVICES);
    set(COMMON_ITEMS, has_rows);
    if (!enigma) {
        set(ENIGMA_FAV_ITEMS, false);
    }
    return {items.begin(), items.end()};
}

}  // namespace brenvik::ui
