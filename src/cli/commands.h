#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brenvik::cli {

using Json = nlohmann::ordered_json;

// Counts of what a settings folder holds, as `brenvik-tool info` prints them.
Json enigma_info(const std::string& folder, std::optional<int> format);

// Reads `source` and writes into `target` what a save would write, as one set (see write_set).
void enigma_convert(const std::string& source, const std::string& target, std::optional<int> format);

// Whether the folder holds an Enigma2 services file.
bool is_enigma_folder(const std::string& folder);

// Whether the folder holds a Neutrino services file (services.xml).
bool is_neutrino_folder(const std::string& folder);

// Counts of a Neutrino folder: services, distinct transponders, bouquets per group and entries
// per kind.
Json neutrino_info(const std::string& folder);

// Reads the Neutrino folder `source` and writes into `target` what a save would write:
// services.xml and each bouquet file that `source` holds (a missing one is not invented).
void neutrino_convert(const std::string& source, const std::string& target);

// Calls `write` with a staging folder (ending with the separator) for the files of `target`, then
// puts what it wrote in place as a whole: the receiver files of `target` are then exactly the new
// ones, other files stay. A failure or a kill leaves `target` as it was.
void write_set(const std::string& target, const std::function<void(const std::string&)>& write);

}  // namespace brenvik::cli
