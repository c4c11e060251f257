#pragma once

// What the benchmarks of the real main window share: clocks and memory of the process, a HOME of
// their own, waiting until the window has painted and gone idle, and watching the main loop.

#include <glib.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brenvik::ui {
class Application;
}

namespace brenvik::bench {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start);
// User and system time of the whole process (workers included).
double cpu_ms();
// The high-water mark of the resident memory, and what is resident now.
double peak_rss_mb();
double rss_mb();
double median(std::vector<double> values);

struct Timing {
    double wall = 0;
    double cpu = 0;
};

// Calls `then` once the window has painted a frame begun after this call and the main loop then
// found nothing left to run above low priority (tree validation, resizes and redraws included).
void after_paint_and_idle(Gtk::Window& window, std::function<void()> then);

class LoopGapMonitor;

// One timed step of a window benchmark: until the window painted and went idle after it, the part
// spent in the call itself, and the longest time the main loop went without running.
struct StepTiming {
    Timing until_idle;
    double in_call = 0;
    double longest_gap = 0;
};

// Runs `action` and, once the window has painted and gone idle after it, calls `done` with its
// timing; `gaps` watches the main loop meanwhile.
void time_step(Gtk::Window& window, LoopGapMonitor& gaps, const std::function<void()>& action,
               std::function<void(const StepTiming&)> done);

// The medians of the steps' figures.
StepTiming median_step(const std::vector<StepTiming>& steps);

// Whether a view is on screen with rows laid out in its visible area.
bool rows_on_screen(Gtk::TreeView& view);

// The column of a view that sorts by a model column; null when none does.
GtkTreeViewColumn* sorting_column(Gtk::TreeView& view, int model_column);

// A HOME of its own whose one Enigma2 profile reads `folder` (through a link in its data folder),
// with no session bus and no desktop settings, so that a run depends on nothing outside the
// process. Removed with everything in it, but not the folder linked, when this goes.
class BenchHome {
public:
    explicit BenchHome(const std::string& folder);
    ~BenchHome();
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

private:
    std::string path_;
};

// Runs the application until it quits, calling `start` on the main loop once it is active; every
// question a dialog asks is answered OK (marker bouquets stay, a sort goes ahead). A step that never
// ends (a frame that is never painted) quits after ten minutes instead of hanging; `program` names
// the benchmark in that message.
void run_application(ui::Application& app, const char* program, std::function<void()> start);

// Profiling of one step of a benchmark alone: with BRENVIK_BENCH_PERF_CONTROL and
// BRENVIK_BENCH_PERF_ACK naming the control and acknowledgement FIFOs of `perf record -D -1
// --control fifo:CONTROL,ACK`, perf samples only between enable() and disable() of the switch made
// for the step named by BRENVIK_BENCH_PERF_STEP (the run-window-*.sh scripts set them up when PERF
// is set); any other switch does nothing.
class PerfSwitch {
public:
    explicit PerfSwitch(const std::string& step);
    void enable() const { send("enable"); }
    void disable() const { send("disable"); }

private:
    void send(const std::string& command) const;

    std::string control_;
    std::string ack_;
};

// The longest time the main loop went without running a high-priority timeout due every 5 ms:
// how long the window could neither paint nor answer input. Measures from start() to stop().
class LoopGapMonitor {
public:
    LoopGapMonitor() = default;
    ~LoopGapMonitor();
    LoopGapMonitor(const LoopGapMonitor&) = delete;
    LoopGapMonitor& operator=(const LoopGapMonitor&) = delete;

    void start();
    // The longest gap in ms, the time since the last run up to now included.
    double stop();

private:
    void tick();

    guint source_ = 0;
    Clock::time_point last_;
    double longest_ = 0;
};

}  // namespace brenvik::bench
