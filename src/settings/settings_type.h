#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "model/receiver.h"

namespace brenvik {

using Json = nlohmann::ordered_json;

enum class PlayStreamsMode { BUILT_IN = 0, WINDOW = 1, M3U = 2 };

// The default profile object of a receiver kind, keys in their documented order.
Json get_default_settings(SettingsType type);

// The stored integer back to a kind; unknown values read as ENIGMA_2.
SettingsType settings_type_from_int(long long value);

}  // namespace brenvik
