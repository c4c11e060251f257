#pragma once

#include <sigc++/signal.h>

namespace brenvik::ui {

// The one transfer the window runs at a time. The main window's quick commands and the transfer
// window take the slot before they start and give it back when their work has ended; while it is
// taken, every command that starts a transfer is insensitive, so that two transfers never write
// the same folder or talk to the receiver at once. Main loop only.
class TransferSlot {
public:
    bool busy() const { return busy_; }

    // False when a transfer runs already.
    bool take() {
        if (busy_) {
            return false;
        }
        busy_ = true;
        signal_changed.emit(true);
        return true;
    }

    void give_back() {
        if (busy_) {
            busy_ = false;
            signal_changed.emit(false);
        }
    }

    sigc::signal<void(bool busy)> signal_changed;

private:
    bool busy_ = false;
};

}  // namespace brenvik::ui
