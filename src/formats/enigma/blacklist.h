#pragma once

#include <set>
#include <string>

namespace brenvik::enigma {

// The parental-lock list: one service reference a line in the folder's "blacklist" file.

// The references in `path` + "blacklist" (`path` ends with the separator); a missing file gives
// an empty set.
std::set<std::string> get_blacklist(const std::string& path);

// Writes the references to `path` + "blacklist", separated by LF with none after the last.
void write_blacklist(const std::string& path, const std::set<std::string>& references);

}  // namespace brenvik::enigma
