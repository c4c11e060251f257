#pragma once

#include <optional>

#include "document/editing.h"
#include "ui/enums.h"

namespace brenvik::ui {

// The block move a key asks for with the command modifier held (Up, Down, Home, End, Page Up,
// Page Down and their keypad twins); none for another key.
std::optional<document::Move> move_of(KeyboardKey key);

}  // namespace brenvik::ui
