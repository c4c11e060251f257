/*
 * Implements the pool's queue, in which one mutex guards the job deque, the count of running jobs
 * and the stopping flag. Workers wait on wake_ for jobs, and callers of wait_idle wait on idle_
 * until the queue is empty and no job runs.
 */
#include "base/thread_pool.h"

namespace brenvik {

ThreadPool::ThreadPool(size_t workers) {
    // With zero workers no job would ever run and wait_idle would block forever, so at least one
    // worker is made.
    if (workers == 0) {
        workers = 1;
    }
    workers_.reserve(workers);
    for (size_t i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Jobs still queued are dropped under the lock, so after the notify each worker returns
        // once its current job finishes, and join waits for those jobs.
        jobs_.clear();
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void ThreadPool::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ThreadPool::cancel_pending() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(jobs_);
        // When a job is running, the last worker to finish notifies idle_ itself, so only the case
        // with nothing running is handled here.
        if (running_ == 0) {
            idle_.notify_all();
        }
    }
    // The dropped packaged tasks are destroyed here, outside the lock.
}

void ThreadPool::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

void ThreadPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // The count is raised under the same lock as the pop, so wait_idle can never see an
            // empty queue and zero running jobs while a job is between the two.
            ++running_;
        }
        job();  // a packaged task keeps exceptions in its future
        {
            std::lock_guard lock(mutex_);
            --running_;
            if (running_ == 0 && jobs_.empty()) {
                idle_.notify_all();
            }
        }
    }
}

}  // namespace brenvik
