#pragma once

namespace brenvik {

// The receiver kind of a profile (stored as "setting_type"); the formats pick their files by it.
enum class SettingsType { ENIGMA_2 = 0, NEUTRINO_MP = 1 };

}  // namespace brenvik
