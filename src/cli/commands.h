#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brenvik::cli {

using Json = nlohmann::ordered_json;

// Counts of what a settings folder of either receiver kind holds, as `brenvik-tool info` prints
// them. `format` (Enigma2 only) reads the services file of that format.
Json info(const std::string& folder, std::optional<int> format);

// Reads `source` and writes into `target` what a save would write (Enigma2: the services file in
// `format`, by default the one read). The receiver files of `target` are replaced as one set: they
// are then exactly the new ones, other files stay, and a failure or a kill leaves `target` as it
// was.
void convert(const std::string& source, const std::string& target, std::optional<int> format);

}  // namespace brenvik::cli
