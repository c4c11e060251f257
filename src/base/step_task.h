#pragma once

#include <glib.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace brenvik {

// Long work on the lists is written as a coroutine that does one slice of work and then
// `co_yield Pause{}`; the main loop resumes it from a low-priority idle source, so the window
// stays responsive between slices.
//
//     StepTask append_rows(std::vector<Row> rows) {
//         for (size_t i = 0; i < rows.size(); ++i) {
//             append(rows[i]);
//             if (i % 500 == 499) co_yield Pause{};
//         }
//     }
struct Pause {};

class StepTask {
public:
    struct promise_type {
        std::exception_ptr error;

        StepTask get_return_object() { return StepTask(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(Pause) noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    StepTask() = default;
    StepTask(StepTask&& other) noexcept;
    StepTask& operator=(StepTask&& other) noexcept;
    StepTask(const StepTask&) = delete;
    StepTask& operator=(const StepTask&) = delete;
    ~StepTask();

    // Runs one slice. Returns true while the task wants another; rethrows what the task threw.
    bool step();
    bool done() const;

    // Runs every remaining slice at once (for tests and headless callers).
    void run_to_end();

private:
    explicit StepTask(Handle handle) : handle_(handle) {}
    Handle handle_;
};

// A step task running on the main loop. Destroying or cancelling the job stops it between slices.
class StepJob {
public:
    StepJob() = default;
    StepJob(StepJob&&) noexcept = default;
    StepJob& operator=(StepJob&& other) noexcept;
    StepJob(const StepJob&) = delete;
    StepJob& operator=(const StepJob&) = delete;
    ~StepJob();

    void cancel();
    bool running() const;

private:
    friend StepJob run_steps(StepTask, std::function<void()>, int);
    struct State;
    std::shared_ptr<State> state_;
};

// Resumes `task` from an idle source at `priority`, one slice per call, and calls `on_done` on the
// main loop when it ends (also after a failure, which is logged). Call on the main loop.
[[nodiscard]] StepJob run_steps(StepTask task, std::function<void()> on_done = {},
                                int priority = G_PRIORITY_LOW);

}  // namespace brenvik
