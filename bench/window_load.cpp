// Loads a big settings folder into the real main window and times what the user waits for: the
// load until the services list is painted and the window idle again, showing the biggest bouquet,
// and sorting the services list from its headers. The core read of the same folder, timed in a
// child forked from the same program before the window starts, is the yardstick.
//
//   brenvik-bench-window FOLDER [--runs N]
//
// Run from the build folder (the window takes its UI files from app/ui/ there) with a display;
// bench/run-window-load.sh does both. The program makes a temporary HOME whose only profile reads
// FOLDER, and removes it at the end.

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/document.h"
#include "settings/settings.h"
#include "ui/app/application.h"
#include "ui/columns.h"
#include "window_bench_support.h"

namespace {

using brenvik::bench::after_paint_and_idle;
using brenvik::bench::Clock;
using brenvik::bench::cpu_ms;
using brenvik::bench::LoopGapMonitor;
using brenvik::bench::median;
using brenvik::bench::ms_since;
using brenvik::bench::peak_rss_mb;
using brenvik::bench::rows_on_screen;
using brenvik::bench::rss_mb;
using brenvik::bench::sorting_column;
using brenvik::bench::Timing;
using brenvik::ui::Application;

// The reader alone on the folder, in a child forked before the toolkit starts, so that neither
// its heap nor its peak memory touch the window's: the first read (on a fresh heap, as the
// window's first load) and the median of all.
struct CoreRead {
    // The child sends this struct's raw bytes through a pipe, so the struct has to hold plain
    // values only; a member with heap data, such as a string, would arrive pointing into the
    // child's memory.
    Timing first;
    Timing median;
    int runs = 0;
    size_t services = 0;
    double peak_rss = 0;
};

// The parent blocks on a single read and then reaps the child; it throws if the pipe or fork
// fails, or if the child does not deliver a whole result and exit with status 0.
CoreRead read_core(const std::string& folder, int version, int runs) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork the core read");
    }
    if (child == 0) {
        // The child only writes, so it closes the read end.
        close(fds[0]);
        CoreRead result;
        result.runs = runs;
        std::vector<double> walls;
        std::vector<double> cpus;
        try {
            for (int i = 0; i < runs; ++i) {
                const auto start = Clock::now();
                const double cpu_start = cpu_ms();
                const auto document =
                    brenvik::document::load_folder(folder, brenvik::SettingsType::ENIGMA_2, version);
                walls.push_back(ms_since(start));
                cpus.push_back(cpu_ms() - cpu_start);
                // Each read overwrites the count, so the last read's count stands.
                result.services = document.service_rows().size();
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "brenvik-bench-window: core read: %s\n", e.what());
            // _exit skips the exit handlers and static destructors the child copied from the
            // parent; the parent then sees a short read and a nonzero status.
            _exit(1);
        }
        // front is the read on a fresh heap; run passes at least 3 runs, so walls is not empty
        // here.
        result.first = {walls.front(), cpus.front()};
        result.median = {median(walls), median(cpus)};
        result.peak_rss = peak_rss_mb();
        const bool written = write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        _exit(written ? 0 : 1);
    }
    // Closing the parent's write end lets read see end of file if the child dies without writing,
    // instead of waiting for ever.
    close(fds[1]);
    CoreRead result;
    // A single read has to bring the whole struct; fewer bytes count as failure.
    const bool complete = read(fds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the core read failed");
    }
    return result;
}

// Chains the loads, the biggest bouquet, two sorts and the in-use reload through main-loop
// callbacks; each stage starts the next from its own completion callback, and a failed check stops
// the chain through fail.
class WindowBench {
public:
    WindowBench(Application& app, const CoreRead& core, int runs) : app_(app), core_(core), runs_(runs) {}

    void start() {
        // Start from a window already painted once, so that its first paint is not counted.
        after_paint_and_idle(app_.app_window(), [this] {
            // Memory is taken after the empty window has painted and idled, before any data is
            // loaded.
            rss_before_ = rss_mb();
            peak_before_ = peak_rss_mb();
            load(0);
        });
    }

    // The whole sequence ran and every check held.
    bool succeeded() const { return finished_ && !failed_; }

private:
    // One load of the profile's folder, as the open command does it; every load after the first
    // replaces a set on screen, as a reload does.
    void load(int run) {
        // Gap monitoring spans from before open_data to after paint and idle; stop gives the
        // longest gap, which goes into stalls_.
        gaps_.start();
        const auto start = Clock::now();
        const double cpu_start = cpu_ms();
        auto done = std::make_shared<sigc::connection>();
        *done = app_.signal_data_load_done.connect([this, run, start, cpu_start, done](const std::string&) {
            done->disconnect();
            // The time until the signal alone goes into loaded_, apart from the full time up to
            // paint and idle.
            const double until_done = ms_since(start);
            after_paint_and_idle(app_.app_window(), [this, run, start, cpu_start, until_done] {
                loads_.push_back({ms_since(start), cpu_ms() - cpu_start});
                loaded_.push_back(until_done);
                stalls_.push_back(gaps_.stop());
                if (!check_services_shown()) {
                    return fail("the services list does not show every service after the load");
                }
                // Memory is measured after the first load only, while later loads replace a set
                // already on screen.
                if (run == 0) {
                    rss_after_ = rss_mb();
                    // The kernel updates the high-water mark lazily; it is at least what is resident.
                    peak_after_ = std::max(peak_rss_mb(), rss_after_);
                }
                // Each run starts the next from inside this callback, e.g. with 3 runs loads 0, 1
                // and 2 run before the bouquet.
                if (run + 1 < runs_) {
                    load(run + 1);
                } else {
                    show_biggest_bouquet();
                }
            });
        });
        app_.open_data();
    }

    // This also refreshes services_ from the document. It passes only if rows are on screen, the
    // view still shows the services model itself, that model's top-level row count equals the
    // document's services, and that count is above zero.
    bool check_services_shown() {
        auto& view = app_.lists().services().view();
        const auto* document = app_.lists().document();
        GtkTreeModel* model = gtk_tree_view_get_model(view.gobj());
        const bool painted = rows_on_screen(view);
        services_ = document ? document->service_rows().size() : 0;
        return painted && document && model == app_.lists().services().model().gobj() &&
               static_cast<size_t>(gtk_tree_model_iter_n_children(model, nullptr)) == services_ &&
               services_ > 0;
    }

    // Walks two levels of the bouquets tree, groups then bouquets, and looks each one up in the
    // document by name and type. The strict comparison keeps the first of equal sizes, and because
    // bouquet_entries_ starts at 0 an empty bouquet is never picked.
    void show_biggest_bouquet() {
        const auto* document = app_.lists().document();
        auto model = app_.lists().bouquets().model();
        const auto& columns = brenvik::ui::BouquetsTree::columns();
        std::optional<Gtk::TreeModel::Path> biggest;
        for (const auto& group : model->children()) {
            for (const auto& row : group.children()) {
                const Glib::ustring name = row[columns.name];
                const Glib::ustring type = row[columns.type];
                const auto* bouquet =
                    document->bouquet(brenvik::document::bouquet_key(name.raw(), type.raw()));
                if (bouquet && bouquet->bouquet.services.size() > bouquet_entries_) {
                    bouquet_entries_ = bouquet->bouquet.services.size();
                    biggest = model->get_path(row);
                }
            }
        }
        if (!biggest) {
            return fail("no bouquet with entries");
        }
        // Activating the path is timed; afterwards the fav list must hold one row per entry of
        // that bouquet.
        measure([this, path = *biggest] { app_.lists().bouquets().activate(path); }, bouquet_,
                [this] {
                    if (app_.lists().fav().model().size() != bouquet_entries_) {
                        return fail("the fav list does not show every entry of the bouquet");
                    }
                    // Sorts by name, then by position, then reloads; each stage runs only if the
                    // check before it held.
                    sort_by(brenvik::ui::Column::SRV_SERVICE, sort_name_, [this] {
                        sort_by(brenvik::ui::Column::SRV_POS, sort_position_, [this] { reload_in_use(); });
                    });
                });
    }

    // Clicks the services header that sorts by model_column, timed to paint and idle, and passes
    // only if the model then reports that column as its sort key.
    void sort_by(int model_column, Timing& timing, std::function<void()> then) {
        auto& view = app_.lists().services().view();
        GtkTreeViewColumn* column = sorting_column(view, model_column);
        if (!column) {
            return fail("no header sorts the services list by column " + std::to_string(model_column));
        }
        measure([column] { gtk_tree_view_column_clicked(column); }, timing,
                [this, model_column, then] {
                    const auto sorted = app_.lists().services().model().sort_column();
                    if (!sorted || sorted->first != model_column) {
                        return fail("the header click did not sort the services list");
                    }
                    then();
                });
    }

    // Times `action` until the window painted and went idle after it.
    void measure(std::function<void()> action, Timing& timing, std::function<void()> then) {
        // Wall and process cpu start before the action, so both its synchronous work and the paint
        // after it are counted; timing names a member, so the reference is still valid in the
        // callback.
        const auto start = Clock::now();
        const double cpu_start = cpu_ms();
        action();
        after_paint_and_idle(app_.app_window(), [&timing, start, cpu_start, then] {
            timing = {ms_since(start), cpu_ms() - cpu_start};
            then();
        });
    }

    // A reload of the set on screen as the user has it in use: the biggest bouquet shown, the
    // services sorted by a header, a row of each list selected, the filter bar open.
    void reload_in_use() {
        app_.app_window().activate_action("filter");
        // Path "10" is the eleventh top-level row of each list.
        app_.lists().services().view().get_selection()->select(Gtk::TreeModel::Path("10"));
        app_.lists().fav().view().get_selection()->select(Gtk::TreeModel::Path("10"));
        // Unlike load, this reload adds nothing to loads_; its time and stall go to their own
        // fields.
        gaps_.start();
        const auto start = Clock::now();
        const double cpu_start = cpu_ms();
        auto done = std::make_shared<sigc::connection>();
        *done = app_.signal_data_load_done.connect([this, start, cpu_start, done](const std::string&) {
            done->disconnect();
            after_paint_and_idle(app_.app_window(), [this, start, cpu_start] {
                reload_in_use_ = {ms_since(start), cpu_ms() - cpu_start};
                reload_in_use_stall_ = gaps_.stop();
                if (!check_services_shown()) {
                    return fail("the services list does not show every service after the reload");
                }
                finish();
            });
        });
        app_.open_data();
    }

    // The window's service count must equal the core read's before anything is reported.
    void finish() {
        if (app_.lists().document()->service_rows().size() != core_.services) {
            return fail("the core read and the window disagree on the number of services");
        }
        report();
        finished_ = true;
        app_.quit();
    }

    void report() const {
        std::vector<double> walls;
        std::vector<double> cpus;
        std::string each;
        for (const auto& load : loads_) {
            walls.push_back(load.wall);
            cpus.push_back(load.cpu);
            each += ' ';
            // Each load's wall time is cut to whole ms, e.g. 812.7 prints 812.
            each += std::to_string(static_cast<int>(load.wall));
        }
        const Timing window{median(walls), median(cpus)};
        std::printf("services %zu, biggest bouquet %zu entries, %d core reads then %d window loads\n",
                    services_, bouquet_entries_, core_.runs, runs_);
        std::printf(
            "window load: from open_data to the first frame painted after data_load_done and the\n"
            "main loop idle at low priority after that frame (the services list attached, mapped,\n"
            "all rows in it); cpu is the whole process (loading worker included). The core reads\n"
            "run first, in a child forked before the toolkit starts.\n\n");
        std::printf("%-34s %10s %10s\n", "step", "wall ms", "cpu ms");
        const auto row = [](const char* name, const Timing& t) {
            std::printf("%-34s %10.1f %10.1f\n", name, t.wall, t.cpu);
        };
        row("core read, first", core_.first);
        row("core read, median", core_.median);
        row("window load, first", loads_.front());
        row("window load, median", window);
        std::printf("%-34s %10.1f\n", "  median until data_load_done", median(loaded_));
        std::printf("  each window load, ms:%s\n", each.c_str());
        std::printf("%-34s %10.1f\n", "longest main-loop stall, first", stalls_.front());
        // Stalls of the loads after the first; with one run this is empty and the reload line is
        // left out.
        const std::vector<double> reloads(stalls_.begin() + 1, stalls_.end());
        if (!reloads.empty()) {
            std::printf("%-34s %10.1f\n", "longest main-loop stall, reload", median(reloads));
        }
        row("show biggest bouquet", bouquet_);
        row("sort services by name", sort_name_);
        row("sort services by position", sort_position_);
        row("reload in use (bouquet, sort, filter)", reload_in_use_);
        std::printf("%-34s %10.1f\n", "  longest main-loop stall", reload_in_use_stall_);
        std::printf(
            "\nRSS of the window: before the load %.0f MB (peak so far %.0f MB), after the first\n"
            "load %.0f MB, peak %.0f MB; peak of the process of the core reads %.0f MB\n",
            rss_before_, peak_before_, rss_after_, peak_after_, core_.peak_rss);
        // Both ratios must be at most 3: e.g. a 900 ms median load against a 400 ms core median
        // gives 2.25x and is met, but a 1300 ms first load against a 400 ms first read gives 3.25x
        // and misses.
        const double ratio = window.wall / core_.median.wall;
        const double first_ratio = loads_.front().wall / core_.first.wall;
        const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
        std::printf("window load / core read: median %.2fx, first %.2fx (goal within 3x: %s)\n", ratio,
                    first_ratio, verdict(std::max(ratio, first_ratio) <= 3));
        // Only the window's peak after the first load is judged; the core read's peak is printed
        // but not judged.
        std::printf("peak memory: %.0f MB (goal under 300 MB: %s)\n", peak_after_,
                    verdict(peak_after_ < 300));
        const double slowest_sort = std::max(sort_name_.wall, sort_position_.wall);
        std::printf("slowest sort: %.0f ms (goal under 1 s: %s)\n", slowest_sort,
                    verdict(slowest_sort < 1000));
        {
            // The worst of the in-use reload's stall and each reload's stall; the first load's
            // stall is not judged.
            double worst = reload_in_use_stall_;
            for (const double stall : reloads) {
                worst = std::max(worst, stall);
            }
            std::printf("slowest reload stall: %.0f ms (goal under 100 ms: %s)\n", worst,
                        verdict(worst < 100));
        }
    }

    // Callers return right after it, so the chain stops, finish never runs, and succeeded is
    // false.
    void fail(const std::string& why) {
        std::fprintf(stderr, "brenvik-bench-window: %s\n", why.c_str());
        failed_ = true;
        app_.quit();
    }

    Application& app_;
    // Refers to the CoreRead in run, which outlives the application loop.
    const CoreRead& core_;
    int runs_;
    bool finished_ = false;
    bool failed_ = false;
    size_t services_ = 0;
    size_t bouquet_entries_ = 0;
    std::vector<Timing> loads_;
    // Time from open_data to data_load_done, one entry per load.
    std::vector<double> loaded_;
    // The longest time the main loop went without running, in each load.
    std::vector<double> stalls_;
    LoopGapMonitor gaps_;
    Timing bouquet_, sort_name_, sort_position_, reload_in_use_;
    double reload_in_use_stall_ = 0;
    double rss_before_ = 0, peak_before_ = 0, rss_after_ = 0, peak_after_ = 0;
};

int run(const std::string& folder, int runs) {
    // home is made before Settings is read, so the profile path and version below are read after
    // the temporary home exists.
    const brenvik::bench::BenchHome home(folder);
    const auto& settings = brenvik::Settings::get_instance();
    // The core read runs before Application::create, so the child is forked before the toolkit
    // starts; it reads at least 3 times even with --runs 1, and uses version 5 when the settings
    // support it, else 4.
    const CoreRead core =
        read_core(settings.profile_data_path(), settings.v5_support() ? 5 : 4, std::max(runs, 3));
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    WindowBench bench(*app.get(), core, runs);
    brenvik::bench::run_application(*app.get(), "brenvik-bench-window", [&] { bench.start(); });
    return bench.succeeded() ? 0 : 1;
}

}  // namespace

// Exits with 2 on a usage error, 1 on a failed check or an exception, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s FOLDER [--runs N]  (from the build folder, with a display)\n",
                     argv[0]);
        return 2;
    }
    int runs = 3;
    // --runs is read only when it is the second argument and has a value; otherwise three runs are
    // kept, and a non-number reads as 0, which is raised to 1.
    if (argc >= 4 && std::string(argv[2]) == "--runs") {
        runs = std::max(1, std::atoi(argv[3]));
    }
    try {
        return run(argv[1], runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brenvik-bench-window: %s\n", e.what());
        return 1;
    }
}
