#pragma once

// What the tests of the main window's lists share: a profile over a copy of a set, a small set
// of every kind of position and entry, and the window started on it.
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <string>
#include <vector>

#include "app_harness.h"
#include "driver.h"
#include "settings/settings.h"
#include "ui/app/application.h"
#include "ui/builder.h"

namespace brenvik::ui {

extern const std::string FIXTURES;

// The profile "box" of the given kind, its data folder holding a copy of `set` (a folder of the
// fixtures) when given; returns the data folder.
std::string make_profile(int setting_type, const std::string& set = {}, const std::string& extra = {});

// The services file of the small set.
extern const char* const SMALL_LAMEDB;

// Services on each kind of position and a bouquet "Small" with a stream, a marker, a custom
// name and an entry whose service is missing.
void write_small_set(const std::string& folder);

void select_rows(Gtk::TreeView& view, const std::vector<int>& rows);

class MainListsTest : public testing::Test {
protected:
    void SetUp() override { Settings::drop_instance(); }
    void TearDown() override { Settings::drop_instance(); }

    // Starts the window and runs `body`; with `open`, the profile's folder is opened first, as
    // the open command does, and `body` runs when the load ended.
    void run(const std::function<void(Application&)>& body, bool open = true) {
        auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
        app->signal_data_load_done.connect([this](const std::string&) { ++loads; });
        test::run_app(app, {"brenvik"}, [&](Application& a) {
            if (open) {
                a.activate_action("open_data");
                if (!test::wait_until([&] { return loads > 0; }, "the load")) {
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
}  // namespace brenvik::ui
