#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace brenvik::ui {

// Stack pages; the text is the stack child's name.
enum class Page { INFO, SERVICES, SATELLITE, PICONS, EPG, TIMERS, RECORDINGS, FTP, CONTROL };

std::string_view page_name(Page page);
std::optional<Page> page_from_name(std::string_view name);

// What a double click in the bouquet contents list does.
enum class FavClickMode { DISABLED = 0, STREAM = 1, PLAY = 2, ZAP = 3, ZAP_PLAY = 4 };

// Kinds of bouquet generation from the services list: the generating commands, still to come.
enum class BqGenType { SAT = 0, EACH_SAT = 1, PACKAGE = 2, EACH_PACKAGE = 3, TYPE = 4, EACH_TYPE = 5 };

// Mode of an editing dialog (the service details dialog).
enum class Action { EDIT = 0, ADD = 1 };

enum class DialogType { INPUT, CHOOSER, ERROR, QUESTION, INFO, ABOUT, WAIT };

std::string_view dialog_type_name(DialogType type);

// Keys by their hardware (raw) codes, which stay the same whatever the keyboard layout, so that
// shortcuts work with Cyrillic, Greek or any other layout.
enum class KeyboardKey {
    E,
    R,
    T,
    P,
    S,
    F,
    H,
    L,
    X,
    C,
    V,
    W,
    Z,
    INSERT,
    HOME,
    END,
    UP,
    DOWN,
    PAGE_UP,
    PAGE_DOWN,
    LEFT,
    RIGHT,
    F2,
    F7,
    SPACE,
    DELETE,
    BACK_SPACE,
    CTRL_L,
    CTRL_R,
    HOME_KP,
    END_KP,
    PAGE_UP_KP,
    PAGE_DOWN_KP,
};

// The raw code of a key on this platform, -1 when the platform's table has no such key.
int key_code(KeyboardKey key);
// Whether a raw code belongs to the table.
bool value_exist(int code);
// The key of a raw code: the first key with that code; nothing for a code not in the table.
std::optional<KeyboardKey> key_from_code(int code);

extern const std::set<KeyboardKey> MOVE_KEYS;

// The command modifier: Control (Command on macOS).
#if defined(__APPLE__)
inline constexpr GdkModifierType MOD_MASK = GDK_MOD2_MASK;
#else
inline constexpr GdkModifierType MOD_MASK = GDK_CONTROL_MASK;
#endif

}  // namespace brenvik::ui
