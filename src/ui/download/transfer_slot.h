#pragma once

#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <utility>

#include "base/log.h"
#include "base/main_loop.h"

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

// Runs a transfer's `work` on a worker with the slot taken. `done` gets its Result on the main
// loop once the slot is back; the slot comes back also when whoever started the transfer is gone
// meanwhile (bind `done` to a lifeline, never the whole call). False, and nothing runs, while
// another transfer holds the slot.
template <class Work, class Done>
bool run_transfer(const std::shared_ptr<TransferSlot>& slot, Work work, Done done) {
    if (!slot->take()) {
        return false;
    }
    run_task(std::move(work), [slot, done = std::move(done)](auto result) {
        slot->give_back();
        done(std::move(result));
    });
    return true;
}

// The text of a failed transfer for the user, logged with what failed ("Uploading data error").
inline std::string failure_logged(const std::string& what, const std::string& text) {
    log(what + ": " + text);
    return text;
}

}  // namespace brenvik::ui
