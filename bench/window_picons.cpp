// Loads a big settings folder into the real main window with a picon folder of thousands of
// images and times what the user waits for once the lists are shown: until the picon refresh
// has handed every picon to the lists and the window has painted and gone idle after it, and the
// longest time the main loop went without running meanwhile (that long the window could neither
// paint nor answer input). Loads with an empty picon folder, alternating with them, are the
// yardstick: what the window does after a load without any picon.
//
//   brenvik-bench-window-picons --make-picons FOLDER PICON_FOLDER [--count N]
//   brenvik-bench-window-picons FOLDER PICON_FOLDER [--runs N]
//
// The first form writes N png files (220x132, each drawn differently) into PICON_FOLDER, named
// by the picon ids of services of FOLDER spread evenly over its services list. The second runs
// from the build folder (the window takes its UI files from app/ui/ there) with a display;
// bench/run-window-picons.sh does both. The program makes a temporary HOME whose only profile
// reads FOLDER with its picons in PICON_FOLDER, and removes it at the end.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/document.h"
#include "settings/settings.h"
#include "ui/app/application.h"
#include "ui/columns.h"
#include "window_bench_support.h"

namespace {

namespace fs = std::filesystem;

using brenvik::bench::after_paint_and_idle;
using brenvik::bench::Clock;
using brenvik::bench::cpu_ms;
using brenvik::bench::LoopGapMonitor;
using brenvik::bench::median;
using brenvik::bench::ms_since;
using brenvik::bench::peak_rss_mb;
using brenvik::bench::PerfSwitch;
using brenvik::bench::rows_on_screen;
using brenvik::bench::rss_mb;
using brenvik::ui::Application;

constexpr int PICON_WIDTH = 220;
constexpr int PICON_HEIGHT = 132;

uint32_t mix(uint32_t value) {
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}

// A picon as receivers have them: a transparent margin around a rounded card with a gradient,
// and a blocky "logo" of its own in the middle, so that no two files are alike.
void write_picon(const std::string& path, uint32_t index) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, true, 8, PICON_WIDTH, PICON_HEIGHT);
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const uint32_t tint = mix(index + 1);
    const int red = static_cast<int>(tint & 0x7f), green = static_cast<int>((tint >> 8) & 0x7f),
              blue = static_cast<int>((tint >> 16) & 0x7f);
    constexpr int MARGIN = 6, RADIUS = 14, BLOCK = 6;
    for (int y = 0; y < PICON_HEIGHT; ++y) {
        for (int x = 0; x < PICON_WIDTH; ++x) {
            guint8* pixel = pixels + y * stride + x * 4;
            // Distance outside the rounded corner, if in one.
            const int cx = std::clamp(x, MARGIN + RADIUS, PICON_WIDTH - 1 - MARGIN - RADIUS);
            const int cy = std::clamp(y, MARGIN + RADIUS, PICON_HEIGHT - 1 - MARGIN - RADIUS);
            const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= RADIUS * RADIUS;
            if (!inside) {
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
                continue;
            }
            int r = red + x / 3, g = green + y / 2, b = blue + (x + y) / 4;
            const int bx = (x - 50) / BLOCK, by = (y - 36) / BLOCK;
            if (x >= 50 && x < 170 && y >= 36 && y < 96 &&
                (mix(index * 977U + static_cast<uint32_t>(by * 64 + bx)) & 3U) == 0) {
                r = 255 - r;
                g = 255 - g;
                b = 255 - b;
            }
            pixel[0] = static_cast<guint8>(std::min(r, 255));
            pixel[1] = static_cast<guint8>(std::min(g, 255));
            pixel[2] = static_cast<guint8>(std::min(b, 255));
            pixel[3] = 255;
        }
    }
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        const std::string why = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
}

// Writes `count` picons named by the picon ids of services of the folder (read as the window
// reads it), spread evenly over its services list.
int make_picons(const std::string& folder, const std::string& picon_folder, size_t count) {
    const brenvik::bench::BenchHome home(folder);
    const auto& settings = brenvik::Settings::get_instance();
    const auto document = brenvik::document::load_folder(
        settings.profile_data_path(), brenvik::SettingsType::ENIGMA_2, settings.v5_support() ? 5 : 4);
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    for (const auto id : document.service_rows()) {
        const std::string picon_id(document.record(id).picon_id());
        if (!picon_id.empty() && seen.insert(picon_id).second) {
            ids.push_back(picon_id);
        }
    }
    count = std::min(count, ids.size());
    fs::create_directories(picon_folder);
    const auto start = Clock::now();
    uintmax_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto path = (fs::path(picon_folder) / ids[i * ids.size() / count]).string();
        write_picon(path, static_cast<uint32_t>(i));
        bytes += fs::file_size(path);
    }
    std::printf("%zu picons of %dx%d written (%.1f MB) in %.1f s, for %zu of %zu services with a picon id\n",
                count, PICON_WIDTH, PICON_HEIGHT, static_cast<double>(bytes) / (1024.0 * 1024.0),
                ms_since(start) / 1000, count, ids.size());
    return 0;
}

// The png files of a folder by name.
std::set<std::string> picon_files(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

// One load of the folder and what followed it until the picons were shown.
struct PiconLoad {
    double load = 0;                     // open_data until data_load_done
    double first_frame = 0;              // data_load_done until the first frame painted and idle after it
    double refreshed = 0;                // data_load_done until the refresh was over
    double all_shown = 0;                // data_load_done until painted and idle after the refresh
    double cpu = 0;                      // cpu of the process over all_shown
    double stall = 0;                    // the longest main-loop gap over all_shown
    double stall_after_first_frame = 0;  // the same, from the first frame after the load on
};

class PiconBench {
public:
    PiconBench(Application& app, std::string picon_folder, std::string empty_folder, int runs)
        : app_(app),
          picon_folder_(std::move(picon_folder)),
          empty_folder_(std::move(empty_folder)),
          files_(picon_files(picon_folder_)),
          runs_(runs) {}

    void start() {
        if (files_.empty()) {
            return fail("no picon files in " + picon_folder_);
        }
        // Start from a window already painted once, so that its first paint is not counted.
        after_paint_and_idle(app_.app_window(), [this] {
            rss_before_ = rss_mb();
            load(0);
        });
    }

    // The whole sequence ran and every check held.
    bool succeeded() const { return finished_ && !failed_; }

private:
    // Loads without picons and with them alternate, the first without; every load after the
    // first replaces the set on screen, as a reload does.
    void load(int index) {
        const bool with_picons = index % 2 == 1;
        app_.app_settings().set_profile_picons_path(with_picons ? picon_folder_ : empty_folder_);
        const auto start = Clock::now();
        auto done = std::make_shared<sigc::connection>();
        *done =
            app_.signal_data_load_done.connect([this, index, with_picons, start, done](const std::string&) {
                done->disconnect();
                loaded(index, with_picons, ms_since(start));
            });
        app_.open_data();
    }

    void loaded(int index, bool with_picons, double load_ms) {
        if (with_picons && !app_.lists().picons_loading()) {
            return fail("no picon refresh under way when the load ended");
        }
        auto timing = std::make_shared<PiconLoad>();
        timing->load = load_ms;
        const auto start = Clock::now();
        const double cpu_start = cpu_ms();
        auto perf = std::make_shared<PerfSwitch>(with_picons ? "picons" : "");
        perf->enable();
        gaps_.start();
        first_frame_seen_ = false;
        after_paint_and_idle(app_.app_window(), [this, timing, start] {
            timing->first_frame = ms_since(start);
            first_frame_seen_ = true;
            gaps_after_first_frame_.start();
        });
        // The refresh says when it is over only through picons_loading(): watched every 2 ms.
        watch_ = Glib::signal_timeout().connect(
            [this, index, with_picons, timing, start, cpu_start, perf] {
                if (app_.lists().picons_loading()) {
                    return true;
                }
                timing->refreshed = ms_since(start);
                // Taken before any paint can load a picon the refresh did not bring.
                auto held = app_.lists().picons().held();
                after_paint_and_idle(app_.app_window(), [this, index, with_picons, timing, start, cpu_start,
                                                         perf, held = std::move(held)] {
                    timing->all_shown = ms_since(start);
                    timing->cpu = cpu_ms() - cpu_start;
                    timing->stall = gaps_.stop();
                    timing->stall_after_first_frame = first_frame_seen_ ? gaps_after_first_frame_.stop() : 0;
                    perf->disable();
                    // Before the check, which asks every row for its picon.
                    if (index <= 1) {
                        (with_picons ? rss_with_ : rss_without_) = rss_mb();
                    }
                    shown(index, with_picons, *timing, held);
                });
                return false;
            },
            2);
    }

    void shown(int index, bool with_picons, const PiconLoad& timing, const std::vector<std::string>& held) {
        if (const auto why = check_shown(with_picons, held); !why.empty()) {
            return fail(why);
        }
        (with_picons ? with_ : without_).push_back(timing);
        if (index + 1 < 2 * runs_) {
            load(index + 1);
        } else {
            finish();
        }
    }

    // Empty when the cache holds exactly the folder's picons, every row of the services list whose
    // service names one of the files shows a picon, and the rows on screen show one only then.
    std::string check_shown(bool with_picons, const std::vector<std::string>& held) {
        const std::set<std::string> expected = with_picons ? files_ : std::set<std::string>();
        const std::set<std::string> got(held.begin(), held.end());
        if (got != expected) {
            return "the refresh left " + std::to_string(got.size()) + " picons held, not the " +
                   std::to_string(expected.size()) + " files of the folder";
        }
        auto& services = app_.lists().services();
        const auto* document = app_.lists().document();
        services_ = document ? document->service_rows().size() : 0;
        GtkTreeModel* model = gtk_tree_view_get_model(services.view().gobj());
        if (!document || model != services.model().gobj() || !rows_on_screen(services.view()) ||
            static_cast<size_t>(gtk_tree_model_iter_n_children(model, nullptr)) != services_ ||
            services_ == 0) {
            return "the services list does not show every service after the load";
        }
        // Rows are asked for their picon only when their service names a file or they are on
        // screen: asking loads the picon of any other row from the folder (and keeps it absent),
        // which is work and memory no user's window would have.
        GtkTreePath* first = nullptr;
        GtkTreePath* last = nullptr;
        gtk_tree_view_get_visible_range(services.view().gobj(), &first, &last);
        const size_t first_shown = static_cast<size_t>(gtk_tree_path_get_indices(first)[0]);
        const size_t last_shown = static_cast<size_t>(gtk_tree_path_get_indices(last)[0]);
        gtk_tree_path_free(first);
        gtk_tree_path_free(last);
        size_t named = 0, named_shown = 0, on_screen = 0, on_screen_shown = 0, mismatched = 0;
        GtkTreeIter iter;
        bool valid = gtk_tree_model_get_iter_first(model, &iter);
        for (size_t row = 0; valid; ++row, valid = gtk_tree_model_iter_next(model, &iter)) {
            gchar* id = nullptr;
            gtk_tree_model_get(model, &iter, brenvik::ui::Column::SRV_PICON_ID, &id, -1);
            const bool names_file = id && expected.contains(id);
            g_free(id);
            const bool visible = row >= first_shown && row <= last_shown;
            if (!names_file && !visible) {
                continue;
            }
            GdkPixbuf* pixbuf = nullptr;
            gtk_tree_model_get(model, &iter, brenvik::ui::Column::SRV_PICON, &pixbuf, -1);
            const bool shown = pixbuf != nullptr;
            if (pixbuf) {
                g_object_unref(pixbuf);
            }
            named += names_file ? 1 : 0;
            named_shown += names_file && shown ? 1 : 0;
            on_screen += visible ? 1 : 0;
            on_screen_shown += visible && shown ? 1 : 0;
            mismatched += names_file != shown ? 1 : 0;
        }
        if (mismatched > 0 || on_screen == 0 || (with_picons && named == 0)) {
            return std::to_string(named_shown) + " of the " + std::to_string(named) +
                   " services rows naming a picon file show a picon, " + std::to_string(on_screen_shown) +
                   " of the " + std::to_string(on_screen) + " rows on screen do; " +
                   std::to_string(mismatched) +
                   " rows show a picon when they name no file or none when they do";
        }
        if (with_picons) {
            rows_with_picon_ = named_shown;
            rows_on_screen_ = on_screen;
            on_screen_with_picon_ = on_screen_shown;
        }
        return {};
    }

    void finish() {
        report();
        finished_ = true;
        app_.quit();
    }

    static std::vector<double> each(const std::vector<PiconLoad>& loads, double PiconLoad::*field) {
        std::vector<double> values;
        for (const auto& load : loads) {
            values.push_back(load.*field);
        }
        return values;
    }

    void report() const {
        std::printf(
            "services %zu, %zu picon files; picons drawn at %d px; %d loads with the picon folder, each\n"
            "after one with an empty picon folder. After each, the services rows naming a file show a\n"
            "picon (%zu rows) and the rows on screen show one exactly when they name a file (%zu of %zu).\n",
            services_, files_.size(), app_.picons_size(), runs_, rows_with_picon_, on_screen_with_picon_,
            rows_on_screen_);
        std::printf(
            "Times from data_load_done (the lists filled) on: until the refresh is over, and until the\n"
            "first frame painted after that and the main loop idle at low priority after it (all\n"
            "shown); cpu is the whole process (the loading worker included). The stall is the longest\n"
            "time the main loop went without running a 5 ms high-priority timeout over that span;\n"
            "\"after the first frame\" leaves out the first paint of the new lists. Medians.\n\n");
        std::printf("%-40s %14s %14s\n", "", "with picons", "empty folder");
        const auto row = [this](const char* name, double PiconLoad::*field) {
            std::printf("%-40s %14.1f %14.1f\n", name, median(each(with_, field)),
                        median(each(without_, field)));
        };
        row("load, open_data to data_load_done", &PiconLoad::load);
        row("first frame painted and idle", &PiconLoad::first_frame);
        row("refresh over", &PiconLoad::refreshed);
        row("all shown, wall ms", &PiconLoad::all_shown);
        row("all shown, cpu ms", &PiconLoad::cpu);
        row("longest main-loop stall, ms", &PiconLoad::stall);
        row("  after the first frame, ms", &PiconLoad::stall_after_first_frame);
        std::string shown_each, stall_each;
        for (const auto& load : with_) {
            shown_each += ' ' + std::to_string(static_cast<int>(load.all_shown));
            stall_each += ' ' + std::to_string(static_cast<int>(load.stall));
        }
        std::printf("  with picons, each: all shown, ms:%s; stall, ms:%s\n", shown_each.c_str(),
                    stall_each.c_str());
        std::printf(
            "\nRSS: before the first load %.0f MB, after a load without picons %.0f MB, after one with\n"
            "the picons shown %.0f MB, peak %.0f MB\n",
            rss_before_, rss_without_, rss_with_, std::max(peak_rss_mb(), rss_with_));
        const double stall = median(each(with_, &PiconLoad::stall));
        std::printf("time to all shown: %.0f ms (%.0f ms without picons)\n",
                    median(each(with_, &PiconLoad::all_shown)),
                    median(each(without_, &PiconLoad::all_shown)));
        std::printf("longest main-loop stall while picons load: %.0f ms (goal under 50 ms: %s)\n", stall,
                    stall < 50 ? "met" : "NOT met");
    }

    void fail(const std::string& why) {
        std::fprintf(stderr, "brenvik-bench-window-picons: %s\n", why.c_str());
        failed_ = true;
        watch_.disconnect();
        app_.quit();
    }

    Application& app_;
    std::string picon_folder_;
    std::string empty_folder_;
    std::set<std::string> files_;
    int runs_;
    bool finished_ = false;
    bool failed_ = false;
    size_t services_ = 0;
    size_t rows_with_picon_ = 0;
    size_t rows_on_screen_ = 0;
    size_t on_screen_with_picon_ = 0;
    std::vector<PiconLoad> with_, without_;
    LoopGapMonitor gaps_, gaps_after_first_frame_;
    bool first_frame_seen_ = false;
    sigc::connection watch_;
    double rss_before_ = 0, rss_without_ = 0, rss_with_ = 0;
};

int run(const std::string& folder, const std::string& picon_folder, int runs) {
    const brenvik::bench::BenchHome home(folder);
    char pattern[] = "/tmp/brenvik-bench-no-picons-XXXXXX";
    if (!mkdtemp(pattern)) {
        throw std::runtime_error("cannot make an empty picon folder");
    }
    const std::string empty_folder = std::string(pattern) + "/";
    int status = 1;
    {
        auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
        PiconBench bench(*app.get(), fs::absolute(picon_folder).string() + "/", empty_folder, runs);
        brenvik::bench::run_application(*app.get(), "brenvik-bench-window-picons", [&] { bench.start(); });
        status = bench.succeeded() ? 0 : 1;
    }
    std::error_code ec;
    fs::remove_all(pattern, ec);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* USAGE =
        "usage: %s FOLDER PICON_FOLDER [--runs N]  (from the build folder, with a display)\n"
        "       %s --make-picons FOLDER PICON_FOLDER [--count N]\n";
    const bool making = argc >= 2 && std::string(argv[1]) == "--make-picons";
    const int first = making ? 2 : 1;
    if (argc < first + 2 || argv[first][0] == '-' || argv[first + 1][0] == '-') {
        std::fprintf(stderr, USAGE, argv[0], argv[0]);
        return 2;
    }
    int runs = 3;
    long count = 10000;
    for (int i = first + 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!making && arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (making && arg == "--count" && i + 1 < argc) {
            count = std::max(1L, std::atol(argv[++i]));
        } else {
            std::fprintf(stderr, USAGE, argv[0], argv[0]);
            return 2;
        }
    }
    try {
        if (making) {
            return make_picons(argv[first], argv[first + 1], static_cast<size_t>(count));
        }
        return run(argv[first], argv[first + 1], runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brenvik-bench-window-picons: %s\n", e.what());
        return 1;
    }
}
