/*
 * Turns a navigation key into the block move it stands for; each keypad key gives the same move as
 * its main-block twin.
 */
#include "ui/key_moves.h"

namespace brenvik::ui {

std::optional<document::Move> move_of(KeyboardKey key) {
    switch (key) {
        case KeyboardKey::UP:
            return document::Move::UP;
        case KeyboardKey::DOWN:
            return document::Move::DOWN;
        case KeyboardKey::HOME:
        case KeyboardKey::HOME_KP:
            return document::Move::HOME;
        case KeyboardKey::END:
        case KeyboardKey::END_KP:
            return document::Move::END;
        case KeyboardKey::PAGE_UP:
        case KeyboardKey::PAGE_UP_KP:
            return document::Move::PAGE_UP;
        case KeyboardKey::PAGE_DOWN:
        case KeyboardKey::PAGE_DOWN_KP:
            return document::Move::PAGE_DOWN;
        // LEFT, RIGHT, the letters and all other keys give no move.
        default:
            return std::nullopt;
    }
}

}  // namespace brenvik::ui
