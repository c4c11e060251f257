/*
 * Sets up and serves the window layer's shared resources: language, theme and font from the
 * settings, the paths of the UI files and translations, the message catalogue, desktop
 * notifications and the list icons. init_ui_layer does these once, in this order: settings,
 * catalogue, notifications, icon search path, then icons. The icons, the font and whether
 * notifications started are kept in file-level state. list_icons, app_font, notify_is_init and
 * show_notification read that state afterwards.
 */
#include "ui/resources.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>
#include <libintl.h>
#include <libnotify/notify.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/log.h"
#include "settings/settings.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;

// Filled by load_list_icons; a null `missing` means they are not loaded yet.
ListIcons icons;
std::optional<std::string> font;
bool notify_ready = false;
bool initialised = false;

// Gives the named icon forced to `size` pixels, or `fallback` when the theme lacks it or fails to
// load it (a failure is logged). A null fallback gives a null result.
Glib::RefPtr<Gdk::Pixbuf> load_icon(const Glib::RefPtr<Gtk::IconTheme>& theme, const char* name,
                                    const Glib::RefPtr<Gdk::Pixbuf>& fallback, int size = 16) {
    try {
        if (theme->has_icon(name)) {
            return theme->load_icon(name, size, Gtk::ICON_LOOKUP_FORCE_SIZE);
        }
    } catch (const Glib::Error& e) {
        log(std::string("Cannot load icon ") + name + ": " + e.what().raw(), LogLevel::WARNING);
    }
    return fallback;
}

// `missing` is loaded first because the next five icons fall back to it; `missing` itself falls
// back to dialog-warning-symbolic, then null. iptv, epg and default_icon fall back to null
// instead.
void load_list_icons() {
    auto theme = Gtk::IconTheme::get_default();
    icons.missing = load_icon(theme, "image-missing", load_icon(theme, "dialog-warning-symbolic", {}));
    icons.coded = load_icon(theme, "emblem-readonly", icons.missing);
    icons.locked = load_icon(theme, "changes-prevent-symbolic", icons.missing);
    icons.hide = load_icon(theme, "go-jump", icons.missing);
    icons.tv = load_icon(theme, "tv-symbolic", icons.missing);
    icons.iptv = load_icon(theme, "emblem-shared", {});
    icons.epg = load_icon(theme, "gtk-index", {});
    icons.default_icon = load_icon(theme, "emblem-default", {});
}

}  // namespace

// LANGUAGE is overwritten (third argument 1), so the settings' language wins over the environment.
// The font is read before any theme is set. Dark mode is always applied, but theme and icon theme
// only when themes are supported.
void apply_ui_settings(const Settings& settings) {
    setenv("LANGUAGE", settings.language().c_str(), 1);
    auto gtk_settings = Gtk::Settings::get_default();
    font = gtk_settings->property_gtk_font_name().get_value();
    gtk_settings->property_gtk_application_prefer_dark_theme() = settings.dark_mode();
    if (settings.is_themes_support()) {
        gtk_settings->property_gtk_theme_name() = settings.theme();
        gtk_settings->property_gtk_icon_theme_name() = settings.icon_theme();
    }
}

// Built once, on the first call, from the data directory fixed at build time.
std::string installed_resources_path() {
    static const std::string path = std::string(BRENVIK_DATA_DIR).append("/app/ui/");
    return path;
}

// Three places are tried in turn. First BASE_PATH, when it is a directory. Next BASE_PATH under
// the directory three levels above the running program, but only if it holds main.glade. Last the
// installed path. Errors go to ec, so none of these throws.
std::string resources_path() {
    std::error_code ec;
    if (fs::is_directory(BASE_PATH, ec)) {
        return BASE_PATH;
    }
    // A build runs with the files of its own tree wherever it is started from: the program is
    // build/src/app/brenvik and its files are in build/app/ui/.
    const auto program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto own = program.parent_path().parent_path().parent_path() / BASE_PATH;
        if (fs::is_regular_file(own / "main.glade", ec)) {
            return own.string();
        }
    }
    return installed_resources_path();
}

// Translations beside the resources win; otherwise the locale directory fixed at build time is
// used.
std::string lang_path() {
    const std::string own = resources_path() + "lang";
    std::error_code ec;
    return fs::is_directory(own, ec) ? own : std::string(BRENVIK_LOCALE_DIR);
}

// True only when the variable is set and not empty.
bool is_gnome_session() {
    const char* id = std::getenv("GNOME_DESKTOP_SESSION_ID");
    return id && *id;
}

std::string get_message(std::string_view text) {
    // An empty text gives an empty result without a catalogue lookup.
    if (text.empty()) {
        return {};
    }
    const std::string key(text);
    return g_dgettext(TEXT_DOMAIN, key.c_str());
}

const ListIcons& list_icons() {
    // Loaded at start-up; a window made without it (tests make one) loads them on first use.
    if (!icons.missing) {
        load_list_icons();
    }
    return icons;
}

std::optional<std::string> app_font() {
    return font;
}

bool notify_is_init() {
    return notify_ready;
}

// Runs once per process: initialised is set before anything else, so later calls return at once
// even when the first one found no usable settings.
void init_ui_layer() {
    if (initialised) {
        return;
    }
    initialised = true;
    try {
        apply_ui_settings(Settings::get_instance());
    } catch (const Error& e) {
        // The start-up reports unusable settings itself; only language and theme are skipped.
        log(std::string("UI start-up without settings: ") + e.what(), LogLevel::WARNING);
    }
    bindtextdomain(TEXT_DOMAIN, lang_path().c_str());
    bind_textdomain_codeset(TEXT_DOMAIN, "UTF-8");
    // show_notification relies on this result: it shows nothing when initialisation failed.
    notify_ready = notify_init("Brenvik");

    Gtk::IconTheme::get_default()->append_search_path(resources_path() + "icons");
    load_list_icons();
}

// Urgency is clamped to 0–2, the range of NotifyUrgency, so 5 becomes 2. A failed show is logged
// rather than thrown, and the notification is released either way.
void show_notification(const std::string& message, int timeout_ms, int urgency) {
    if (!notify_ready) {
        return;
    }
    NotifyNotification* note = notify_notification_new("Brenvik", message.c_str(), "brenvik");
    notify_notification_set_timeout(note, timeout_ms);
    notify_notification_set_urgency(note, static_cast<NotifyUrgency>(std::clamp(urgency, 0, 2)));
    GError* error = nullptr;
    if (!notify_notification_show(note, &error)) {
        log(std::string("Notification not shown: ") + (error ? error->message : "unknown error"),
            LogLevel::WARNING);
        g_clear_error(&error);
    }
    g_object_unref(note);
}

// Only the last name and size asked for are remembered. A repeat of that pair returns the cached
// icon without a lookup, unless the icon was null. The search tries the default theme, then each
// entry of /usr/share/icons as a custom theme (stopping at the first with the icon), then
// emblem-important-symbolic. The result can still be null.
Glib::RefPtr<Gdk::Pixbuf> get_yt_icon(const std::string& icon_name, int size) {
    static std::string cached_key;
    static Glib::RefPtr<Gdk::Pixbuf> cached;
    const std::string key = icon_name + ":" + std::to_string(size);
    if (key == cached_key && cached) {
        return cached;
    }
    auto theme = Gtk::IconTheme::get_default();
    Glib::RefPtr<Gdk::Pixbuf> icon = load_icon(theme, icon_name.c_str(), {}, size);
    if (!icon) {
        std::error_code ec;
        // If /usr/share/icons cannot be read, ec is set and the loop runs zero times.
        for (const auto& entry : fs::directory_iterator("/usr/share/icons", ec)) {
            auto custom = Gtk::IconTheme::create();
            custom->set_custom_theme(entry.path().filename().string());
            icon = load_icon(custom, icon_name.c_str(), {}, size);
            if (icon) {
                break;
            }
        }
    }
    if (!icon) {
        icon = load_icon(theme, "emblem-important-symbolic", {}, size);
    }
    cached_key = key;
    cached = icon;
    return icon;
}

}  // namespace brenvik::ui
