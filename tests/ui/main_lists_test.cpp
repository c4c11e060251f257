#include "ui/main/main_lists.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <pugixml.hpp>

#include "app_harness.h"
#include "driver.h"
#include "test_env.h"
#include "ui/app/application.h"
#include "ui/builder.h"
#include "ui/columns.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;
using test::read_config;
using test::run_app;
using test::wait_until;
using test::write_config;

const std::string FIXTURES = std::string(BRENVIK_FIXTURES) + "/";

// The profile "box" of the given kind, its data folder holding a copy of `set` when given.
std::string make_profile(int setting_type, const std::string& set = {}, const std::string& extra = {}) {
    write_config(R"({"version": 2, "default_profile": "box", "profiles": {"box": {"setting_type": )" +
                 std::to_string(setting_type) + "}}" + extra + "}");
    Settings::drop_instance();
    const std::string folder = Settings::get_instance().profile_data_path();
    fs::create_directories(folder);
    if (!set.empty()) {
        for (const auto& entry : fs::directory_iterator(FIXTURES + set)) {
            fs::copy_file(entry.path(), folder + entry.path().filename().string());
        }
    }
    return folder;
}

Json tool_info(const std::string& folder) {
    std::string output;
    const std::string command = std::string(BRENVIK_TOOL) + " info '" + folder + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    if (pipe) {
        pclose(pipe);
    }
    return Json::parse(output);
}

class MainListsTest : public testing::Test {
protected:
    void SetUp() override { Settings::drop_instance(); }
    void TearDown() override { Settings::drop_instance(); }

    // Starts the window and runs `body`; with `open`, the profile's folder is opened first, as
    // the open command does, and `body` runs when the load ended.
    void run(const std::function<void(Application&)>& body, bool open = true) {
        auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
        app->signal_data_load_done.connect([this](const std::string&) { ++loads; });
        run_app(app, {"brenvik"}, [&](Application& a) {
            if (open) {
                a.activate_action("open_data");
                if (!wait_until([&] { return loads > 0; }, "the load")) {
                    return;
                }
            }
            body(a);
            a.quit();
        });
    }

    static Gtk::TreeView& view(Application& a, const char* id) {
        return get_widget<Gtk::TreeView>(a.builder(), id);
    }
    static std::string label(Application& a, const char* id) {
        return get_widget<Gtk::Label>(a.builder(), id).get_text();
    }

    int loads = 0;
    test::DialogRecorder dialogs{Gtk::RESPONSE_OK};
};

struct SetCase {
    const char* folder;
    int setting_type;
};

class RealSetsInTheWindow : public MainListsTest, public testing::WithParamInterface<SetCase> {};

// A real set opened in the window shows what the command line tool counts: every service, every
// bouquet, and every entry of every bouquet (also those whose service is missing).
TEST_P(RealSetsInTheWindow, ShowWhatTheToolCounts) {
    const std::string folder = make_profile(GetParam().setting_type, GetParam().folder);
    const Json info = tool_info(folder);
    // The window also shows marker rows of an index and bouquets kept as read (sub-bouquet files
    // an index names), which the tool counts apart; the tool counts no entries of kept ones.
    size_t bouquets = info.value("bouquet_markers", 0) + info.value("other_index_lines", 0);
    for (const auto& [type, count] : info["bouquets"].items()) {
        bouquets += count.get<size_t>();
    }
    size_t entries = 0;
    for (const auto& [type, count] : info["entries"].items()) {
        entries += count.get<size_t>();
    }
    size_t services_rows = 0;
    size_t bouquet_rows = 0;
    size_t entry_rows = 0;
    run([&](Application& a) {
        services_rows = test::row_count(view(a, "services_tree_view"));
        auto& tree = view(a, "bouquets_tree_view");
        auto model = a.lists().bouquets_model();
        for (const auto& group : model->children()) {
            for (const auto& row : group.children()) {
                ++bouquet_rows;
                test::activate_row(tree, model->get_path(row));
                const auto* shown = a.lists().document()->bouquet(a.lists().fav().bouquet_key());
                if (shown && !shown->bouquet.kept_line) {
                    entry_rows += test::row_count(view(a, "fav_tree_view"));
                }
                EXPECT_EQ(label(a, "fav_count_label"),
                          std::to_string(test::row_count(view(a, "fav_tree_view"))));
            }
        }
    });
    EXPECT_EQ(services_rows, info["services"].get<size_t>());
    EXPECT_EQ(bouquet_rows, bouquets);
    EXPECT_EQ(entry_rows, entries);
}

INSTANTIATE_TEST_SUITE_P(
    Window, RealSetsInTheWindow,
    testing::Values(SetCase{"e2-adil820-nilesat-motor", 0}, SetCase{"e2-mtcnl-ziggo-cable", 0},
                    SetCase{"e2-vhannibal-hotbird-dtt-lombardia", 0}, SetCase{"e2v5-khaledali65-motor", 0},
                    SetCase{"neutrino-pathauf-astra192", 1}),
    [](const testing::TestParamInfo<SetCase>& info) {
        std::string name = info.param.folder;
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

}  // namespace
}  // namespace brenvik::ui
