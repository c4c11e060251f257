// Saves a big settings folder from the real main window into a new folder, as Save As does, and
// times it against `brenvik-tool convert` of the same folder into a new folder, run in a child
// process first. The save is timed from the call until it reports the files in place, with the
// longest time the main loop went without running meanwhile (the writing runs on a worker).
//
//   brenvik-bench-window-save FOLDER --tool PATH [--runs N]
//
// Run from the build folder (the window takes its UI files from app/ui/ there) with a display;
// bench/run-window-save.sh does both.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/main_loop.h"
#include "document/document.h"
#include "ui/app/application.h"
#include "window_bench_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using brenvik::bench::Clock;
using brenvik::bench::cpu_ms;
using brenvik::bench::LoopGapMonitor;
using brenvik::bench::median;
using brenvik::bench::ms_since;
using brenvik::bench::peak_rss_mb;
using brenvik::bench::Timing;
using brenvik::ui::Application;

struct ToolRun {
    Timing timing;
    double peak_rss = 0;
};

// `brenvik-tool convert FOLDER TARGET` in a process of its own: wall, CPU and peak memory.
ToolRun run_convert(const std::string& tool, const std::string& folder, const std::string& target) {
    std::vector<std::string> args = {tool, "convert", folder, target};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + tool);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("brenvik-tool convert failed");
    }
    ToolRun run;
    run.timing.wall = ms_since(start);
    run.timing.cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peak_rss = usage.ru_maxrss / 1024.0;
    return run;
}

class SaveBench {
public:
    SaveBench(Application& app, std::string work, int runs)
        : app_(app), work_(std::move(work)), runs_(runs) {}

    void start() {
        auto done = std::make_shared<sigc::connection>();
        *done = app_.signal_data_load_done.connect([this, done](const std::string&) {
            done->disconnect();
            if (!app_.lists().document()) {
                return fail("the folder did not load");
            }
            peak_before_ = peak_rss_mb();
            save(0);
        });
        app_.open_data();
    }

    bool succeeded() const { return finished_ && !failed_; }
    const std::vector<Timing>& saves() const { return saves_; }
    const std::vector<double>& gaps() const { return gaps_; }
    // The part of each save spent in the call itself, on the main loop (the snapshot).
    const std::vector<double>& in_call() const { return in_call_; }
    double peak_before() const { return peak_before_; }
    double peak_after() const { return peak_after_; }

private:
    void save(int run) {
        const std::string target = work_ + "saved-" + std::to_string(run) + "/";
        gap_.start();
        const auto start = Clock::now();
        const double cpu_start = cpu_ms();
        const auto call = std::make_shared<double>(0);
        app_.lists().save(target, [this, run, start, cpu_start, target, call](bool saved) {
            in_call_.push_back(*call);
            saves_.push_back({ms_since(start), cpu_ms() - cpu_start});
            gaps_.push_back(gap_.stop());
            if (!saved) {
                return fail("the save failed");
            }
            const auto& document = *app_.lists().document();
            const auto again =
                brenvik::document::load_folder(target, document.kind(), document.format_version());
            if (again.service_rows().size() != document.service_rows().size() ||
                again.bouquet_count() != document.bouquet_count()) {
                return fail("the saved folder does not read back with the same services and bouquets");
            }
            fs::remove_all(target);
            if (run + 1 < runs_) {
                // Once this callback and what it holds are gone, so that the next save's watch
                // of the main loop does not count their freeing.
                brenvik::run_idle([this, run] { save(run + 1); });
            } else {
                peak_after_ = peak_rss_mb();
                finished_ = true;
                app_.quit();
            }
        });
        *call = ms_since(start);
    }

    void fail(const std::string& why) {
        std::fprintf(stderr, "brenvik-bench-window-save: %s\n", why.c_str());
        failed_ = true;
        app_.quit();
    }

    Application& app_;
    std::string work_;
    int runs_;
    LoopGapMonitor gap_;
    std::vector<Timing> saves_;
    std::vector<double> gaps_;
    std::vector<double> in_call_;
    double peak_before_ = 0;
    double peak_after_ = 0;
    bool finished_ = false;
    bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER --tool PATH [--runs N]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::string tool;
    int runs = 3;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--tool") {
            tool = argv[i + 1];
        } else if (option == "--runs") {
            runs = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    if (tool.empty()) {
        std::fprintf(stderr, "%s: --tool PATH is needed\n", argv[0]);
        return 2;
    }
    try {
        const brenvik::TempFolder work;
        std::vector<double> tool_walls;
        std::vector<double> tool_cpus;
        double tool_peak = 0;
        for (int run = 0; run < runs; ++run) {
            const std::string target = work.path() + "converted/";
            const auto converted = run_convert(tool, folder, target);
            tool_walls.push_back(converted.timing.wall);
            tool_cpus.push_back(converted.timing.cpu);
            tool_peak = std::max(tool_peak, converted.peak_rss);
            fs::remove_all(target);
        }

        const brenvik::bench::BenchHome home(folder);
        auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
        SaveBench bench(*app.get(), work.path(), runs);
        brenvik::bench::run_application(*app.get(), "brenvik-bench-window-save", [&] { bench.start(); });
        if (!bench.succeeded()) {
            return 1;
        }
        std::vector<double> walls;
        std::vector<double> cpus;
        for (const auto& save : bench.saves()) {
            walls.push_back(save.wall);
            cpus.push_back(save.cpu);
        }
        std::printf(
            "%d runs each; medians. The window's save writes into a new folder, as Save As does,\n"
            "from the call until it reports the files in place; the tool converts the folder\n"
            "(reads and writes it) into a new folder, in a process of its own.\n\n",
            runs);
        std::printf("%-34s %10s %10s %10s %12s\n", "step", "wall ms", "cpu ms", "in call", "longest gap");
        std::printf("%-34s %10.1f %10.1f\n", "brenvik-tool convert", median(tool_walls), median(tool_cpus));
        std::printf("%-34s %10.1f %10.1f %10.1f %12.1f\n", "save from the window", median(walls),
                    median(cpus), median(bench.in_call()),
                    *std::max_element(bench.gaps().begin(), bench.gaps().end()));
        std::printf(
            "\npeak memory: brenvik-tool convert %.0f MB; the window %.0f MB after loading, %.0f MB "
            "after the saves\n",
            tool_peak, bench.peak_before(), bench.peak_after());
        const double ratio = median(walls) / median(tool_walls);
        std::printf("save / convert: %.2fx (goal within 2x: %s)\n", ratio, ratio <= 2 ? "met" : "MISSED");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brenvik-bench-window-save: %s\n", e.what());
        return 1;
    }
}
