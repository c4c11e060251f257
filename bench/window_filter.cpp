// Filters and sorts the services list of a big settings folder in the real main window and times
// what the user waits for: the re-filter once the filter's typing delay has passed (a narrow text,
// a broad one, the text cleared), and a sort of the whole list by name from its header. Each step
// is timed until the window has painted and gone idle again, together with the longest time the
// main loop went without running meanwhile.
//
//   brenvik-bench-window-filter FOLDER [--runs N]
//
// Run from the build folder with a display; bench/run-window-filter.sh does both.

#include <gtk/gtk.h>
#include <gtkmm/entry.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/service_filter.h"
#include "ui/app/application.h"
#include "ui/builder.h"
#include "ui/columns.h"
#include "window_bench_support.h"

namespace {

using brenvik::bench::after_paint_and_idle;
using brenvik::bench::LoopGapMonitor;
using brenvik::bench::StepTiming;
using brenvik::ui::Application;

// The filter's own delay is two seconds; the steps wait it out so that the delayed re-filter of
// the previous text never falls into the next measurement.
constexpr guint SETTLE_MS = 2300;

class FilterBench {
public:
    FilterBench(Application& app, int runs) : app_(app), runs_(runs) {}

    void start() {
        after_paint_and_idle(app_.app_window(), [this] { load(); });
    }
    bool succeeded() const { return finished_ && !failed_; }

private:
    void load() {
        // The connection sits in a shared pointer that the handler itself captures, so the handler
        // can disconnect itself on its first call; without that, each later run's load would also
        // fire every earlier run's handler.
        auto done = std::make_shared<sigc::connection>();
        *done = app_.signal_data_load_done.connect([this, done](const std::string&) {
            done->disconnect();
            after_paint_and_idle(app_.app_window(), [this] {
                // The count is read only after the list has painted; a missing document counts as
                // zero services and fails the run.
                const auto* document = app_.lists().document();
                services_ = document ? document->service_rows().size() : 0;
                if (services_ == 0) {
                    return fail("nothing loaded");
                }
                // A name from the middle of the list: few services carry it.
                narrow_ = std::string(document->record(document->service_rows()[services_ / 2]).service());
                brenvik::ui::get_widget<Gtk::ToggleButton>(app_.builder(), "filter_services_button")
                    .set_active(true);
                // Each run starts again at step 0, so each vector in timings_ gets one timing per
                // run.
                after_paint_and_idle(app_.app_window(), [this] { filter_step(0); });
            });
        });
        app_.open_data();
    }

    // The re-filters, then the sort by name, then the re-filters again on the sorted list (whose
    // rows coming back take their places in the sort).
    struct Step {
        const char* name;
        std::string text;
        bool sort = false;
    };

    // There are seven steps, and timings_ and rows_ are sized 7 to match, so a step added here
    // needs both sizes raised. The cleared step just before the sort leaves every row shown, which
    // the sort's full-count check relies on.
    std::vector<Step> steps() const {
        return {{"re-filter, narrow text", narrow_},   {"re-filter, broad text", "a"},
                {"re-filter, text cleared", ""},       {"sort 100k by name", "", true},
                {"re-filter sorted, narrow", narrow_}, {"re-filter sorted, broad", "a"},
                {"re-filter sorted, cleared", ""}};
    }

    // Past the last step it hands over to the next run; each other step ends by scheduling the
    // next one through next_step once SETTLE_MS has passed.
    void filter_step(size_t index) {
        const auto all = steps();
        if (index == all.size()) {
            return next_run();
        }
        if (all[index].sort) {
            return sort_by_name(index);
        }
        // A copy, since the check below runs after this call's vector all is gone.
        const Step step = all[index];
        auto& entry = brenvik::ui::get_widget<Gtk::Entry>(app_.builder(), "filter_entry");
        // Setting the text starts the filter's own delay; the timed call below re-filters at once,
        // and the settle wait afterwards lets the delayed re-filter pass unmeasured.
        entry.set_text(step.text);
        // What the delay calls at its end.
        measure([this] { app_.lists().services().filter_bar().refilter(); }, timings_[index],
                [this, index, step] {
                    // The shown rows must equal what filter_services keeps from the whole document
                    // for the same text, e.g. "a" must show exactly as many rows as the core
                    // filter keeps; a cleared text must show every service, and an empty list
                    // always fails.
                    const size_t rows = app_.lists().services().model().size();
                    const auto& document = *app_.lists().document();
                    brenvik::document::ServiceFilter filter;
                    filter.text = step.text;
                    const size_t expected =
                        brenvik::document::filter_services(document, document.service_rows(), filter).size();
                    if (rows != expected || (step.text.empty() && rows != services_) || rows == 0) {
                        return fail(std::string("the list shows ") + std::to_string(rows) + " rows for " +
                                    step.name);
                    }
                    rows_[index] = rows;
                    // The pair is allocated here and freed by next_step, which takes ownership of
                    // it.
                    g_timeout_add(SETTLE_MS, &FilterBench::next_step,
                                  new std::pair<FilterBench*, size_t>(this, index + 1));
                });
    }

    // The unique_ptr deletes the pair however filter_step returns, and G_SOURCE_REMOVE makes the
    // timeout fire only once.
    static gboolean next_step(gpointer data) {
        std::unique_ptr<std::pair<FilterBench*, size_t>> step(
            static_cast<std::pair<FilterBench*, size_t>*>(data));
        step->first->filter_step(step->second);
        return G_SOURCE_REMOVE;
    }

    void sort_by_name(size_t index) {
        auto& view = app_.lists().services().view();
        GtkTreeViewColumn* column = brenvik::bench::sorting_column(view, brenvik::ui::Column::SRV_SERVICE);
        if (!column) {
            return fail("no column sorts by name");
        }
        measure([column] { gtk_tree_view_column_clicked(column); }, timings_[index],
                [this, index] {
                    // Passes only if the model reports sorting by the name column and still holds
                    // every service, which holds because the step before cleared the text.
                    const auto sorted = app_.lists().services().model().sort_column();
                    if (!sorted || sorted->first != brenvik::ui::Column::SRV_SERVICE ||
                        app_.lists().services().model().size() != services_) {
                        return fail("the list is not sorted by name after the header's click");
                    }
                    rows_[index] = services_;
                    g_timeout_add(SETTLE_MS, &FilterBench::next_step,
                                  new std::pair<FilterBench*, size_t>(this, index + 1));
                });
    }

    // run_ counts finished runs: with --runs 2 the first pass makes it 1 and loads again, and the
    // second makes it 2 and reports.
    void next_run() {
        if (++run_ < runs_) {
            // The next run starts from the file order again.
            app_.lists().services().list().set_filter(std::nullopt);
            // Closing the bar means that setting the toggle active after the next load is a change
            // again.
            brenvik::ui::get_widget<Gtk::ToggleButton>(app_.builder(), "filter_services_button")
                .set_active(false);
            load();
        } else {
            finish();
        }
    }

    // The callback runs later, after paint and idle; the captured reference still holds then
    // because it names a member vector.
    void measure(const std::function<void()>& action, std::vector<StepTiming>& timings,
                 std::function<void()> then) {
        brenvik::bench::time_step(app_.app_window(), gaps_, action,
                                  [&timings, then = std::move(then)](const StepTiming& timing) {
                                      timings.push_back(timing);
                                      then();
                                  });
    }

    // Prints the medians per step, but each verdict takes the slowest wall time of any run of any
    // step in its group.
    void finish() {
        std::printf("services %zu, %d runs\n", services_, runs_);
        std::printf(
            "Each step is timed from the call (the filter's delay already over) to the first frame\n"
            "painted after it and the main loop idle at low priority after that frame; \"in call\" is the\n"
            "call alone; \"longest gap\" is the longest time the main loop went without running.\n"
            "Medians of the runs.\n\n");
        std::printf("%-28s %9s %9s %9s %12s %9s\n", "step", "wall ms", "cpu ms", "in call", "longest gap",
                    "rows");
        // Returns the largest wall time among this step's runs, e.g. runs of 40, 55 and 48 ms give
        // 55.
        const auto row = [&](const std::string& name, const std::vector<StepTiming>& timings, size_t rows) {
            const StepTiming middle = brenvik::bench::median_step(timings);
            std::printf("%-28s %9.1f %9.1f %9.1f %12.1f %9zu\n", name.c_str(), middle.until_idle.wall,
                        middle.until_idle.cpu, middle.in_call, middle.longest_gap, rows);
            double slowest = 0;
            for (const auto& timing : timings) {
                slowest = std::max(slowest, timing.until_idle.wall);
            }
            return slowest;
        };
        double slowest_filter = 0;
        double slowest_sort = 0;
        const auto all = steps();
        for (size_t i = 0; i < all.size(); ++i) {
            double& slowest = all[i].sort ? slowest_sort : slowest_filter;
            slowest = std::max(slowest, row(all[i].name, timings_[i], rows_[i]));
        }
        const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
        // A MISSED goal is only printed; finished_ is still set, so the exit status stays 0.
        std::printf(
            "slowest re-filter: %.0f ms (goal under 100 ms: %s); slowest sort: %.0f ms (goal under 1 s: "
            "%s)\n",
            slowest_filter, verdict(slowest_filter < 100), slowest_sort, verdict(slowest_sort < 1000));
        finished_ = true;
        app_.quit();
    }

    // Callers return right after it, so no further step or timeout is scheduled and finish never
    // runs.
    void fail(const std::string& why) {
        std::fprintf(stderr, "brenvik-bench-window-filter: %s\n", why.c_str());
        failed_ = true;
        app_.quit();
    }

    Application& app_;
    int runs_;
    bool finished_ = false;
    bool failed_ = false;
    LoopGapMonitor gaps_;
    size_t services_ = 0;
    std::string narrow_;
    int run_ = 0;
    std::vector<StepTiming> timings_[7];
    size_t rows_[7] = {};
};

// home stays alive until run returns, past the end of the application's loop.
int run(const std::string& folder, int runs) {
    const brenvik::bench::BenchHome home(folder);
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    FilterBench bench(*app.get(), runs);
    brenvik::bench::run_application(*app.get(), "brenvik-bench-window-filter", [&] { bench.start(); });
    return bench.succeeded() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* USAGE = "usage: %s FOLDER [--runs N]  (from the build folder, with a display)\n";
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, USAGE, argv[0]);
        return 2;
    }
    int runs = 1;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // --runs needs a value; a non-number reads as 0 and is raised to 1, and any other argument
        // prints the usage and exits with 2.
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, USAGE, argv[0]);
            return 2;
        }
    }
    // An exception while setting up or running ends with status 1, the same as a failed check.
    try {
        return run(argv[1], runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brenvik-bench-window-filter: %s\n", e.what());
        return 1;
    }
}
