#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "model/identifiers.h"

namespace brenvik::enigma {

// The texts of bouquet files that their reader and their writer share.

inline constexpr std::string_view NAME_TAG = "#NAME";
inline constexpr std::string_view SERVICE_TAG = "#SERVICE";
inline constexpr std::string_view DESCRIPTION_TAG = "#DESCRIPTION";
inline constexpr std::string_view FROM_BOUQUET = "FROM BOUQUET \"";
inline constexpr std::string_view MARKER_NAME_PREFIX = "[MARKER!] ";
inline constexpr std::string_view USER_BOUQUET = "userbouquet";
inline constexpr std::string_view MARKER_TYPE = "marker";

inline std::string_view first_line(std::string_view text) {
    return text.substr(0, text.find('\n'));
}

// What follows `field` in `text`, `field` being a view into `text`.
inline std::string_view from_field(std::string_view text, std::string_view field) {
    return text.substr(static_cast<size_t>(field.data() - text.data()));
}

// The reference of an entry: the text after "#SERVICE", also in the old form "#SERVICE: ...".
inline std::string_view reference_of(std::string_view entry) {
    if (starts_with(entry, SERVICE_TAG)) {
        entry.remove_prefix(SERVICE_TAG.size());
    }
    entry = trim(entry);
    if (starts_with(entry, ":")) {
        entry = trim(entry.substr(1));
    }
    return entry;
}

// A marker's caption: what follows the 11th ":" of its line, since captions hold ":" themselves
// ("•••::| News |::•••"); the last field of a shorter line.
inline std::string_view marker_caption(std::string_view line) {
    const auto fields = split(line, ":");
    return fields.size() >= 12 ? from_field(line, fields[11]) : fields.back();
}

// Checks a name taken from a file's content; an unsafe one is logged and must not be used.
inline bool accept_name(std::string_view name) {
    try {
        safe_join("", name);
        return true;
    } catch (const UnsafePathError& e) {
        log(e.what(), LogLevel::WARNING);
        return false;
    }
}

}  // namespace brenvik::enigma
