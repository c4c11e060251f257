/*
 * Drives coroutines one slice at a time. StepTask owns a coroutine handle, hands it over on move
 * and destroys the frame on destruction; step resumes once and rethrows an exception the promise
 * recorded. run_steps puts the task into a shared State and adds a GLib idle source holding a
 * second reference to it. Each dispatch runs one slice; when the task ends or throws, the source
 * clears source_id, calls on_done and removes itself. Cancelling or destroying the StepJob removes
 * the source, and the frame goes with the last reference to the state.
 */
#include "base/step_task.h"

#include <utility>

#include "base/log.h"

namespace brenvik {

// The moved-from task keeps a null handle, so its destructor does nothing.
StepTask::StepTask(StepTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}

StepTask& StepTask::operator=(StepTask&& other) noexcept {
    if (this != &other) {
        if (handle_) {
            handle_.destroy();
        }
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

StepTask::~StepTask() {
    if (handle_) {
        handle_.destroy();
    }
}

bool StepTask::step() {
    if (done()) {
        return false;
    }
    handle_.resume();
    // Cleared before the rethrow so it is thrown once; the coroutine then waits at its final
    // suspend, and later steps return false.
    if (auto error = handle_.promise().error) {
        handle_.promise().error = nullptr;
        std::rethrow_exception(error);
    }
    // final_suspend suspends, so the frame lives on until the destructor and done() reports the
    // end.
    return !handle_.done();
}

bool StepTask::done() const {
    return !handle_ || handle_.done();
}

void StepTask::run_to_end() {
    while (step()) {
    }
}

struct StepJob::State {
    StepTask task;
    std::function<void()> on_done;
    guint source_id = 0;
};

StepJob& StepJob::operator=(StepJob&& other) noexcept {
    if (this != &other) {
        // Stops this job's own source before taking over the other job's state.
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

StepJob::~StepJob() {
    cancel();
}

void StepJob::cancel() {
    if (state_ && state_->source_id) {
        g_source_remove(state_->source_id);
        state_->source_id = 0;
    }
    // The frame itself is freed only once the idle source's reference is deleted as well.
    state_.reset();
}

bool StepJob::running() const {
    return state_ && state_->source_id != 0;
}

StepJob run_steps(StepTask task, std::function<void()> on_done, int priority) {
    StepJob job;
    job.state_ = std::make_shared<StepJob::State>();
    job.state_->task = std::move(task);
    job.state_->on_done = std::move(on_done);

    // The idle source holds its own reference to the state; removing the source (cancel, or the
    // handle going away) frees it, together with the suspended coroutine.
    auto* held = new std::shared_ptr<StepJob::State>(job.state_);
    job.state_->source_id = g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            // A copy, not a reference, keeps the state alive for the rest of this call even if
            // on_done cancels the job.
            auto state = *static_cast<std::shared_ptr<StepJob::State>*>(data);
            bool more = false;
            try {
                more = state->task.step();
            } catch (...) {
                log("A background list job failed.", LogLevel::ERROR, true, "Step task: {}");
            }
            if (more) {
                return G_SOURCE_CONTINUE;
            }
            // Cleared before on_done so running() is false inside it and a cancel from it removes
            // nothing a second time.
            state->source_id = 0;
            if (state->on_done) {
                // Moved out so it can run only once.
                auto done = std::move(state->on_done);
                done();
            }
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<StepJob::State>*>(data); });
    return job;
}

}  // namespace brenvik
