#pragma once

#include <glib.h>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace brenvik {

// Schedules `fn` on the default main context. Safe to call from any thread; `fn` runs on the
// thread that iterates the main loop.
void run_idle(std::function<void()> fn, int priority = G_PRIORITY_DEFAULT_IDLE);

// Runs `fn` on a new detached worker thread; the caller does not wait. An exception that escapes
// `fn` is logged, never propagated.
void run_task(std::function<void()> fn);

// What a worker handed back: its value, or the exception it threw.
template <class T>
class Result {
public:
    explicit Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
    static Result failure(std::exception_ptr error) {
        return Result(std::in_place_index<1>, std::move(error));
    }

    bool ok() const { return outcome_.index() == 0; }
    // Null when the work succeeded.
    std::exception_ptr error() const { return ok() ? nullptr : std::get<1>(outcome_); }

    // The value; rethrows the worker's exception.
    T& value() & { return check(), std::get<0>(outcome_); }
    const T& value() const& { return check(), std::get<0>(outcome_); }
    T&& value() && { return check(), std::move(std::get<0>(outcome_)); }

private:
    Result(std::in_place_index_t<1> tag, std::exception_ptr error) : outcome_(tag, std::move(error)) {}
    void check() const {
        if (!ok()) {
            std::rethrow_exception(std::get<1>(outcome_));
        }
    }

    std::variant<T, std::exception_ptr> outcome_;
};

template <>
class Result<void> {
public:
    Result() = default;
    static Result failure(std::exception_ptr error) {
        Result result;
        result.error_ = std::move(error);
        return result;
    }

    bool ok() const { return !error_; }
    std::exception_ptr error() const { return error_; }
    // Rethrows the worker's exception.
    void value() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

private:
    std::exception_ptr error_;
};

// Runs `work` on a new detached worker thread, then `on_done` on the main loop with its
// Result<T>: the value, or the exception `work` threw. The one way the window leaves the main
// loop; a caller that may be gone by then binds `on_done` to its Lifeline.
template <class Work, class Done>
requires std::invocable<Work&>
void run_task(Work work, Done on_done) {
    using T = std::invoke_result_t<Work&>;
    // Shared by pointer: run_task and run_idle take copyable functions, and the work, the
    // callback or the value may be move-only.
    struct Handoff {
        std::optional<Work> work;
        Done on_done;
        std::optional<Result<T>> result;
    };
    auto handoff = std::make_shared<Handoff>(Handoff{std::move(work), std::move(on_done), std::nullopt});
    run_task([handoff] {
        try {
            if constexpr (std::is_void_v<T>) {
                (*handoff->work)();
                handoff->result.emplace();
            } else {
                handoff->result.emplace((*handoff->work)());
            }
        } catch (...) {
            handoff->result.emplace(Result<T>::failure(std::current_exception()));
        }
        handoff->work.reset();  // what the work holds is freed here, not on the main loop
        run_idle([handoff] { handoff->on_done(std::move(*handoff->result)); });
    });
}

// Guards callbacks that may arrive after their owner is gone: the owner keeps a Lifeline as a
// member, and `bind` returns a callable that does nothing once the Lifeline has been destroyed.
// Owner, destruction and callbacks all live on the main loop, so the check needs no lock.
class Lifeline {
public:
    template <class F>
    auto bind(F fn) const {
        return [weak = std::weak_ptr<const int>(token_), fn = std::move(fn)](auto&&... args) {
            if (weak.lock()) {
                fn(std::forward<decltype(args)>(args)...);
            }
        };
    }

    // Ends every callback bound so far, as the destruction would: for an owner that outlives the
    // end of its work (an application whose run ended while its object lives on).
    void end() { token_ = std::make_shared<const int>(0); }

private:
    std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
};

namespace detail {
// Attaches a one-shot timer to the default main context; `on_fire` runs on the main loop.
GSource* start_timer(double seconds, std::function<void()> on_fire);
void stop_timer(GSource* source);
}  // namespace detail

// A restartable one-shot timer around one function. Each call (from any thread) restarts the
// timer; when it fires, the function is scheduled on the main loop at low idle priority with the
// arguments of the last call. One timer per DelayedCall, shared by everyone who calls it.
template <class... Args>
class DelayedCall {
public:
    DelayedCall(double seconds, std::function<void(Args...)> fn)
        : state_(std::make_shared<State>(seconds, std::move(fn))) {}

    DelayedCall(const DelayedCall&) = delete;
    DelayedCall& operator=(const DelayedCall&) = delete;

    ~DelayedCall() {
        std::lock_guard lock(state_->mutex);
        state_->alive = false;
        state_->args.reset();
        if (state_->timer) {
            detail::stop_timer(state_->timer);
            state_->timer = nullptr;
        }
    }

    void operator()(Args... args) {
        std::lock_guard lock(state_->mutex);
        state_->args.emplace(std::move(args)...);
        if (state_->timer) {
            detail::stop_timer(state_->timer);
        }
        std::weak_ptr<State> weak = state_;
        const auto generation = ++state_->generation;
        state_->timer = detail::start_timer(state_->seconds, [weak, generation] { fire(weak, generation); });
    }

    // Drops a pending call.
    void cancel() {
        std::lock_guard lock(state_->mutex);
        state_->args.reset();
        if (state_->timer) {
            detail::stop_timer(state_->timer);
            state_->timer = nullptr;
        }
    }

    bool pending() const {
        std::lock_guard lock(state_->mutex);
        return state_->timer != nullptr;
    }

private:
    struct State {
        State(double s, std::function<void(Args...)> f) : seconds(s), fn(std::move(f)) {}
        std::mutex mutex;
        double seconds;
        std::function<void(Args...)> fn;
        std::optional<std::tuple<Args...>> args;
        GSource* timer = nullptr;
        unsigned long generation = 0;
        bool alive = true;
    };

    static void fire(const std::weak_ptr<State>& weak, unsigned long generation) {
        auto state = weak.lock();
        if (!state) {
            return;
        }
        std::optional<std::tuple<Args...>> args;
        {
            std::lock_guard lock(state->mutex);
            if (generation != state->generation) {
                return;  // restarted by a call from another thread while this timer fired
            }
            if (state->timer) {
                detail::stop_timer(state->timer);
                state->timer = nullptr;
            }
            args.swap(state->args);
        }
        if (!args) {
            return;
        }
        run_idle(
            [weak, args = std::move(*args)]() mutable {
                auto state = weak.lock();
                if (!state) {
                    return;
                }
                {
                    std::lock_guard lock(state->mutex);
                    if (!state->alive) {
                        return;
                    }
                }
                std::apply(state->fn, std::move(args));
            },
            G_PRIORITY_LOW);
    }

    std::shared_ptr<State> state_;
};

// Wraps `fn` in a restartable timer of `seconds` (default five).
template <class... Args>
std::unique_ptr<DelayedCall<Args...>> run_with_delay(std::type_identity_t<std::function<void(Args...)>> fn,
                                                     double seconds = 5) {
    return std::make_unique<DelayedCall<Args...>>(seconds, std::move(fn));
}

}  // namespace brenvik
