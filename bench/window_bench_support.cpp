/*
 * Supplies what the window benchmarks share for measuring: process clocks and memory read from
 * getrusage and /proc, a median helper, and a wait that fires once the window has painted a new
 * frame and the main loop has gone idle at low priority. time_step joins these: it starts a
 * LoopGapMonitor, runs the action, then takes the wall and cpu figures and stops the monitor from
 * the after_paint_and_idle callback. BenchHome and run_application set up a process that reads one
 * settings folder and answers every dialog itself. PerfSwitch lets an outside perf run sample one
 * named step.
 */
#include "window_bench_support.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/main_loop.h"
#include "ui/app/application.h"
#include "ui/dialogs.h"

namespace brenvik::bench {

namespace fs = std::filesystem;

// Measured on the steady clock, so a change of the system time doesn't shift a result.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed separately and both turned into milliseconds: 1 s plus
    // 250000 µs gives 1250 ms.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    return usage.ru_maxrss / 1024.0;
}

double rss_mb() {
    long pages = 0;
    long resident = 0;
    // statm counts pages, and its second field is the resident set. When the file can't be read,
    // both stay 0 and the result is 0.
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // With an even count the upper of the two middle values is taken: {1, 2, 3, 4} gives 3. An
    // empty list gives 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

void after_paint_and_idle(Gtk::Window& window, std::function<void()> then) {
    struct Wait {
        gulong handler = 0;
        std::function<void()> then;
    };
    // Held on the heap because it must outlive this call; the idle callback deletes it.
    auto* wait = new Wait{0, std::move(then)};
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    const auto on_paint = +[](GdkFrameClock* painted, gpointer data) {
        auto* pending = static_cast<Wait*>(data);
        // Disconnecting at the first after-paint makes the wait fire once, although the frame
        // clock goes on painting.
        g_signal_handler_disconnect(painted, pending->handler);
        run_idle(
            [pending] {
                auto next = std::move(pending->then);
                delete pending;
                next();
            },
            G_PRIORITY_LOW);
    };
    // The handler id is stored before the main loop can run again, so the callback always finds it
    // set.
    wait->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(on_paint), wait);
    // Queueing a redraw makes sure a frame is painted even when the action changed nothing
    // visible.
    gtk_widget_queue_draw(GTK_WIDGET(window.gobj()));
}

void time_step(Gtk::Window& window, LoopGapMonitor& gaps, const std::function<void()>& action,
               std::function<void(const StepTiming&)> done) {
    gaps.start();
    const auto start = Clock::now();
    const double cpu_start = cpu_ms();
    action();
    // Taken before the wait, so in_call leaves out the paint and the idle work after it.
    const double in_call = ms_since(start);
    after_paint_and_idle(window, [&gaps, start, cpu_start, in_call, done = std::move(done)] {
        StepTiming timing;
        timing.until_idle = {ms_since(start), cpu_ms() - cpu_start};
        timing.in_call = in_call;
        timing.longest_gap = gaps.stop();
        done(timing);
    });
}

StepTiming median_step(const std::vector<StepTiming>& steps) {
    std::vector<double> walls, cpus, calls, gaps;
    for (const auto& step : steps) {
        walls.push_back(step.until_idle.wall);
        cpus.push_back(step.until_idle.cpu);
        calls.push_back(step.in_call);
        gaps.push_back(step.longest_gap);
    }
    StepTiming middle;
    // Each figure's median is taken on its own, so the result can mix figures of different steps.
    middle.until_idle = {median(walls), median(cpus)};
    middle.in_call = median(calls);
    middle.longest_gap = median(gaps);
    return middle;
}

bool rows_on_screen(Gtk::TreeView& view) {
    GtkTreePath* first = nullptr;
    GtkTreePath* last = nullptr;
    // When the view isn't mapped, the && skips the call and both paths stay null.
    const bool shown = gtk_widget_get_mapped(GTK_WIDGET(view.gobj())) &&
                       gtk_tree_view_get_visible_range(view.gobj(), &first, &last);
    gtk_tree_path_free(first);
    gtk_tree_path_free(last);
    return shown;
}

GtkTreeViewColumn* sorting_column(Gtk::TreeView& view, int model_column) {
    for (auto* column : view.get_columns()) {
        if (column->get_sort_column_id() == model_column) {
            return column->gobj();
        }
    }
    return nullptr;
}

BenchHome::BenchHome(const std::string& folder) {
    // Set before the application starts, so no session bus or desktop settings are reached.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brenvik-bench-bus", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    unsetenv("XDG_RUNTIME_DIR");
    char pattern[] = "/tmp/brenvik-bench-home-XXXXXX";
    // mkdtemp fills in the X's in place, which is why the pattern is a writable array.
    if (!mkdtemp(pattern)) {
        throw std::runtime_error("cannot make a temporary HOME");
    }
    path_ = pattern;
    setenv("HOME", path_.c_str(), 1);
    fs::create_directories(path_ + "/.config/brenvik");
    fs::create_directories(path_ + "/data/data");
    fs::create_directory_symlink(fs::absolute(folder), path_ + "/data/data/box");
    std::ofstream(path_ + "/.config/brenvik/config.json")
        << R"({"version": 2, "default_profile": "box", "default_data_path": ")" << path_
        << R"(/data/", "profiles": {"box": {"setting_type": 0}}})";
}

BenchHome::~BenchHome() {
    // The error_code form keeps the destructor from throwing when removal fails.
    std::error_code ec;
    fs::remove_all(path_, ec);  // the link goes, the folder it names stays
}

void run_application(ui::Application& app, const char* program, std::function<void()> start) {
    ui::set_dialog_script([](const ui::DialogRequest&) { return ui::DialogResult{Gtk::RESPONSE_OK, {}}; });
    // Connected to run after the application's own handlers, with start deferred to an idle
    // callback.
    auto activated = app.signal_activate().connect([start] { run_idle([start] { start(); }); }, true);
    auto watchdog = Glib::signal_timeout().connect_seconds(
        [&app, program] {
            std::fprintf(stderr, "%s: no result after 10 minutes\n", program);
            app.quit();
            return false;
        },
        600);
    char name[] = "brenvik";
    // Only the program name is passed, so the benchmark's own arguments never reach the
    // application.
    char* argv[] = {name, nullptr};
    app.run(1, argv);
    watchdog.disconnect();
    activated.disconnect();
    ui::set_dialog_script({});
}

PerfSwitch::PerfSwitch(const std::string& step) {
    const char* control = std::getenv("BRENVIK_BENCH_PERF_CONTROL");
    const char* ack = std::getenv("BRENVIK_BENCH_PERF_ACK");
    const char* profiled = std::getenv("BRENVIK_BENCH_PERF_STEP");
    // Unless all three variables are set and the step matches, control_ stays empty and the switch
    // does nothing.
    if (control && ack && profiled && step == profiled) {
        control_ = control;
        ack_ = ack;
    }
}

void PerfSwitch::send(const std::string& command) const {
    if (control_.empty()) {
        return;
    }
    std::ofstream(control_) << command << '\n' << std::flush;
    std::string answer;
    // Blocks until perf writes its acknowledgement, so sampling has switched before the step goes
    // on.
    std::ifstream(ack_) >> answer;
}

LoopGapMonitor::~LoopGapMonitor() {
    // The timeout holds this, so it must be removed with the object.
    if (source_) {
        g_source_remove(source_);
    }
}

void LoopGapMonitor::start() {
    if (source_) {
        g_source_remove(source_);
    }
    last_ = Clock::now();
    longest_ = 0;
    // At high priority the tick runs ahead of redraws and idle work as soon as the loop is free.
    // Ticks at 0, 5 and 45 ms give a longest gap of 40 ms.
    source_ = g_timeout_add_full(
        G_PRIORITY_HIGH, 5,
        +[](gpointer data) -> gboolean {
            static_cast<LoopGapMonitor*>(data)->tick();
            return G_SOURCE_CONTINUE;
        },
        this, nullptr);
}

void LoopGapMonitor::tick() {
    longest_ = std::max(longest_, ms_since(last_));
    last_ = Clock::now();
}

double LoopGapMonitor::stop() {
    // This last tick counts the stretch from the last run up to now.
    tick();
    if (source_) {
        g_source_remove(source_);
        source_ = 0;
    }
    return longest_;
}

}  // namespace brenvik::bench
