// Opens a big satellites.xml on the satellites page of the real main window and times what the
// user waits for: from showing the page (the page made, the file read, the list filled) until the
// satellites list is painted with every row and the main loop idle; then reloading it, and showing
// the transponders of a satellite. The reader alone on the same file is the yardstick.
//
//   brenvik-bench-satellites-page [--satellites N] [--transponders M] [--runs R]
//
// Run from the build folder (the window takes its UI files from app/ui/ there) with a display;
// bench/run-satellites-page.sh does both. The file is generated into a temporary folder that
// the only profile of a temporary HOME reads.

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/stack.h>
#include <gtkmm/treeview.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/satellites.h"
#include "settings/settings.h"
#include "ui/app/application.h"
#include "ui/builder.h"
#include "ui/satellites/satellites_tool.h"
#include "window_bench_support.h"

namespace {

namespace fs = std::filesystem;
using brenvik::Satellite;
using brenvik::Transponder;
using brenvik::bench::after_paint_and_idle;
using brenvik::bench::Clock;
using brenvik::bench::cpu_ms;
using brenvik::bench::median;
using brenvik::bench::ms_since;
using brenvik::bench::rows_on_screen;
using brenvik::bench::Timing;
using brenvik::ui::Application;
using brenvik::ui::SatellitesTool;

// Satellites spread over the arc, each with its share of the transponders; some transponders
// carry a stream id, PLS and T2-MI attributes, as real files do.
std::vector<Satellite> generate(int satellites, int transponders) {
    std::mt19937 random(20);
    const char* pols[] = {"H", "V", "L", "R"};
    const char* fecs[] = {"Auto", "1/2", "2/3", "3/4", "5/6", "7/8", "8/9", "3/5", "4/5", "9/10"};
    const char* mods[] = {"Auto", "QPSK", "8PSK", "16APSK", "32APSK"};
    std::vector<Satellite> list;
    for (int s = 0; s < satellites; ++s) {
        const int position = -1800 + (3600 * s) / satellites;
        Satellite sat{"Satellite " + std::to_string(s) + " (" + std::to_string(position) + ")",
                      "1",
                      std::to_string(position),
                      {}};
        const int count = transponders / satellites + (s < transponders % satellites ? 1 : 0);
        for (int t = 0; t < count; ++t) {
            Transponder tr;
            tr.frequency = std::to_string(10'700'000 + static_cast<int>(random() % 2'050'000));
            tr.symbol_rate = std::to_string(1'000'000 + static_cast<int>(random() % 44'000'000));
            tr.polarization = pols[random() % 4];
            tr.fec_inner = fecs[random() % 10];
            tr.system = random() % 2 ? "DVB-S2" : "DVB-S";
            tr.modulation = mods[random() % 5];
            if (random() % 20 == 0) {
                tr.pls_mode = "1";
                tr.pls_code = std::to_string(random() % 262142);
                tr.is_id = std::to_string(random() % 256);
                tr.extra_attributes = {{"t2mi_plp_id", "0"}, {"t2mi_pid", "4096"}};
            }
            sat.transponders.push_back(std::move(tr));
        }
        list.push_back(std::move(sat));
    }
    return list;
}

// A widget of the page by its id in the page's UI file.
GtkWidget* find_in(GtkWidget* widget, const char* id) {
    if (GTK_IS_BUILDABLE(widget)) {
        const char* name = gtk_buildable_get_name(GTK_BUILDABLE(widget));
        if (name && std::string(name) == id) {
            return widget;
        }
    }
    if (!GTK_IS_CONTAINER(widget)) {
        return nullptr;
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* l = children; l && !found; l = l->next) {
        found = find_in(GTK_WIDGET(l->data), id);
    }
    g_list_free(children);
    return found;
}

Gtk::TreeView& page_view(SatellitesTool& page, const char* id) {
    GtkWidget* found = find_in(GTK_WIDGET(page.widget().gobj()), id);
    if (!found || !GTK_IS_TREE_VIEW(found)) {
        throw std::runtime_error(std::string("no list ") + id + " on the page");
    }
    return *Glib::wrap(GTK_TREE_VIEW(found));
}

class PageBench {
public:
    PageBench(Application& app, size_t satellites, int runs)
        : app_(app), satellites_(satellites), runs_(runs) {}

    void start() {
        // From a window already painted once, so that its first paint is not counted.
        after_paint_and_idle(app_.app_window(), [this] { show_page(); });
    }

    bool succeeded() const { return finished_ && !failed_; }
    void report(const Timing& core_first, const Timing& core_median, int core_runs) const;

private:
    SatellitesTool* page() const { return dynamic_cast<SatellitesTool*>(app_.tool_page("satellite_box")); }

    // The first showing of the page, as the stack switcher does it: the page is made, reads the
    // profile's file and fills its list.
    void show_page() {
        const auto start = Clock::now();
        const double cpu_start = cpu_ms();
        brenvik::ui::get_widget<Gtk::Widget>(app_.builder(), "app_info_box").hide();
        brenvik::ui::get_widget<Gtk::Stack>(app_.builder(), "stack").set_visible_child("satellite");
        when_usable(start, cpu_start, [this](Timing t) {
            first_ = t;
            reload(0);
        });
    }

    void reload(int run) {
        if (run == runs_) {
            return show_biggest();
        }
        const auto start = Clock::now();
        const double cpu_start = cpu_ms();
        page()->load_satellites_list();
        when_usable(start, cpu_start, [this, run](Timing t) {
            reloads_.push_back(t);
            reload(run + 1);
        });
    }

    void show_biggest() {
        const auto& list = page()->list().satellites();
        size_t biggest = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].transponders.size() > list[biggest].transponders.size()) {
                biggest = i;
            }
        }
        biggest_size_ = list[biggest].transponders.size();
        auto& view = page_view(*page(), "satellite_view");
        const auto start = Clock::now();
        const double cpu_start = cpu_ms();
        view.set_cursor(Gtk::TreeModel::Path(std::to_string(biggest)));
        after_paint_and_idle(app_.app_window(), [this, start, cpu_start] {
            transponders_ = {ms_since(start), cpu_ms() - cpu_start};
            auto& trs = page_view(*page(), "transponder_view");
            if (static_cast<size_t>(trs.get_model()->children().size()) != biggest_size_) {
                return fail("the transponders list does not show every transponder of the satellite");
            }
            finished_ = true;
            app_.quit();
        });
    }

    // Waits until the page has read its list, then until the list is painted with every row and
    // the main loop idle; `then` gets the time from `start`.
    void when_usable(Clock::time_point start, double cpu_start, std::function<void(Timing)> then) {
        Glib::signal_timeout().connect(
            [this, start, cpu_start, then] {
                SatellitesTool* tool = page();
                if (!tool || tool->is_busy()) {
                    return true;
                }
                after_paint_and_idle(app_.app_window(), [this, start, cpu_start, then] {
                    if (!check_shown()) {
                        return fail("the satellites list does not show every satellite");
                    }
                    then({ms_since(start), cpu_ms() - cpu_start});
                });
                return false;
            },
            1);
    }

    bool check_shown() const {
        auto& view = page_view(*page(), "satellite_view");
        const bool painted = rows_on_screen(view);
        return painted && static_cast<size_t>(view.get_model()->children().size()) == satellites_ &&
               page()->list().size() == satellites_;
    }

    void fail(const std::string& why) {
        std::fprintf(stderr, "brenvik-bench-satellites-page: %s\n", why.c_str());
        failed_ = true;
        app_.quit();
    }

    Application& app_;
    size_t satellites_;
    int runs_;
    bool finished_ = false;
    bool failed_ = false;
    Timing first_;
    std::vector<Timing> reloads_;
    Timing transponders_;
    size_t biggest_size_ = 0;
};

void PageBench::report(const Timing& core_first, const Timing& core_median, int core_runs) const {
    std::vector<double> walls;
    std::vector<double> cpus;
    for (const auto& t : reloads_) {
        walls.push_back(t.wall);
        cpus.push_back(t.cpu);
    }
    std::printf(
        "usable: the page's satellites list painted with every row after the read, and the main\n"
        "loop idle at low priority after that frame; cpu is the whole process (the reading worker\n"
        "included).\n\n");
    std::printf("%-40s %10s %10s\n", "step", "wall ms", "cpu ms");
    const auto row = [](const char* name, const Timing& t) {
        std::printf("%-40s %10.1f %10.1f\n", name, t.wall, t.cpu);
    };
    row("core read, first", core_first);
    row(("core read, median of " + std::to_string(core_runs)).c_str(), core_median);
    row("first show of the page (made, read, shown)", first_);
    row(("reload, median of " + std::to_string(reloads_.size())).c_str(), {median(walls), median(cpus)});
    row(("transponders of the biggest (" + std::to_string(biggest_size_) + ")").c_str(), transponders_);
}

int run(int satellites, int transponders, int runs) {
    char pattern[] = "/tmp/brenvik-bench-satellites-XXXXXX";
    if (!mkdtemp(pattern)) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    const std::string folder = std::string(pattern) + "/";
    const std::string file = folder + "satellites.xml";
    brenvik::write_satellites(generate(satellites, transponders), file);
    std::printf("satellites.xml: %d satellites, %d transponders, %.1f MB\n", satellites, transponders,
                static_cast<double>(fs::file_size(file)) / 1e6);

    std::vector<double> walls;
    std::vector<double> cpus;
    const int core_runs = std::max(runs, 3);
    for (int i = 0; i < core_runs; ++i) {
        const auto start = Clock::now();
        const double cpu_start = cpu_ms();
        const auto read = brenvik::get_satellites(file);
        walls.push_back(ms_since(start));
        cpus.push_back(cpu_ms() - cpu_start);
        if (read.size() != static_cast<size_t>(satellites)) {
            throw std::runtime_error("the generated file does not read back whole");
        }
    }
    int status = 1;
    {
        const brenvik::bench::BenchHome home(folder);
        auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
        PageBench bench(*app.get(), static_cast<size_t>(satellites), runs);
        brenvik::bench::run_application(*app.get(), "brenvik-bench-satellites-page", [&] { bench.start(); });
        if (bench.succeeded()) {
            bench.report({walls.front(), cpus.front()}, {median(walls), median(cpus)}, core_runs);
            status = 0;
        }
    }
    fs::remove_all(pattern);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    int satellites = 250;
    int transponders = 20000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--satellites") {
            satellites = value;
        } else if (option == "--transponders") {
            transponders = value;
        } else if (option == "--runs") {
            runs = value;
        } else {
            std::fprintf(stderr, "usage: %s [--satellites N] [--transponders M] [--runs R]\n", argv[0]);
            return 2;
        }
    }
    try {
        return run(satellites, transponders, runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brenvik-bench-satellites-page: %s\n", e.what());
        return 1;
    }
}
