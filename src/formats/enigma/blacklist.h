#pragma once

#include <set>
#include <string>

namespace brenvik::enigma {

// The parental-lock list: one service reference a line in the folder's "blacklist" file.

// The references in `path` + "blacklist" (`path` ends with the separator); a missing file gives
// an empty set.
std::set<std::string> get_blacklist(const std::string& path);
// The file's text as read (in UTF-8); empty for a missing file.
std::string get_blacklist_text(const std::string& path);

// Writes the references to `path` + "blacklist", separated by LF with none after the last. With
// the file's text `as_read`, the lines of the references still locked stay as they were, in
// their order, and the new ones follow: a file nobody changed keeps its bytes.
void write_blacklist(const std::string& path, const std::set<std::string>& references,
                     std::string_view as_read = {});

}  // namespace brenvik::enigma
