/*
 * Hands callables to the GLib default main context and to detached threads. run_idle and
 * start_timer box each std::function on the heap and give GLib invoke_once as the callback and
 * delete_callback as the destroy notifier, so the box is freed together with its source.
 * Exceptions from callbacks and workers are logged with their trace, never propagated.
 */
#include "base/main_loop.h"

#include <thread>

#include "base/log.h"

namespace brenvik {
namespace {

using Callback = std::function<void()>;

gboolean invoke_once(gpointer data) {
    auto* fn = static_cast<Callback*>(data);
    try {
        (*fn)();
    } catch (...) {
        log("Unhandled error in a main loop callback.", LogLevel::ERROR, true, "Main loop callback: {}");
    }
    // One-shot: removing the source makes GLib run delete_callback on the box.
    return G_SOURCE_REMOVE;
}

void delete_callback(gpointer data) {
    delete static_cast<Callback*>(data);
}

}  // namespace

void run_idle(std::function<void()> fn, int priority) {
    // g_idle_add_full attaches to the default context and wakes it; both are thread-safe.
    g_idle_add_full(priority, invoke_once, new Callback(std::move(fn)), delete_callback);
}

void run_task(std::function<void()> fn) {
    std::thread([fn = std::move(fn)] {
        try {
            fn();
        } catch (...) {
            log("Unhandled error in a worker thread.", LogLevel::ERROR, true, "Worker thread: {}");
        }
    }).detach();
}

namespace detail {

GSource* start_timer(double seconds, std::function<void()> on_fire) {
    // Zero or negative seconds fire on the next iteration; 1.5 seconds becomes 1500 ms.
    const auto ms = static_cast<guint>(seconds > 0 ? seconds * 1000.0 : 0.0);
    GSource* source = g_timeout_source_new(ms);
    g_source_set_callback(source, invoke_once, new Callback(std::move(on_fire)), delete_callback);
    g_source_attach(source, nullptr);
    return source;  // keeps our reference until stop_timer
}

void stop_timer(GSource* source) {
    // Destroy detaches the source from the context; the unref then drops the reference start_timer
    // kept.
    g_source_destroy(source);
    g_source_unref(source);
}

}  // namespace detail
}  // namespace brenvik
