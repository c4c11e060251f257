// Edits a big settings folder in the real main window and times what the user waits for: sorting
// the biggest bouquet by name from the fav list's header, and deleting services from the services
// list (every tenth of 100,000 rows selected, then what the Delete key does) while that bouquet is
// shown. Each edit is timed until the window has painted and gone idle again, together with the
// longest time the main loop went without running meanwhile: that long the window could neither
// paint nor answer input.
//
//   brenvik-bench-window-edit FOLDER [--runs N] [--delete N]
//
// Run from the build folder (the window takes its UI files from app/ui/ there) with a display;
// bench/run-window-edit.sh does both. Each run loads the folder again. The program makes a
// temporary HOME whose only profile reads FOLDER, and removes it at the end.

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/document.h"
#include "ui/app/application.h"
#include "ui/builder.h"
#include "ui/columns.h"
#include "window_bench_support.h"

namespace {

using brenvik::bench::after_paint_and_idle;
using brenvik::bench::Clock;
using brenvik::bench::cpu_ms;
using brenvik::bench::LoopGapMonitor;
using brenvik::bench::median;
using brenvik::bench::ms_since;
using brenvik::bench::PerfSwitch;
using brenvik::bench::StepTiming;
using brenvik::bench::Timing;
using brenvik::document::DocBouquet;
using brenvik::document::Document;
using brenvik::document::RecordId;
using brenvik::ui::Application;

// Walks the bouquets depth first, each bouquet before its children.
template <typename Each>
void for_each_bouquet(const std::vector<DocBouquet>& bouquets, const Each& each) {
    for (const auto& bouquet : bouquets) {
        each(bouquet);
        for_each_bouquet(bouquet.children, each);
    }
}

template <typename Each>
void for_each_bouquet(const Document& document, const Each& each) {
    for (const auto& group : document.groups()) {
        for_each_bouquet(group.bouquets, each);
    }
}

// The name an entry sorts by: its own name, else its service's, else the text it was read with.
std::string_view entry_name(const Document& document, const DocBouquet& bouquet, size_t entry) {
    // A name of the entry's own comes first; otherwise the record decides between the service's
    // name and the raw entry's text.
    if (const auto custom = document.custom_name(bouquet, entry)) {
        return *custom;
    }
    const RecordId id = bouquet.records[entry];
    // An entry without a record names a service missing from the services files.
    return id == brenvik::document::NO_RECORD
               ? brenvik::document::missing_entry_text(bouquet.bouquet.services[entry])
               : document.record(id).service();
}

// Names compared as the locale orders words, ignoring case.
std::string name_order_key(std::string_view name) {
    // Case folding comes first, so "abc" and "ABC" get the same key; the collate keys then compare
    // bytewise in the locale's order.
    gchar* folded = g_utf8_casefold(name.data(), static_cast<gssize>(name.size()));
    gchar* key = g_utf8_collate_key(folded, -1);
    std::string result = key;
    g_free(key);
    g_free(folded);
    return result;
}

std::string load_average() {
    std::string one, five, fifteen;
    // The first three fields are the 1, 5 and 15 minute load averages.
    std::ifstream("/proc/loadavg") >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Drives one chain of steps through callbacks: load, show the biggest bouquet, sort it, select
// services, delete them, undo, redo. After the redo it loads again until runs_ deletes are timed,
// then reports. A failed check calls fail, which quits the application; since the caller returns
// there, no later step starts.
class EditBench {
public:
    EditBench(Application& app, int runs, size_t to_delete) : app_(app), runs_(runs), to_delete_(to_delete) {}

    void start() {
        // Start from a window already painted once, so that its first paint is not counted.
        after_paint_and_idle(app_.app_window(), [this] { load(); });
    }

    // The whole sequence ran and every check held.
    bool succeeded() const { return finished_ && !failed_; }

private:
    // One load of the profile's folder, as the open command does it; each run starts from one.
    void load() {
        const auto start = Clock::now();
        const double cpu_start = cpu_ms();
        // The connection is shared with its own handler so that the handler can disconnect itself;
        // the next run's load then connects anew instead of firing twice.
        auto done = std::make_shared<sigc::connection>();
        *done = app_.signal_data_load_done.connect([this, start, cpu_start, done](const std::string&) {
            done->disconnect();
            after_paint_and_idle(app_.app_window(), [this, start, cpu_start] {
                // Load time runs from the call until the window painted and went idle after the
                // data arrived.
                loads_.push_back({ms_since(start), cpu_ms() - cpu_start});
                const auto* document = app_.lists().document();
                services_ = document ? document->service_rows().size() : 0;
                if (services_ == 0 || app_.lists().services().model().size() != services_) {
                    return fail("the services list does not show every service after the load");
                }
                show_biggest_bouquet();
            });
        });
        // Called after connecting, so the done signal can't be missed.
        app_.open_data();
    }

    void show_biggest_bouquet() {
        const auto* document = app_.lists().document();
        auto model = app_.lists().bouquets().model();
        const auto& columns = brenvik::ui::BouquetsTree::columns();
        std::optional<Gtk::TreeModel::Path> biggest;
        bouquet_entries_ = 0;
        // Only bouquets directly under a group are looked at, not nested ones.
        for (const auto& group : model->children()) {
            for (const auto& row : group.children()) {
                const Glib::ustring name = row[columns.name];
                const Glib::ustring type = row[columns.type];
                const auto key = brenvik::document::bouquet_key(name.raw(), type.raw());
                const auto* bouquet = document->bouquet(key);
                // Strictly bigger, so among bouquets of equal size the first one found stays.
                if (bouquet && bouquet->bouquet.services.size() > bouquet_entries_) {
                    bouquet_entries_ = bouquet->bouquet.services.size();
                    bouquet_key_ = key;
                    biggest = model->get_path(row);
                }
            }
        }
        if (!biggest) {
            return fail("no bouquet with entries");
        }
        measure([this, path = *biggest] { app_.lists().bouquets().activate(path); }, shows_,
                [this] {
                    // Activation must put that bouquet in the fav list with one row per entry.
                    if (app_.lists().fav().bouquet_key() != bouquet_key_ ||
                        app_.lists().fav().model().size() != bouquet_entries_) {
                        return fail("the fav list does not show every entry of the biggest bouquet");
                    }
                    sort_bouquet();
                });
    }

    // ---- Sorting the bouquet shown by name, from the header of the fav list's service column ----

    void sort_bouquet() {
        const auto* bouquet = app_.lists().document()->bouquet(bouquet_key_);
        std::vector<std::string> entries_before;
        // The sorted raw entries serve as a multiset: the sort may reorder entries but not change
        // them.
        for (const auto& entry : bouquet->bouquet.services) {
            entries_before.emplace_back(entry.raw());
        }
        std::sort(entries_before.begin(), entries_before.end());
        // The sort starts from the header column in the UI file, as a click on that header would.
        auto column = brenvik::ui::get_object<Gtk::TreeViewColumn>(app_.builder(), "fav_service_column");
        measure([this,
                 column] { app_.lists().fav().sort_bouquet(*column.get(), brenvik::document::SortBy::NAME); },
                sorts_,
                [this, entries_before = std::move(entries_before)] {
                    if (const auto why = check_sorted(entries_before); !why.empty()) {
                        return fail(why);
                    }
                    select_services();
                });
    }

    // Empty when the fav list shows the bouquet's entries, the same ones as before, in name order.
    std::string check_sorted(const std::vector<std::string>& entries_before) {
        const auto& document = *app_.lists().document();
        const auto* bouquet = document.bouquet(bouquet_key_);
        auto& fav = app_.lists().fav();
        if (!bouquet || fav.bouquet_key() != bouquet_key_) {
            return "the sorted bouquet is no longer shown";
        }
        const auto& entries = bouquet->bouquet.services;
        std::vector<std::string> entries_after;
        for (const auto& entry : entries) {
            entries_after.emplace_back(entry.raw());
        }
        std::sort(entries_after.begin(), entries_after.end());
        if (entries_after != entries_before) {
            return "sorting changed the entries of the bouquet, not only their order";
        }
        if (fav.model().size() != entries.size()) {
            return "the fav list does not show every entry after the sort";
        }
        GtkTreeModel* model = fav.model().gobj();
        std::string previous;
        size_t unsorted = 0;
        for (size_t row = 0; row < entries.size(); ++row) {
            // Each fav row must show the entry at its own index, so the model follows the new
            // order.
            if (fav.model().item(row) != row) {
                return "fav row " + std::to_string(row) + " does not show the entry at that place";
            }
            const auto name = entry_name(document, *bouquet, row);
            auto key = name_order_key(name);
            // A row counts as unsorted when its key is below the previous one: keys in the order
            // "b", "a", "c" give one.
            unsorted += row > 0 && key < previous ? 1 : 0;
            previous = std::move(key);
            // What the row shows of a service is the name it sorted by.
            const RecordId id = bouquet->records[row];
            // Only plain services with a record are compared, the rows whose shown name comes from
            // their service.
            if (entries[row].type == brenvik::BqServiceType::DEFAULT && id != brenvik::document::NO_RECORD) {
                GtkTreeIter iter;
                gchar* shown = nullptr;
                gtk_tree_model_iter_nth_child(model, &iter, nullptr, static_cast<gint>(row));
                // The string comes back newly allocated and is freed after the comparison; null
                // compares as empty.
                gtk_tree_model_get(model, &iter, brenvik::ui::Column::FAV_SERVICE, &shown, -1);
                const bool same = name == std::string_view(shown ? shown : "");
                g_free(shown);
                if (!same) {
                    return "fav row " + std::to_string(row) + " shows another name than its entry's";
                }
            }
        }
        if (unsorted > 0) {
            return std::to_string(unsorted) + " fav rows are out of name order after the sort";
        }
        return {};
    }

    // ---- Deleting services: rows spread over the whole services list, then the Delete key ----

    void select_services() {
        auto& services = app_.lists().services();
        const size_t rows = services.model().size();
        // Asking for more rows than the list has deletes them all.
        const size_t count = std::min(to_delete_, rows);
        // The step spreads the rows over the list: 100,000 rows and 10,000 to delete give step 10,
        // rows 0, 10, … 99,990. Step times count never exceeds the row count, so every row
        // selected is in range.
        const size_t step = std::max<size_t>(1, rows / std::max<size_t>(1, count));
        const auto start = Clock::now();
        auto selection = services.view().get_selection();
        selection->unselect_all();
        deleted_.clear();
        for (size_t row = 0; deleted_.size() < count; row += step) {
            selection->select(Gtk::TreeModel::Path(std::to_string(row)));
            // The records of the selected rows are kept, so the checks find them whatever rows
            // they move to.
            deleted_.push_back(services.model().item(row));
        }
        // Only the selecting is timed here; painting the selection is left out.
        selections_.push_back(ms_since(start));
        if (static_cast<size_t>(selection->count_selected_rows()) != count) {
            return fail("the services view did not select the rows asked for");
        }
        // Painting the selection is not part of the delete.
        after_paint_and_idle(app_.app_window(), [this] { delete_services(); });
    }

    struct EntryTotals {
        size_t entries = 0;
        size_t naming_deleted = 0;
    };

    // entries counts every entry of every bouquet, nested ones included; naming_deleted counts
    // those whose record is in the set.
    EntryTotals entry_totals(const std::unordered_set<RecordId>& deleted) const {
        EntryTotals totals;
        for_each_bouquet(*app_.lists().document(), [&](const DocBouquet& bouquet) {
            totals.entries += bouquet.bouquet.services.size();
            for (const RecordId id : bouquet.records) {
                totals.naming_deleted += deleted.contains(id) ? 1 : 0;
            }
        });
        return totals;
    }

    void delete_services() {
        const std::unordered_set<RecordId> deleted(deleted_.begin(), deleted_.end());
        // Taken before the delete, to know how many entries must vanish with the services.
        const auto before = entry_totals(deleted);
        const size_t rows_before = app_.lists().services().model().size();
        measure([this] { app_.lists().services().delete_selected(); }, deletes_,
                [this, deleted, before, rows_before] {
                    if (const auto why = check_deleted(deleted, before, rows_before); !why.empty()) {
                        return fail(why);
                    }
                    // Kept for the report only.
                    entries_removed_ = before.naming_deleted;
                    undo_delete(deleted, before, rows_before);
                });
    }

    // ---- The delete undone and redone, by the window's actions ----

    void undo_delete(const std::unordered_set<RecordId>& deleted, const EntryTotals& before,
                     size_t rows_before) {
        // Undo and redo go through the window's actions, as a menu item or shortcut would.
        measure([this] { app_.activate_action("undo"); }, undos_,
                [this, deleted, before, rows_before] {
                    const auto& document = *app_.lists().document();
                    const auto after = entry_totals(deleted);
                    if (document.service_rows().size() != rows_before ||
                        app_.lists().services().model().size() != rows_before) {
                        return fail("the undone delete does not give back every service row");
                    }
                    // After the undo, both totals must equal those taken before the delete.
                    if (after.entries != before.entries || after.naming_deleted != before.naming_deleted) {
                        return fail("the undone delete does not give back every bouquet entry");
                    }
                    measure([this] { app_.activate_action("redo"); }, redos_,
                            [this, deleted, before, rows_before] {
                                if (const auto why = check_deleted(deleted, before, rows_before);
                                    !why.empty()) {
                                    return fail("redo: " + why);
                                }
                                // Each run adds one delete, so this counts the runs done.
                                if (static_cast<int>(deletes_.size()) < runs_) {
                                    load();
                                } else {
                                    finish();
                                }
                            });
                });
    }

    std::string check_deleted(const std::unordered_set<RecordId>& deleted, const EntryTotals& before,
                              size_t rows_before) const {
        const auto& document = *app_.lists().document();
        // 100,000 rows with 10,000 deleted must leave 90,000, in the list and in the document.
        const size_t expected = rows_before - deleted.size();
        if (app_.lists().services().model().size() != expected) {
            return "the services list shows " + std::to_string(app_.lists().services().model().size()) +
                   " rows after the delete, not " + std::to_string(expected);
        }
        if (document.service_rows().size() != expected) {
            return "the document holds " + std::to_string(document.service_rows().size()) +
                   " services after the delete, not " + std::to_string(expected);
        }
        for (const RecordId id : document.service_rows()) {
            if (deleted.contains(id)) {
                return "a deleted service is still in the document's services";
            }
        }
        for (size_t row = 0; row < expected; ++row) {
            if (deleted.contains(app_.lists().services().model().item(row))) {
                return "the services list still shows a deleted service";
            }
        }
        std::string mismatch;
        for_each_bouquet(document, [&](const DocBouquet& bouquet) {
            // Only the first bouquet found out of step is reported.
            if (mismatch.empty() && bouquet.records.size() != bouquet.bouquet.services.size()) {
                mismatch = "the entries and records of bouquet " + bouquet.key() + " are out of step";
            }
        });
        if (!mismatch.empty()) {
            return mismatch;
        }
        const auto after = entry_totals(deleted);
        if (after.naming_deleted != 0) {
            return std::to_string(after.naming_deleted) + " bouquet entries still name a deleted service";
        }
        // 500,000 entries of which 3,000 name deleted services must leave 497,000.
        if (after.entries != before.entries - before.naming_deleted) {
            return "the bouquets lost " + std::to_string(before.entries - after.entries) +
                   " entries, not the " + std::to_string(before.naming_deleted) + " of the deleted services";
        }
        const auto* shown = document.bouquet(bouquet_key_);
        // The shown bouquet must still fill the fav list with its remaining entries.
        if (!shown || app_.lists().fav().model().size() != shown->bouquet.services.size()) {
            return "the fav list does not show the bouquet's entries after the delete";
        }
        return {};
    }

    // Times `action` until the window painted and went idle after it, watching the main loop.
    void measure(const std::function<void()>& action, std::vector<StepTiming>& timings,
                 std::function<void()> then) {
        // The step name follows from which list the timings go to; shows_ and redos_ get an empty
        // name. The switch is shared so the callback can still disable it after measure returns.
        const auto perf = std::make_shared<PerfSwitch>(&timings == &sorts_     ? "sort"
                                                       : &timings == &deletes_ ? "delete"
                                                       : &timings == &undos_   ? "undo"
                                                                               : "");
        // Enabled before the action so the call itself is sampled, and disabled in the callback
        // before the next step starts.
        perf->enable();
        brenvik::bench::time_step(app_.app_window(), gaps_, action,
                                  [&timings, then = std::move(then), perf](const StepTiming& timing) {
                                      perf->disable();
                                      timings.push_back(timing);
                                      then();
                                  });
    }

    void finish() {
        // The report is printed before quitting, while every timing is still held.
        report();
        finished_ = true;
        app_.quit();
    }

    void report() const {
        std::printf(
            "services %zu, biggest bouquet %zu entries, %zu services deleted (%zu bouquet entries with "
            "them), %d runs\n",
            services_, bouquet_entries_, deleted_.size(), entries_removed_, runs_);
        std::printf(
            "Each edit is timed from the call to the first frame painted after it and the main loop\n"
            "idle at low priority after that frame; \"in call\" is the call alone; \"longest gap\" is\n"
            "the longest time the main loop went without running (a 5 ms high-priority timeout).\n"
            "cpu is the whole process. Medians of the runs; the delete runs with the sorted bouquet\n"
            "shown, so its lists' refresh includes the fav list's.\n\n");
        std::printf("%-30s %9s %9s %9s %12s\n", "step", "wall ms", "cpu ms", "in call", "longest gap");
        const auto row = [](const char* name, const std::vector<StepTiming>& timings) {
            // The row shows the medians of the step's runs.
            const StepTiming middle = brenvik::bench::median_step(timings);
            std::printf("%-30s %9.1f %9.1f %9.1f %12.1f\n", name, middle.until_idle.wall,
                        middle.until_idle.cpu, middle.in_call, middle.longest_gap);
        };
        std::vector<double> load_walls, load_cpus;
        for (const auto& load : loads_) {
            load_walls.push_back(load.wall);
            load_cpus.push_back(load.cpu);
        }
        std::printf("%-30s %9.1f %9.1f\n", "load the folder", median(load_walls), median(load_cpus));
        row("show biggest bouquet", shows_);
        row("sort bouquet by name", sorts_);
        std::printf("%-30s %9.1f\n", "select services to delete", median(selections_));
        row("delete selected services", deletes_);
        row("undo the delete", undos_);
        row("redo the delete", redos_);
        std::string each_sort, each_delete;
        // report runs only from finish, after each run added one sort and one delete, so both
        // lists have the same length.
        for (size_t i = 0; i < sorts_.size(); ++i) {
            each_sort += ' ' + std::to_string(static_cast<int>(sorts_[i].until_idle.wall));
            each_delete += ' ' + std::to_string(static_cast<int>(deletes_[i].until_idle.wall));
        }
        std::printf("  each sort, ms:%s; each delete, ms:%s\n", each_sort.c_str(), each_delete.c_str());
        std::printf("load average at the end: %s\n", load_average().c_str());
        const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
        double slowest = 0;
        double longest_gap = 0;
        // Only sorts and deletes are held to the one-second goal.
        for (const auto* timings : {&sorts_, &deletes_}) {
            for (const auto& t : *timings) {
                slowest = std::max(slowest, t.until_idle.wall);
                longest_gap = std::max(longest_gap, t.longest_gap);
            }
        }
        std::printf("slowest edit: %.0f ms (goal under 1 s: %s); longest gap of the main loop: %.0f ms\n",
                    slowest, verdict(slowest < 1000), longest_gap);
        // The undo goal compares medians: a 300 ms delete allows an undo of up to 600 ms.
        const double undo = brenvik::bench::median_step(undos_).until_idle.wall;
        const double edit = brenvik::bench::median_step(deletes_).until_idle.wall;
        double undo_gap = 0;
        for (const auto& t : undos_) {
            undo_gap = std::max(undo_gap, t.longest_gap);
        }
        std::printf(
            "undo of the delete: %.0f ms against %.0f ms for the delete (goal within 2x: %s); "
            "longest gap while undoing: %.0f ms\n",
            undo, edit, verdict(undo <= 2 * edit), undo_gap);
    }

    void fail(const std::string& why) {
        std::fprintf(stderr, "brenvik-bench-window-edit: %s\n", why.c_str());
        // Marks the run failed, so the exit status is 1 even though the application quits
        // normally.
        failed_ = true;
        app_.quit();
    }

    Application& app_;
    int runs_;
    size_t to_delete_;
    // Set only by finish, so a quit from anywhere else, the watchdog included, counts as a
    // failure.
    bool finished_ = false;
    bool failed_ = false;
    LoopGapMonitor gaps_;
    size_t services_ = 0;
    std::string bouquet_key_;
    size_t bouquet_entries_ = 0;
    // The records of the services selected for deletion, in row order.
    std::vector<RecordId> deleted_;
    size_t entries_removed_ = 0;
    std::vector<Timing> loads_;
    std::vector<double> selections_;
    std::vector<StepTiming> shows_, sorts_, deletes_, undos_, redos_;
};

int run(const std::string& folder, int runs, size_t to_delete) {
    // Declared first, so HOME is set before the application exists and removed only after it is
    // gone.
    const brenvik::bench::BenchHome home(folder);
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    EditBench bench(*app.get(), runs, to_delete);
    // bench is captured by reference and lives until run_application returns.
    brenvik::bench::run_application(*app.get(), "brenvik-bench-window-edit", [&] { bench.start(); });
    return bench.succeeded() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* USAGE =
        "usage: %s FOLDER [--runs N] [--delete N]  (from the build folder, with a display)\n";
    // A first argument starting with '-' is taken as a missing folder.
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, USAGE, argv[0]);
        return 2;
    }
    int runs = 1;
    long to_delete = 10000;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            // A value that isn't a number reads as 0 and becomes 1, as for --delete.
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--delete" && i + 1 < argc) {
            to_delete = std::max(1L, std::atol(argv[++i]));
        } else {
            std::fprintf(stderr, USAGE, argv[0]);
            return 2;
        }
    }
    try {
        // The exit status is 0 when the whole sequence passed, 1 on a failed check or an
        // exception, 2 on bad arguments.
        return run(argv[1], runs, static_cast<size_t>(to_delete));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brenvik-bench-window-edit: %s\n", e.what());
        return 1;
    }
}
