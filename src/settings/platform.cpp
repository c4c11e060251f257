/*
 * Reads the process environment on each call: the GTK resource path, the home folder with
 * fallbacks, and a language code stripped from the locale variables.
 */
#include "settings/platform.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace brenvik {

std::optional<std::string> gtk_path() {
    if (const char* value = std::getenv("GTK_PATH")) {
        return std::string(value);
    }
    return std::nullopt;
}

std::string home_folder() {
    // An empty HOME counts as unset; then the user's passwd entry, and "/" as last resort.
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return "/";
}

std::string system_language() {
    // Looks at LC_ALL, then LC_MESSAGES, then LANG, skipping unset or empty ones.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) {
            continue;
        }
        std::string locale(value);
        // Cuts at the first "." or "@": "sr_RS@latin" gives "sr_RS", "de_DE.UTF-8" gives "de_DE".
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale.empty() || locale == "C" || locale == "POSIX") {
            // A C, POSIX or empty locale ends the search without trying later variables, giving
            // "en_US".
            break;
        }
        return locale;
    }
    return "en_US";
}

}  // namespace brenvik
