/*
 * Gives text names to pages and dialog types, and translates between KeyboardKey values and this
 * platform's raw key codes. Each name table pairs a value with its text, and the name lookups fall
 * back to "info". KEY_CODES holds one row per key, with a code for each of three platforms.
 * platform_code picks one column at compile time; key_code indexes the table by key, and
 * key_from_code searches it by code.
 */
#include "ui/enums.h"

#include <array>
#include <utility>

#include "base/text_table.h"

namespace brenvik::ui {
namespace {

// One entry per Page value; these are the texts page_name gives and page_from_name accepts.
constexpr TextTable<Page, 9> PAGE_NAMES = {{
    {Page::INFO, "info"},
    {Page::SERVICES, "services"},
    {Page::SATELLITE, "satellite"},
    {Page::PICONS, "picons"},
    {Page::EPG, "epg"},
    {Page::TIMERS, "timers"},
    {Page::RECORDINGS, "recordings"},
    {Page::FTP, "ftp"},
    {Page::CONTROL, "control"},
}};

constexpr TextTable<DialogType, 7> DIALOG_TYPE_NAMES = {{
    {DialogType::INPUT, "input"},
    {DialogType::CHOOSER, "chooser"},
    {DialogType::ERROR, "error"},
    {DialogType::QUESTION, "question"},
    {DialogType::INFO, "info"},
    {DialogType::ABOUT, "about"},
    {DialogType::WAIT, "wait"},
}};

// One key with its raw code on each platform; only the column that platform_code picks is ever
// compared.
struct KeyCodes {
    KeyboardKey key;
    int on_linux;
    int on_darwin;
    int on_windows;
};

// In declaration order of KeyboardKey; -1: the platform has no such key.
constexpr std::array<KeyCodes, 33> KEY_CODES = {{
    {KeyboardKey::E, 26, 14, 69},
    {KeyboardKey::R, 27, 15, 82},
    {KeyboardKey::T, 28, 17, 84},
    {KeyboardKey::P, 33, 35, 80},
    {KeyboardKey::S, 39, 1, 83},
    {KeyboardKey::F, 41, 3, 70},
    {KeyboardKey::H, -1, 4, -1},
    {KeyboardKey::L, -1, 37, -1},
    {KeyboardKey::X, 53, 7, 88},
    {KeyboardKey::C, 54, 8, 67},
    {KeyboardKey::V, 55, 9, 86},
    {KeyboardKey::W, 25, 13, 87},
    {KeyboardKey::Z, 52, 6, 90},
    {KeyboardKey::INSERT, 118, -1, 45},
    {KeyboardKey::HOME, 110, -1, 36},
    {KeyboardKey::END, 115, -1, 35},
    {KeyboardKey::UP, 111, 126, 38},
    {KeyboardKey::DOWN, 116, 125, 40},
    {KeyboardKey::PAGE_UP, 112, -1, 33},
    {KeyboardKey::PAGE_DOWN, 117, -1, 34},
    {KeyboardKey::LEFT, 113, 123, 37},
    {KeyboardKey::RIGHT, 114, 124, 39},
    {KeyboardKey::F2, 68, 120, 113},
    {KeyboardKey::F7, 73, 98, 118},
    {KeyboardKey::SPACE, 65, 49, 32},
    {KeyboardKey::DELETE, 119, 51, 46},
    {KeyboardKey::BACK_SPACE, 22, 76, 8},
    {KeyboardKey::CTRL_L, 37, 55, 17},
    {KeyboardKey::CTRL_R, 105, 55, 163},
    {KeyboardKey::HOME_KP, 79, -1, -1},
    {KeyboardKey::END_KP, 87, -1, -1},
    {KeyboardKey::PAGE_UP_KP, 81, -1, -1},
    {KeyboardKey::PAGE_DOWN_KP, 89, -1, -1},
}};

// Chosen at compile time: macOS, then Windows, and every other platform reads the Linux column.
constexpr int platform_code(const KeyCodes& codes) {
#if defined(__APPLE__)
    return codes.on_darwin;
#elif defined(_WIN32)
    return codes.on_windows;
#else
    return codes.on_linux;
#endif
}

}  // namespace

// The keys that move a block in a list, keypad twins included; LEFT and RIGHT are not among them.
const std::set<KeyboardKey> MOVE_KEYS = {
    KeyboardKey::UP,         KeyboardKey::PAGE_UP,      KeyboardKey::DOWN,    KeyboardKey::PAGE_DOWN,
    KeyboardKey::HOME,       KeyboardKey::END,          KeyboardKey::HOME_KP, KeyboardKey::END_KP,
    KeyboardKey::PAGE_UP_KP, KeyboardKey::PAGE_DOWN_KP,
};

std::string_view page_name(Page page) {
    return to_text(PAGE_NAMES, page).value_or("info");
}

std::optional<Page> page_from_name(std::string_view name) {
    return from_text(PAGE_NAMES, name);
}

std::string_view dialog_type_name(DialogType type) {
    return to_text(DIALOG_TYPE_NAMES, type).value_or("info");
}

// Indexing by the enum's value holds only while each row sits at its key's position: UP is value
// 16, and KEY_CODES[16] is UP's row. On Linux, H and L give -1.
int key_code(KeyboardKey key) {
    return platform_code(KEY_CODES[static_cast<size_t>(key)]);
}

bool value_exist(int code) {
    return code >= 0 && key_from_code(code).has_value();
}

// A negative code never matches, so the -1 entries never turn into a key. On macOS, 55 gives
// CTRL_L, which comes before CTRL_R in the table.
std::optional<KeyboardKey> key_from_code(int code) {
    if (code < 0) {
        return std::nullopt;
    }
    for (const auto& codes : KEY_CODES) {
        if (platform_code(codes) == code) {
            return codes.key;
        }
    }
    return std::nullopt;
}

}  // namespace brenvik::ui
