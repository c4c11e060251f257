/*
 * Checks ThreadPool: submitted jobs run on at most the pool's worker count at once, each returns
 * its value or exception through its future, and cancel_pending drops queued jobs that have not
 * started.
 */
#include "base/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace brenvik {
namespace {

TEST(ThreadPool, NeverRunsMoreJobsThanItsWorkers) {
    ThreadPool pool(4);
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    std::vector<std::future<int>> results;
    for (int i = 0; i < 40; ++i) {
        results.push_back(pool.submit([&, i] {
            const int now = ++running;
            // Raises peak to now only if larger; a failed compare_exchange_weak reloads seen, so
            // the loop retries until peak is at least now.
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            // Holding each job briefly makes jobs overlap, so peak can reach at least two.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            return i * i;
        }));
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(results[i].get(), i * i);
    }
    EXPECT_LE(peak.load(), 4);
    EXPECT_GE(peak.load(), 2) << "jobs should overlap on a pool of four";
}

TEST(ThreadPool, ExceptionsTravelThroughTheFuture) {
    ThreadPool pool(2);
    auto failing = pool.submit([]() -> int { throw std::runtime_error("no answer"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_EQ(pool.submit([] { return 7; }).get(), 7);
}

TEST(ThreadPool, CancelPendingDropsJobsNotStarted) {
    ThreadPool pool(1);
    std::promise<void> release;
    auto gate = release.get_future().share();
    // The single worker is held on gate after signalling started, so all five later jobs are still
    // queued when cancel_pending runs.
    std::promise<void> started;
    auto first = pool.submit([gate, &started] {
        started.set_value();
        gate.wait();
    });
    started.get_future().wait();
    std::atomic<int> ran{0};
    std::vector<std::future<void>> queued;
    for (int i = 0; i < 5; ++i) {
        queued.push_back(pool.submit([&] { ++ran; }));
    }
    pool.cancel_pending();
    release.set_value();
    first.get();
    pool.wait_idle();
    EXPECT_EQ(ran.load(), 0);
    for (auto& f : queued) {
        EXPECT_THROW(f.get(), std::future_error);
    }
}

}  // namespace
}  // namespace brenvik
