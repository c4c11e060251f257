// The settings window opened from the main window: the profile list, the profile page bound to
// the working copy, and applying it to the store only when every digit field is valid.
#include "ui/settings/settings_dialog.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/radiobutton.h>

#include <string>
#include <vector>

#include "app_harness.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "settings/settings_draft.h"

namespace brenvik::ui {
namespace {

class SettingsDialogTest : public MainListsTest {
protected:
    static Gtk::Window* open(Application& a) {
        a.activate_action("on_settings");
        Gtk::Window* window = nullptr;
        test::wait_until([&] { return (window = test::find_window("settings_dialog")) != nullptr; },
                         "the settings window");
        return window;
    }
    static Gtk::Entry& entry(Gtk::Window& window, const std::string& id) {
        return test::widget_in<Gtk::Entry>(window, id);
    }
    static bool marked(Gtk::Window& window, const std::string& id) {
        return entry(window, id).get_style_context()->has_class("error");
    }
    static void click(Gtk::Window& window, const std::string& id) {
        test::widget_in<Gtk::Button>(window, id).clicked();
    }
    static std::string message(Gtk::Window& window) {
        return test::widget_in<Gtk::Label>(window, "info_bar_message_label").get_text();
    }
};

// A new profile is named "profile" and starts from the Enigma2 defaults; a digit field that is
// empty or not a number is marked and keeps Apply from touching the store; once it is fixed,
// Apply writes the new profile and its port to the settings file.
TEST_F(SettingsDialogTest, AddsAProfileAndAppliesOnlyValidDigitFields) {
    const auto defaults = default_profile_fields(SettingsType::ENIGMA_2);
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            EXPECT_EQ(window->get_transient_for(), &a.app_window());
            auto& view = test::widget_in<Gtk::TreeView>(*window, "profile_tree_view");
            EXPECT_EQ(view.get_accessible()->get_name(), "Profiles");
            const std::pair<const char*, const char*> named_buttons[] = {
                {"profile_add_button", "Add profile"},
                {"profile_remove_button", "Remove profile"},
                {"profile_default_button", "Set as default"}};
            for (const auto& [id, name] : named_buttons) {
                EXPECT_EQ(test::widget_in<Gtk::Button>(*window, id).get_accessible()->get_name(), name) << id;
            }
            EXPECT_FALSE(entry(*window, "password_field").get_visibility());

            auto names = test::column_texts(view, 0);
            ASSERT_EQ(names.size(), 1u);
            EXPECT_FALSE(test::widget_in<Gtk::Widget>(*window, "profile_remove_button").get_sensitive());
            click(*window, "profile_add_button");
            names.push_back("profile");
            EXPECT_EQ(test::column_texts(view, 0), names);
            EXPECT_TRUE(test::widget_in<Gtk::Widget>(*window, "profile_remove_button").get_sensitive());
            Gtk::TreeModel::Path cursor;
            Gtk::TreeViewColumn* column = nullptr;
            view.get_cursor(cursor, column);
            EXPECT_EQ(cursor.to_string(), "1") << "the new profile is selected";
            EXPECT_EQ(entry(*window, "host_field").get_text(), defaults.host);
            EXPECT_EQ(entry(*window, "port_field").get_text(), defaults.port);

            // Each digit field refuses empty text, spaces, letters and zero, and takes a number.
            const char* digit_fields[] = {"port_field",    "http_port_field",    "telnet_port_field",
                                          "timeout_field", "http_timeout_field", "telnet_timeout_field"};
            for (const char* id : digit_fields) {
                const std::string before = entry(*window, id).get_text();
                EXPECT_FALSE(marked(*window, id)) << id;
                for (const char* bad : {"", "  ", "2l", "0"}) {
                    entry(*window, id).set_text(bad);
                    EXPECT_TRUE(marked(*window, id)) << id << " '" << bad << "'";
                }
                entry(*window, id).set_text(before);
                EXPECT_FALSE(marked(*window, id)) << id;
            }

            const Json stored = test::read_config();
            entry(*window, "host_field").set_text("192.0.2.7");
            entry(*window, "port_field").set_text("");
            test::DialogRecorder dialogs(Gtk::RESPONSE_OK);
            click(*window, "apply_button");
            EXPECT_TRUE(test::widget_in<Gtk::Widget>(*window, "info_bar").get_visible());
            EXPECT_NE(message(*window).find("Error. Verify the data!"), std::string::npos)
                << message(*window);
            EXPECT_TRUE(dialogs.requests.empty()) << "nothing to confirm while a field is invalid";
            EXPECT_EQ(test::read_config(), stored);
            EXPECT_EQ(entry(*window, "host_field").get_text(), "192.0.2.7") << "the edits stay";
            EXPECT_TRUE(marked(*window, "port_field"));

            entry(*window, "port_field").set_text("2121");
            EXPECT_FALSE(marked(*window, "port_field"));
            click(*window, "apply_button");
            ASSERT_TRUE(test::wait_until([] { return test::read_config()["profiles"].contains("profile"); },
                                         "the applied profile"));
            EXPECT_EQ(dialogs.requests.size(), 1u) << "Apply asks first";
            EXPECT_FALSE(test::widget_in<Gtk::Widget>(*window, "info_bar").get_visible());
            EXPECT_EQ(test::find_window("settings_dialog"), window) << "Apply keeps the window open";
        },
        false);

    Settings fresh = Settings::load();
    ASSERT_TRUE(fresh.profiles().contains("profile"));
    fresh.set_current_profile("profile");
    EXPECT_EQ(fresh.host(), "192.0.2.7");
    EXPECT_EQ(fresh.port(), "2121");
}

// The profile commands change only the list and the page until OK, which applies and closes:
// a taken name is refused with a dialog and the same name changes nothing, the default mark
// moves with "set default" and to the first row when its profile goes, another receiver kind
// resets the profile to that kind's defaults, and the SSL switch sets the usual HTTP port.
TEST_F(SettingsDialogTest, EditsProfilesAndAppliesThemWithOk) {
    const auto neutrino = default_profile_fields(SettingsType::NEUTRINO_MP);
    std::string first;
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            auto& view = test::widget_in<Gtk::TreeView>(*window, "profile_tree_view");
            first = test::column_texts(view, 0).at(0);
            click(*window, "profile_add_button");
            click(*window, "profile_add_button");
            ASSERT_EQ(test::column_texts(view, 0), (std::vector<std::string>{first, "profile", "profile1"}));

            auto* renderer = dynamic_cast<Gtk::CellRendererText*>(view.get_column(0)->get_first_cell());
            ASSERT_TRUE(renderer);
            test::DialogRecorder dialogs(Gtk::RESPONSE_OK);
            struct Rename {
                const char* to;
                std::vector<std::string> names;
                size_t dialogs;
            };
            const Rename renames[] = {
                {"profile1", {first, "profile", "profile1"}, 1},  // taken
                {"profile", {first, "profile", "profile1"}, 1},   // its own name
                {"box", {first, "box", "profile1"}, 1},
            };
            for (const auto& rename : renames) {
                g_signal_emit_by_name(renderer->gobj(), "edited", "1", rename.to);
                EXPECT_EQ(test::column_texts(view, 0), rename.names) << rename.to;
                EXPECT_EQ(dialogs.requests.size(), rename.dialogs) << rename.to;
            }
            ASSERT_FALSE(dialogs.requests.empty());
            EXPECT_EQ(dialogs.requests.front().type, DialogType::ERROR);
            EXPECT_NE(dialogs.requests.front().text.find("A profile with that name exists!"),
                      std::string::npos)
                << dialogs.requests.front().text;

            const auto marks = [&] {
                std::vector<bool> marked;
                for (const auto& icon : test::column_texts(view, 1)) {
                    marked.push_back(!icon.empty());
                }
                return marked;
            };
            EXPECT_EQ(marks(), (std::vector<bool>{true, false, false}));
            view.set_cursor(Gtk::TreeModel::Path("2"));
            click(*window, "profile_default_button");
            EXPECT_EQ(marks(), (std::vector<bool>{false, false, true}));
            view.set_cursor(Gtk::TreeModel::Path("2"));
            click(*window, "profile_remove_button");
            EXPECT_EQ(test::column_texts(view, 0), (std::vector<std::string>{first, "box"}));
            EXPECT_EQ(marks(), (std::vector<bool>{true, false}));

            view.set_cursor(Gtk::TreeModel::Path("1"));
            entry(*window, "host_field").set_text("192.0.2.9");
            test::widget_in<Gtk::RadioButton>(*window, "neutrino_radio_button").set_active(true);
            EXPECT_EQ(entry(*window, "host_field").get_text(), neutrino.host);
            EXPECT_EQ(entry(*window, "services_field").get_text(), neutrino.services_path);

            auto& ssl = test::widget_in<Gtk::CheckButton>(*window, "http_use_ssl_check_button");
            entry(*window, "http_port_field").set_text("8080");
            for (const auto& [on, port] : {std::pair{true, "443"}, std::pair{false, "80"}}) {
                ssl.set_active(on);
                EXPECT_EQ(entry(*window, "http_port_field").get_text(), port) << on;
            }

            click(*window, "ok_button");
            EXPECT_TRUE(test::wait_until([] { return test::find_window("settings_dialog") == nullptr; },
                                         "OK closing the window"));
        },
        false);

    const Json stored = test::read_config();
    EXPECT_EQ(stored["default_profile"], first);
    ASSERT_TRUE(stored["profiles"].contains("box"));
    EXPECT_FALSE(stored["profiles"].contains("profile1"));
    Settings fresh = Settings::load();
    fresh.set_current_profile("box");
    EXPECT_EQ(fresh.setting_type(), SettingsType::NEUTRINO_MP);
    EXPECT_EQ(fresh.host(), neutrino.host);
}

}  // namespace
}  // namespace brenvik::ui
