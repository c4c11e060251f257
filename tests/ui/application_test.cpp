/*
 * Runs the real application through run_app to check start-up, command-line options, profile
 * switching, page switches, the stored window size, the close question, the info bar, tool pages
 * made on demand, list appearance, the wait dialog and the header bar. Each test writes a settings
 * file into the temporary home, creates a non-unique application so that no run hands its command
 * line to another instance, reads widgets, actions and signals inside the body and then quits. The
 * values go into locals that the assertions check after run_app returns, so a failure never leaves
 * the window up.
 */
#include "ui/app/application.h"

#include <gtest/gtest.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/spinner.h>
#include <gtkmm/togglebutton.h>

#include <set>
#include <thread>

#include "app_harness.h"
#include "driver.h"
#include "main_loop_helpers.h"
#include "process_state.h"
#include "test_env.h"
#include "ui/builder.h"
#include "ui/columns.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

using test::read_config;
using test::run_app;
using test::write_config;

// Dropping the Settings instance on both sides of every test keeps one test's settings from
// reaching the next, so each run reads the file its own write_config made.
class ApplicationTest : public testing::Test {
protected:
    void SetUp() override { Settings::drop_instance(); }
    void TearDown() override { Settings::drop_instance(); }

    Gtk::Widget& widget(Application& app, const std::string& id) {
        return get_widget<Gtk::Widget>(app.builder(), id);
    }

    // cast_dynamic gives null for an unknown name or an action that is not a SimpleAction; both
    // count as disabled.
    bool action_enabled(Application& app, const std::string& name) {
        auto action = Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(app.lookup_action(name));
        return action && action->get_enabled();
    }
};

// Two profiles of different setting types; box is the default, so the window starts on it.
constexpr const char* TWO_PROFILES = R"({"version": 2, "default_profile": "box",
    "profiles": {"box": {"setting_type": 0, "host": "192.0.2.10"},
                 "neutrino": {"setting_type": 1, "host": "192.0.2.20"}}})";

// Building the window connects every handler that main.glade names; a name without a handler
// would have thrown here.
TEST_F(ApplicationTest, WindowStartsWithInfoPanelTitleAndMenus) {
    write_config(TWO_PROFILES);
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    std::string title;
    bool info_visible = false;
    bool data_visible = true;
    std::string ip;
    const auto run = run_app(app, {"brenvik"}, [&](Application& a) {
        // The title is set after the window appears; the wait ends once it differs from the bare
        // program name.
        test::pump_until(
            [&] { return !a.app_window().get_title().empty() && a.app_window().get_title() != "Brenvik"; });
        title = a.app_window().get_title();
        info_visible = widget(a, "app_info_box").get_visible();
        data_visible = widget(a, "data_paned").get_visible();
        ip = get_widget<Gtk::Label>(a.builder(), "current_ip_label").get_text();
        a.quit();
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.activated);
    EXPECT_EQ(title, "Brenvik [Profile: box - Enigma2 v.4]");
    EXPECT_EQ(ip, "IP: 192.0.2.10");
    EXPECT_TRUE(info_visible);
    // While the info panel shows, the data area stays hidden.
    EXPECT_FALSE(data_visible);
    // ui_test_main unsets GNOME_DESKTOP_SESSION_ID, so this run takes the menu-bar path.
    EXPECT_TRUE(app->get_menubar()) << "outside GNOME the window has a menu bar";
}

TEST_F(ApplicationTest, DebugOptionSetsAndSavesDebugMode) {
    // Each round first writes the opposite of the option, so the saved value can only come from
    // -d: "on" writes false and expects true, "off" writes true and expects false.
    for (const std::string value : {"on", "off"}) {
        // Each round must read the file it just wrote, not the Settings left by the previous
        // round.
        Settings::drop_instance();
        write_config(R"({"version": 2, "debug_mode": )" + std::string(value == "on" ? "false" : "true") +
                     "}");
        auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
        const auto run = run_app(app, {"brenvik", "-d", value}, [](Application& a) { a.quit(); });
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_config()["debug_mode"], value == "on") << value;
    }
}

TEST_F(ApplicationTest, InvalidDebugArgumentExitsWithoutAWindow) {
    write_config(R"({"version": 2})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    testing::internal::CaptureStderr();
    // The bad argument ends the run before activation, so the body never runs and the exit status
    // is 1.
    const auto run = run_app(app, {"brenvik", "-d", "xyz"}, [](Application& a) { a.quit(); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.activated);
    EXPECT_FALSE(app->app_window().get_visible());
    EXPECT_NE(err.find("No valid [on, off] arguments for -d found!"), std::string::npos) << err;
}

// -r only logs its message; the application still activates and exits with 0.
TEST_F(ApplicationTest, RecordOptionLogsAndStartsNormally) {
    write_config(R"({"version": 2})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    testing::internal::CaptureStderr();
    const auto run = run_app(app, {"brenvik", "-r"}, [](Application& a) { a.quit(); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.activated);
    EXPECT_NE(err.find("Starting record of current stream...\nNot implemented yet!"), std::string::npos)
        << err;
}

TEST_F(ApplicationTest, NeutrinoProfileHidesReceiverPagesAndDisablesTheirSwitches) {
    write_config(TWO_PROFILES);
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    std::map<std::string, bool> visible;
    std::map<std::string, bool> enabled;
    int profile_signals = 0;
    std::string title;
    const auto run = run_app(app, {"brenvik"}, [&](Application& a) {
        a.signal_profile_changed.connect([&] { ++profile_signals; });
        auto& combo = get_widget<Gtk::ComboBoxText>(a.builder(), "profile_combo_box");
        // Choosing the other profile by id starts the switch; the body then waits for the title to
        // name it.
        combo.set_active_id("neutrino");
        test::pump_until([&] { return a.app_window().get_title().find("Neutrino") != std::string::npos; });
        for (const char* id : {"epg_box", "timers_box", "recordings_box", "control_box", "satellite_box",
                               "picon_box", "ftp_box", "services_frame"}) {
            visible[id] = widget(a, id).get_visible();
        }
        for (const char* name : {"show_epg", "show_timers", "show_recordings", "show_control", "show_ftp"}) {
            enabled[name] = action_enabled(a, name);
        }
        // The enabled map also stores whether the two lock boxes are visible.
        enabled["bouquet_lock_hide_box"] = widget(a, "bouquet_lock_hide_box").get_visible();
        enabled["enigma_lock_hide_box"] = widget(a, "enigma_lock_hide_box").get_visible();
        title = a.app_window().get_title();
        combo.set_active_id("neutrino");  // the same profile again: nothing reloads
        a.quit();
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(title, "Brenvik [Profile: neutrino - Neutrino-MP]");
    EXPECT_EQ(profile_signals, 1);
    for (const char* id : {"epg_box", "timers_box", "recordings_box", "control_box"}) {
        EXPECT_FALSE(visible[id]) << id;
    }
    for (const char* id : {"satellite_box", "picon_box", "ftp_box", "services_frame"}) {
        EXPECT_TRUE(visible[id]) << id;
    }
    for (const char* name : {"show_epg", "show_timers", "show_recordings", "show_control"}) {
        EXPECT_FALSE(enabled[name]) << name;
    }
    EXPECT_TRUE(enabled["show_ftp"]);
    EXPECT_TRUE(enabled["bouquet_lock_hide_box"]);
    EXPECT_FALSE(enabled["enigma_lock_hide_box"]);
}

TEST_F(ApplicationTest, PageSwitchStoresItsStateAndShowsOrHidesThePage) {
    // The FTP page starts switched off, so its box is hidden until the action's state turns true,
    // which also stores the new state in the settings file.
    write_config(R"({"version": 2, "show_ftp": false})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    bool initially = true;
    bool after = false;
    const auto run = run_app(app, {"brenvik"}, [&](Application& a) {
        test::idle_round();
        initially = widget(a, "ftp_box").get_visible();
        a.change_action_state("show_ftp", Glib::Variant<bool>::create(true));
        after = widget(a, "ftp_box").get_visible();
        a.quit();
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(initially);
    EXPECT_TRUE(after);
    EXPECT_EQ(read_config()["show_ftp"], true);
}

// The first run maximises the window and closes: the stored 900 by 600 must stay. The second run
// resizes to 1000 by 700 and closes: that size must be stored.
TEST_F(ApplicationTest, ClosingStoresTheWindowSizeButNotWhenMaximised) {
    write_config(R"({"version": 2, "window_size": [900, 600]})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    bool maximised = false;
    const auto run = run_app(app, {"brenvik"}, [&](Application& a) {
        a.app_window().maximize();
        maximised = test::pump_until([&] { return a.app_window().is_maximized(); });
        test::frame_round(a.app_window());
        a.activate_action("on_close_app");
    });
    EXPECT_EQ(run.status, 0);
    // This is checked after the run, so a window manager that does not maximise is reported
    // instead of being counted as a kept size.
    ASSERT_TRUE(maximised) << "the window manager did not maximise the window";
    EXPECT_EQ(read_config()["window_size"], Json::array({900, 600}));

    // The second application must start from the file the first one wrote on closing.
    Settings::drop_instance();
    auto second = Application::create(Gio::APPLICATION_NON_UNIQUE);
    int width = 0;
    int height = 0;
    run_app(second, {"brenvik"}, [&](Application& a) {
        a.app_window().resize(1000, 700);
        test::pump_until([&] {
            a.app_window().get_size(width, height);
            return width == 1000 && height == 700;
        });
        a.activate_action("on_close_app");
    });
    EXPECT_EQ(read_config()["window_size"], Json::array({1000, 700}));
}

// A running load spinner makes closing ask first; the first answer, Cancel, keeps the window, and
// switching the answer to OK lets the second close end the run, so two questions are recorded and
// the watchdog never fires.
TEST_F(ApplicationTest, CloseDuringLoadingAsksAndCancelKeepsTheWindow) {
    write_config(R"({"version": 2})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    test::DialogRecorder dialogs(Gtk::RESPONSE_CANCEL);
    bool still_running = false;
    const auto run = run_app(app, {"brenvik"}, [&](Application& a) {
        // Starting this spinner is enough for the application to treat data as loading.
        get_widget<Gtk::Spinner>(a.builder(), "services_load_spinner").start();
        a.activate_action("on_close_app");
        test::idle_round();  // the scripted answer, Cancel
        still_running = a.app_window().get_visible();
        dialogs.response = Gtk::RESPONSE_OK;
        a.activate_action("on_close_app");
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.timed_out);
    EXPECT_TRUE(still_running);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].type, DialogType::QUESTION);
    EXPECT_EQ(dialogs.requests[0].text, "Data loading in progress!\n\n\tAre you sure?");
}

// The message with < and & comes back unchanged in the label, and the bar takes the error type; a
// Close response hides the bar again.
TEST_F(ApplicationTest, InfoBarShowsTranslatedMessagesWithTheirType) {
    write_config(R"({"version": 2})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    std::string text;
    Gtk::MessageType type = Gtk::MESSAGE_OTHER;
    bool shown = false;
    bool hidden_after_close = false;
    run_app(app, {"brenvik"}, [&](Application& a) {
        auto& bar = get_widget<Gtk::InfoBar>(a.builder(), "info_bar");
        a.show_error_message("Error: <none> & more");
        shown = test::pump_until([&] { return bar.get_visible(); });
        text = get_widget<Gtk::Label>(a.builder(), "info_label").get_text();
        type = bar.get_message_type();
        bar.response(Gtk::RESPONSE_CLOSE);
        hidden_after_close = !bar.get_visible();
        a.quit();
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(text, "Error: <none> & more");
    EXPECT_EQ(type, Gtk::MESSAGE_ERROR);
    EXPECT_TRUE(hidden_after_close);
}

// With load_last_config on, the stored last profile, neutrino, wins over the default box; start-up
// loads data once, and shutting down stores neutrino again.
TEST_F(ApplicationTest, LastProfileIsSelectedAndShutdownStoresIt) {
    write_config(R"({"version": 2, "default_profile": "box", "load_last_config": true,
        "last_config": {"last_profile": "neutrino", "last_bouquet": null},
        "profiles": {"box": {}, "neutrino": {"setting_type": 1}}})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    int loads = 0;
    // Connected before the run, so the start-up load is counted too.
    app->signal_data_load_done.connect([&](const std::string&) { ++loads; });
    std::string current;
    run_app(app, {"brenvik"}, [&](Application& a) {
        test::pump_until([&] { return loads > 0; });
        current = a.app_settings().current_profile();
        a.quit();
    });
    EXPECT_EQ(current, "neutrino");
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(read_config()["last_config"]["last_profile"], "neutrino");
}

// When the last profile is also the default, start-up must not load it twice.
TEST_F(ApplicationTest, LastProfileEqualToTheDefaultIsLoadedOnce) {
    write_config(R"({"version": 2, "default_profile": "box", "load_last_config": true,
        "last_config": {"last_profile": "box"}, "profiles": {"box": {}, "other": {}}})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    int loads = 0;
    app->signal_data_load_done.connect([&](const std::string&) { ++loads; });
    run_app(app, {"brenvik"}, [&](Application& a) {
        test::pump_until([&] { return loads > 0; });
        test::idle_round();
        // A load still running after the first one finished counts as a second load, which the
        // test rules out.
        if (a.lists().loading()) {
            ++loads;  // a second load under way
        }
        a.quit();
    });
    EXPECT_EQ(loads, 1);
}

// Activating the window's filter action emits the application's filter_toggled signal once; the
// shortcuts of two actions are checked after the run.
TEST_F(ApplicationTest, FilterActionEmitsFilterToggled) {
    write_config(R"({"version": 2})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    int toggled = 0;
    run_app(app, {"brenvik"}, [&](Application& a) {
        a.signal_filter_toggled.connect([&] { ++toggled; });
        a.app_window().activate_action("filter");
        a.quit();
    });
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(app->get_accels_for_action("win.filter"), std::vector<Glib::ustring>{"<Primary><Shift>f"});
    EXPECT_EQ(app->get_accels_for_action("app.on_data_save"), std::vector<Glib::ustring>{"<Primary>s"});
}

// The factory registered before the run counts its calls; the page must be made on the first visit
// to the FTP page and be packed into ftp_box, and a later visit must not make it again.
TEST_F(ApplicationTest, ToolPagesAreMadeOnceWhenTheirBoxIsFirstRealised) {
    write_config(R"({"version": 2})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    int made = 0;
    // The smallest page the factory can return: a label as its widget.
    struct LabelPage : ToolPage {
        Gtk::Label label{"ftp page"};
        Gtk::Widget& widget() override { return label; }
    };
    app->register_page_factory("ftp_box", [&](const PageContext&) {
        ++made;
        return std::make_unique<LabelPage>();
    });
    bool packed = false;
    run_app(app, {"brenvik"}, [&](Application& a) {
        // Hiding the info panel shows the data area, so the stack's pages can be realised.
        get_widget<Gtk::Widget>(a.builder(), "app_info_box").hide();  // shows the data area
        get_widget<Gtk::Stack>(a.builder(), "stack").set_visible_child("ftp");
        test::pump_until([&] { return made > 0; });
        // Leaving the page and coming back must reuse the page made before, which keeps made at 1.
        get_widget<Gtk::Stack>(a.builder(), "stack").set_visible_child("services");
        get_widget<Gtk::Stack>(a.builder(), "stack").set_visible_child("ftp");
        packed = test::wait_until(
            [&] {
                return a.tool_page("ftp_box") &&
                       a.tool_page("ftp_box")->widget().get_parent() == &widget(a, "ftp_box");
            },
            "the page packed into its box");
        a.quit();
    });
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(packed);
}

// Switching by name emits page_changed with each page in turn; the FTP page hides both the fav
// pane and the save button, the satellite page shows only the save button, and the services page
// shows both.
TEST_F(ApplicationTest, VisiblePageDrivesTheFavPaneAndSaveButton) {
    write_config(R"({"version": 2})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    std::vector<Page> pages;
    std::vector<std::pair<bool, bool>> states;
    run_app(app, {"brenvik"}, [&](Application& a) {
        a.signal_page_changed.connect([&](Page p) { pages.push_back(p); });
        widget(a, "app_info_box").hide();
        for (const char* name : {"ftp", "satellite", "services"}) {
            a.signal_change_page.emit(name);
            states.emplace_back(widget(a, "fav_paned").get_visible(),
                                widget(a, "save_tool_button").get_visible());
        }
        a.quit();
    });
    EXPECT_EQ(pages, (std::vector<Page>{Page::FTP, Page::SATELLITE, Page::SERVICES}));
    EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{{false, false}, {false, true}, {true, true}}));
}

}  // namespace
}  // namespace brenvik::ui

namespace brenvik::ui {
namespace {

TEST_F(ApplicationTest, ListFontAndColoursComeFromTheSettings) {
    // The json delimiter is needed because the colour text holds `)"`, which would end a plain R"(
    // string early.
    write_config(R"json({"version": 2, "list_font": "Monospace Bold 14", "extra_color": "rgb(10,20,30)",
                         "new_color": "not a colour"})json");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    Pango::FontDescription font;
    std::string extra;
    bool new_absent = false;
    std::vector<bool> recoloured;
    run_app(app, {"brenvik"}, [&](Application& a) {
        font = a.fav_view().get_style_context()->get_font();
        // A colour that is not set, or could not be parsed, leaves extra empty.
        extra = a.extra_color() ? a.extra_color()->to_string().raw() : "";
        new_absent = !a.new_color();

        // After the settings dialog the rows are drawn in the new colour: the lists make their
        // cells from the look when drawn.
        a.app_settings().set_extra_color("rgb(200,100,50)");
        // After the new colour is stored, init_appearance(true) reads the look again; the red
        // channel should then be near 200/255, about 0.784, within 0.01.
        a.init_appearance(true);
        recoloured.push_back(a.extra_color() && std::abs(a.extra_color()->get_red() - 200.0 / 255) < 0.01);
        a.quit();
    });
    EXPECT_EQ(font.get_family(), "Monospace");
    EXPECT_EQ(font.get_size(), 14 * PANGO_SCALE);
    EXPECT_EQ(font.get_weight(), Pango::WEIGHT_BOLD);
    EXPECT_EQ(extra, "rgb(10,20,30)");
    EXPECT_TRUE(new_absent) << "an unparsable colour is absent";
    EXPECT_EQ(recoloured, std::vector<bool>{true});
}

// The worker thread calls set_text and hide; the dialog is only expected to be hidden after the
// main loop has run, so those calls are taken as passing through it.
TEST_F(ApplicationTest, WaitDialogTakesUpdatesFromWorkers) {
    write_config(R"({"version": 2})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    std::string label;
    bool shown = false;
    bool hidden = false;
    run_app(app, {"brenvik"}, [&](Application& a) {
        WaitDialog& wait = a.wait_dialog();
        wait.show();
        shown = wait.dialog().get_visible();
        std::thread worker([&] {
            wait.set_text("Loading 3 of 7");
            wait.hide();
        });
        worker.join();
        hidden = test::pump_until([&] { return !wait.dialog().get_visible(); });
        // The info label's text is the fallback; any label inside a box in the dialog's content
        // area overwrites it, so the check normally rests on the dialog's own label.
        label = get_widget<Gtk::Label>(a.builder(), "info_label").get_text();
        for (auto* child : wait.dialog().get_content_area()->get_children()) {
            if (auto* box = dynamic_cast<Gtk::Box*>(child)) {
                for (auto* inner : box->get_children()) {
                    if (auto* text = dynamic_cast<Gtk::Label*>(inner)) {
                        label = text->get_text();
                    }
                }
            }
        }
        a.quit();
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(label, "Loading 3 of 7");
}

}  // namespace
}  // namespace brenvik::ui

namespace brenvik::ui {
namespace {

// The actions a menu model's items (those of its submenus and sections too) activate.
void collect_actions(const Glib::RefPtr<Gio::MenuModel>& menu, std::set<std::string>& actions) {
    // A missing model ends the recursion: get_item_link gives null for an item without that kind
    // of link.
    for (int i = 0; menu && i < menu->get_n_items(); ++i) {
        const auto action =
            menu->get_item_attribute(i, Gio::MENU_ATTRIBUTE_ACTION, Glib::VARIANT_TYPE_STRING);
        // An item without an action attribute gives an empty variant, which is skipped.
        if (action.gobj()) {
            actions.insert(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get());
        }
        collect_actions(menu->get_item_link(i, Gio::MENU_LINK_SUBMENU), actions);
        collect_actions(menu->get_item_link(i, Gio::MENU_LINK_SECTION), actions);
    }
}

TEST_F(ApplicationTest, GnomeSessionGetsAHeaderBarInsteadOfAMenuBar) {
    // ScopedEnv sets the variable for this test only; ui_test_main unsets it for every other test.
    const test::ScopedEnv gnome_session("GNOME_DESKTOP_SESSION_ID", "this-is-deprecated");
    write_config(R"({"version": 2})");
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    bool header_bar = false;
    bool switcher_is_title = false;
    std::set<std::string> in_header;
    run_app(app, {"brenvik"}, [&](Application& a) {
        auto* bar = dynamic_cast<Gtk::HeaderBar*>(a.app_window().get_titlebar());
        header_bar = bar != nullptr;
        // The stack switcher must be the header bar's custom title, in place of a plain title.
        switcher_is_title = bar && bar->get_custom_title() == &widget(a, "stack_switcher");
        if (bar) {
            // Only menu buttons that are direct children of the header bar are searched.
            for (auto* child : bar->get_children()) {
                if (auto* button = dynamic_cast<Gtk::MenuButton*>(child)) {
                    collect_actions(button->get_menu_model(), in_header);
                }
            }
        }
        a.quit();
    });
    EXPECT_TRUE(header_bar);
    EXPECT_TRUE(switcher_is_title);
    EXPECT_FALSE(app->get_menubar());
    // The header bar's menus reach every command of the menu bar.
    std::set<std::string> in_menu_bar;
    // The menu bar model is read from app_menu.ui, independently of the window that was just
    // built.
    collect_actions(get_object<Gio::MenuModel>(get_builder(resources_path() + "app_menu.ui"), "menu_bar"),
                    in_menu_bar);
    // An empty set would make the loop below pass without checking anything.
    ASSERT_FALSE(in_menu_bar.empty());
    for (const auto& action : in_menu_bar) {
        EXPECT_TRUE(in_header.contains(action)) << action << " is not in the header bar's menus";
    }
}

}  // namespace
}  // namespace brenvik::ui
