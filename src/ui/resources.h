#pragma once

#include <gdkmm/pixbuf.h>

#include <optional>
#include <string>
#include <string_view>

namespace brenvik {
class Settings;
}

namespace brenvik::ui {

// UI files next to the working folder win over the installed ones, so a build runs with the
// files of its own tree.
inline constexpr const char* BASE_PATH = "app/ui/";
inline constexpr const char* TEXT_DOMAIN = "brenvik";

// The installed resource folder.
std::string installed_resources_path();
// The resource folder: BASE_PATH when that folder exists, else installed_resources_path().
std::string resources_path();
// Where the translation catalogues are.
std::string lang_path();

// True when GNOME_DESKTOP_SESSION_ID is set and not empty: the window then gets a header bar.
bool is_gnome_session();

// The translation of a text in the "brenvik" domain; the text itself when there is none.
std::string get_message(std::string_view text);

// Icons of the list rows, loaded once at 16 pixels; a missing icon falls back as the table of
// each says (possibly to nothing).
struct ListIcons {
    Glib::RefPtr<Gdk::Pixbuf> missing;
    Glib::RefPtr<Gdk::Pixbuf> coded;
    Glib::RefPtr<Gdk::Pixbuf> locked;
    Glib::RefPtr<Gdk::Pixbuf> hide;
    Glib::RefPtr<Gdk::Pixbuf> tv;
    Glib::RefPtr<Gdk::Pixbuf> iptv;
    Glib::RefPtr<Gdk::Pixbuf> epg;
    Glib::RefPtr<Gdk::Pixbuf> default_icon;
};
const ListIcons& list_icons();

// The toolkit's default font name read at start-up; absent when the settings could not be read.
std::optional<std::string> app_font();
bool notify_is_init();

// Language (LANGUAGE), dark theme and, when enabled, GTK and icon themes from the settings;
// remembers the toolkit's default font.
void apply_ui_settings(const Settings& settings);

// The UI layer's one-time start-up: language, theme, translation domain, notifications, icon
// search path and list icons. Needs GTK initialised. Further calls do nothing.
void init_ui_layer();

// A desktop notification; the message travels as data, never through a command line. The
// transfers and the YouTube import will report through it.
void show_notification(const std::string& message, int timeout_ms = 10000, int urgency = 1);

// An icon for YouTube entries: the named icon of the default theme, else of any installed theme,
// else "emblem-important-symbolic". The IPTV stream dialog will show it.
Glib::RefPtr<Gdk::Pixbuf> get_yt_icon(const std::string& icon_name, int size = 24);

}  // namespace brenvik::ui
