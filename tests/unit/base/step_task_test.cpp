/*
 * Checks StepTask, a coroutine that runs in slices: each step() resumes it up to the next co_yield
 * Pause and reports whether more remains, and an exception thrown inside reaches the caller of
 * step(). run_steps drives such a task on the main loop, letting other work run between slices,
 * calls on_done when the task ends or fails, and destroys the task on cancel.
 */
#include "base/step_task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "base/main_loop.h"
#include "main_loop_helpers.h"

namespace brenvik {
namespace {

using namespace std::chrono_literals;

StepTask count_in_slices(std::vector<int>& out, int total, int slice) {
    for (int i = 0; i < total; ++i) {
        out.push_back(i);
        // Pauses after every slice-th value: with total 10 and slice 4 it stops after 3 and 7, so
        // the steps give 4, then 8, then the last 2, with the third step() returning false.
        if (i % slice == slice - 1) {
            co_yield Pause{};
        }
    }
}

TEST(StepTask, EachStepRunsOneSlice) {
    std::vector<int> out;
    auto task = count_in_slices(out, 10, 4);
    EXPECT_TRUE(out.empty()) << "nothing runs before the first step";
    EXPECT_TRUE(task.step());
    EXPECT_EQ(out.size(), 4u);
    EXPECT_TRUE(task.step());
    EXPECT_EQ(out.size(), 8u);
    EXPECT_FALSE(task.step());
    EXPECT_EQ(out.size(), 10u);
    EXPECT_TRUE(task.done());
    // A finished task keeps returning false rather than being resumed again.
    EXPECT_FALSE(task.step());
}

TEST(StepTask, ErrorsReachTheCaller) {
    auto failing = []() -> StepTask {
        co_yield Pause{};
        throw std::runtime_error("bad row");
    }();
    EXPECT_TRUE(failing.step());
    // The throw also finishes the task, so done() turns true afterwards.
    EXPECT_THROW(failing.step(), std::runtime_error);
    EXPECT_TRUE(failing.done());
}

TEST(RunSteps, OtherMainLoopWorkRunsBetweenSlices) {
    std::vector<int> out;
    std::vector<std::string> events;
    bool finished = false;
    auto job = run_steps(count_in_slices(out, 30, 10), [&] {
        events.push_back("done");
        finished = true;
    });
    // Default idle priority outranks the job's low priority, so this runs before the job ends.
    run_idle([&] { events.push_back("other at " + std::to_string(out.size())); });
    EXPECT_TRUE(test::pump_until([&] { return finished; }));
    EXPECT_EQ(out.size(), 30u);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "done");
    EXPECT_FALSE(job.running());
}

// Sets the flag when destroyed, so the end of the coroutine frame that holds it can be seen from
// outside.
struct Tracker {
    bool* destroyed;
    ~Tracker() { *destroyed = true; }
};

TEST(RunSteps, CancelStopsBetweenSlicesAndReleasesTheTask) {
    bool destroyed = false;
    int slices = 0;
    auto endless = [](bool* flag, int* count) -> StepTask {
        Tracker tracker{flag};
        for (;;) {
            ++*count;
            co_yield Pause{};
        }
    };
    bool done_called = false;
    auto job = run_steps(endless(&destroyed, &slices), [&] { done_called = true; });
    test::pump_until([&] { return slices >= 3; });
    job.cancel();
    const int at_cancel = slices;
    test::pump_for(50ms);
    EXPECT_EQ(slices, at_cancel);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(done_called);
}

TEST(RunSteps, AFailingTaskStillEndsAndCallsDone) {
    bool done = false;
    auto job = run_steps(
        []() -> StepTask {
            co_yield Pause{};
            throw std::runtime_error("broken line");
        }(),
        [&] { done = true; });
    EXPECT_TRUE(test::pump_until([&] { return done; }));
}

}  // namespace
}  // namespace brenvik
