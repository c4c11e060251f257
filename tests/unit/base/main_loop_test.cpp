#include "base/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "main_loop_helpers.h"

namespace brenvik {
namespace {

using namespace std::chrono_literals;

TEST(RunIdle, CallsFromWorkerThreadsAllRunOnTheMainLoopThread) {
    const auto main_thread = std::this_thread::get_id();
    int calls = 0;  // touched on the main thread only
    bool foreign = false;
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                run_idle([&] {
                    foreign = foreign || std::this_thread::get_id() != main_thread;
                    ++calls;
                });
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_TRUE(test::pump_until([&] { return calls == 800; }));
    EXPECT_FALSE(foreign);
}

TEST(RunIdle, DefaultIdlePriorityYieldsToHigherPriorityWork) {
    std::vector<int> order;
    run_idle([&] { order.push_back(1); });
    run_idle([&] { order.push_back(0); }, G_PRIORITY_HIGH);
    test::pump_until([&] { return order.size() == 2; });
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
}

TEST(RunTask, RunsOnAnotherThreadAndSurvivesExceptions) {
    std::atomic<bool> other_thread{false};
    std::atomic<bool> done{false};
    const auto main_thread = std::this_thread::get_id();
    run_task([] { throw std::runtime_error("logged, not propagated"); });
    run_task([&] {
        other_thread = std::this_thread::get_id() != main_thread;
        done = true;
    });
    EXPECT_TRUE(test::pump_until([&] { return done.load(); }));
    EXPECT_TRUE(other_thread);
}

// The work runs on a worker and its value, even a move-only one, reaches on_done on the main loop.
TEST(RunTask, DeliversTheValueOnTheMainLoop) {
    const auto main_thread = std::this_thread::get_id();
    std::atomic<bool> worked_elsewhere{false};
    std::optional<Result<std::unique_ptr<int>>> got;
    bool done_on_main = false;
    run_task(
        [&] {
            worked_elsewhere = std::this_thread::get_id() != main_thread;
            return std::make_unique<int>(42);
        },
        [&](Result<std::unique_ptr<int>> result) {
            done_on_main = std::this_thread::get_id() == main_thread;
            got.emplace(std::move(result));
        });
    EXPECT_FALSE(got) << "on_done waits for the main loop";
    ASSERT_TRUE(test::pump_until([&] { return got.has_value(); }));
    EXPECT_TRUE(worked_elsewhere);
    EXPECT_TRUE(done_on_main);
    ASSERT_TRUE(got->ok());
    EXPECT_EQ(*std::move(*got).value(), 42);
}

// A failure reaches on_done as the exception the work threw, with or without a value type.
TEST(RunTask, DeliversTheWorkersExceptionAsTheError) {
    std::optional<Result<int>> number;
    std::optional<Result<void>> nothing;
    std::optional<Result<void>> succeeded;
    run_task([]() -> int { throw FileError("Cannot write 'lamedb': No space left on device"); },
             [&](Result<int> result) { number.emplace(std::move(result)); });
    run_task([] { throw std::runtime_error("not a project error"); },
             [&](Result<void> result) { nothing.emplace(std::move(result)); });
    run_task([] {}, [&](Result<void> result) { succeeded.emplace(std::move(result)); });
    ASSERT_TRUE(test::pump_until([&] { return number && nothing && succeeded; }));

    EXPECT_FALSE(number->ok());
    try {
        number->value();
        ADD_FAILURE() << "the value of a failed task";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Cannot write 'lamedb': No space left on device");
    }
    EXPECT_FALSE(nothing->ok());
    EXPECT_THROW(nothing->value(), std::runtime_error);
    EXPECT_TRUE(succeeded->ok());
    EXPECT_FALSE(succeeded->error());
    EXPECT_NO_THROW(succeeded->value());
}

// A caller gone before the result arrives is not called back.
TEST(RunTask, OnDoneBoundToALifelineIsDroppedWithItsOwner) {
    int calls = 0;
    std::atomic<bool> release{false};
    auto owner = std::make_unique<Lifeline>();
    // Freed with on_done, which the main loop holds until it has dispatched the result.
    auto sentinel = std::make_shared<int>(0);
    const std::weak_ptr<int> handed_back = sentinel;
    run_task(
        [&] {
            while (!release) {
                std::this_thread::yield();
            }
        },
        owner->bind([&calls, sentinel = std::move(sentinel)](Result<void>) { ++calls; }));
    owner.reset();
    release = true;
    ASSERT_TRUE(test::pump_until([&] { return handed_back.expired(); }));
    EXPECT_EQ(calls, 0);
}

// A call while the timer runs restarts it: the function runs once, with the last arguments.
TEST(RunWithDelay, RestartRunsOnceWithTheLastArguments) {
    std::vector<std::string> seen;
    // A generous delay: the calls below must all land while the timer runs, even on a busy machine.
    auto delayed = run_with_delay<std::string>([&](std::string s) { seen.push_back(s); }, 1.0);
    (*delayed)("first");
    test::pump_for(50ms);
    (*delayed)("second");
    test::pump_for(50ms);
    (*delayed)("third");
    EXPECT_TRUE(test::pump_until([&] { return !seen.empty(); }));
    test::pump_for(1200ms);  // long past both earlier timers
    EXPECT_EQ(seen, std::vector<std::string>{"third"});
    EXPECT_FALSE(delayed->pending());

    (*delayed)("again");  // a call after it fired starts a new round
    EXPECT_TRUE(test::pump_until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), "again");
}

TEST(RunWithDelay, CallsFromManyThreadsShareOneTimer) {
    std::vector<int> seen;
    auto delayed = run_with_delay<int>([&](int v) { seen.push_back(v); }, 1.0);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i) {
                (*delayed)(w * 100 + i);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_TRUE(test::pump_until([&] { return !seen.empty(); }));
    test::pump_for(1200ms);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0] % 100, 49);  // the last call of one of the threads
}

TEST(RunWithDelay, CancelAndDestructionDropThePendingCall) {
    int calls = 0;
    auto delayed = run_with_delay<>([&] { ++calls; }, 0.05);
    (*delayed)();
    delayed->cancel();
    (*delayed)();
    delayed.reset();
    test::pump_for(200ms);
    EXPECT_EQ(calls, 0);
}

TEST(Lifeline, CallbacksAfterTheOwnerIsGoneDoNothing) {
    int calls = 0;
    auto owner = std::make_unique<Lifeline>();
    auto kept = owner->bind([&](int n) { calls += n; });
    auto dropped = owner->bind([&](int n) { calls += n; });
    kept(1);
    owner.reset();
    dropped(10);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace brenvik
