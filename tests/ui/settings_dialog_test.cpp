// The settings window opened from the main window: the profile list, the profile page bound to
// the working copy, and applying it to the store only when every digit field is valid.
#include "ui/settings/settings_dialog.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/infobar.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/spinner.h>

#include <string>
#include <vector>

#include "app_harness.h"
#include "driver.h"
#include "ftp_server.h"
#include "main_lists_fixture.h"
#include "receiver_sim.h"
#include "settings/settings_draft.h"
#include "telnet_server.h"

namespace brenvik::ui {
namespace {

// Tests that drive the settings dialog inside the running application. The fixture's static
// helpers open the window through the "on_settings" action and reach its widgets by id: a digit
// field counts as marked when it carries the "error" style class, and the info bar is read through
// its visibility, message type and label. Each test passes a callback to run, which works on the
// live window. After run returns, the test checks the settings file or a freshly loaded Settings,
// so anything the dialog wrote must have reached the file by then.
class SettingsDialogTest : public MainListsTest {
protected:
    static Gtk::Window* open(Application& a) {
        a.activate_action("on_settings");
        // The window is looked up by name after the action fires; callers check the returned
        // pointer with ASSERT_TRUE before using it.
        return test::wait_for_window("settings_dialog");
    }
    static Gtk::Entry& entry(Gtk::Window& window, const std::string& id) {
        return test::widget_in<Gtk::Entry>(window, id);
    }
    static bool marked(Gtk::Window& window, const std::string& id) {
        // Validity is read only from the "error" style class, so a field can be wrong without
        // being reported here if the class is not set.
        return entry(window, id).get_style_context()->has_class("error");
    }
    static void click(Gtk::Window& window, const std::string& id) {
        test::widget_in<Gtk::Button>(window, id).clicked();
    }
    static std::string message(Gtk::Window& window) {
        // The message label sits inside the info bar and keeps its last text even while the bar is
        // hidden, so callers check bar_shown or get_visible alongside it.
        return test::widget_in<Gtk::Label>(window, "info_bar_message_label").get_text();
    }
    static bool bar_shown(Gtk::Window& window) {
        return test::widget_in<Gtk::InfoBar>(window, "info_bar").get_visible();
    }
    static Gtk::MessageType message_type(Gtk::Window& window) {
        return test::widget_in<Gtk::InfoBar>(window, "info_bar").get_message_type();
    }
    static std::vector<std::string> combo_ids(Gtk::ComboBox& box) {
        std::vector<std::string> ids;
        // The row ids are collected in model order; returning false from the slot tells
        // foreach_iter to keep walking, so every row is visited.
        box.get_model()->foreach_iter([&](const Gtk::TreeModel::iterator& row) {
            Glib::ustring id;
            row->get_value(box.get_id_column(), id);
            ids.push_back(id);
            return false;
        });
        return ids;
    }
};

// A new profile is named "profile" and starts from the Enigma2 defaults; a digit field that is
// empty or not a number is marked and keeps Apply from touching the store; once it is fixed,
// Apply writes the new profile and its port to the settings file.
TEST_F(SettingsDialogTest, AddsAProfileAndAppliesOnlyValidDigitFields) {
    // The defaults are taken before run so the new profile's page can be compared with them field
    // by field.
    const auto defaults = default_profile_fields(SettingsType::ENIGMA_2);
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            // The dialog is transient for the main window, not a free-standing window.
            EXPECT_EQ(window->get_transient_for(), &a.app_window());
            auto& view = test::widget_in<Gtk::TreeView>(*window, "profile_tree_view");
            EXPECT_EQ(view.get_accessible()->get_name(), "Profiles");
            // These buttons are checked by accessible name, which is what a screen reader
            // announces.
            const std::pair<const char*, const char*> named_buttons[] = {
                {"profile_add_button", "Add profile"},
                {"profile_remove_button", "Remove profile"},
                {"profile_default_button", "Set as default"}};
            for (const auto& [id, name] : named_buttons) {
                EXPECT_EQ(test::widget_in<Gtk::Button>(*window, id).get_accessible()->get_name(), name) << id;
            }
            EXPECT_FALSE(entry(*window, "password_field").get_visibility());

            // The store starts with exactly one profile, and Remove stays insensitive until a
            // second one exists.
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
            // Path "1" is the second row, so adding moves the cursor to the new profile and loads
            // its page.
            EXPECT_EQ(cursor.to_string(), "1") << "the new profile is selected";
            EXPECT_EQ(entry(*window, "host_field").get_text(), defaults.host);
            EXPECT_EQ(entry(*window, "port_field").get_text(), defaults.port);

            // Each digit field refuses empty text, spaces, letters and zero, and takes a number.
            const char* digit_fields[] = {"port_field",    "http_port_field",    "telnet_port_field",
                                          "timeout_field", "http_timeout_field", "telnet_timeout_field"};
            // For each field, every bad value in turn sets the mark, and restoring the original
            // text clears it. "0" is refused like the non-numbers.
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

            // The file is snapshotted so that the failed Apply below can be shown to leave it byte
            // for byte unchanged.
            const Json stored = test::read_config();
            entry(*window, "host_field").set_text("192.0.2.7");
            entry(*window, "port_field").set_text("");
            // The recorder answers OK to every dialog and records each request, which lets the
            // test count confirmations.
            test::DialogRecorder dialogs(Gtk::RESPONSE_OK);
            click(*window, "apply_button");
            EXPECT_TRUE(test::widget_in<Gtk::Widget>(*window, "info_bar").get_visible());
            EXPECT_NE(message(*window).find("Error. Verify the data!"), std::string::npos)
                << message(*window);
            // With an invalid field, Apply stops before the confirmation dialog, so no request is
            // recorded at all.
            EXPECT_TRUE(dialogs.requests.empty()) << "nothing to confirm while a field is invalid";
            EXPECT_EQ(test::read_config(), stored);
            EXPECT_EQ(entry(*window, "host_field").get_text(), "192.0.2.7") << "the edits stay";
            EXPECT_TRUE(marked(*window, "port_field"));

            entry(*window, "port_field").set_text("2121");
            EXPECT_FALSE(marked(*window, "port_field"));
            click(*window, "apply_button");
            // The file is polled until the new profile appears instead of being read right after
            // the click.
            ASSERT_TRUE(test::wait_until([] { return test::read_config()["profiles"].contains("profile"); },
                                         "the applied profile"));
            EXPECT_EQ(dialogs.requests.size(), 1u) << "Apply asks first";
            EXPECT_FALSE(test::widget_in<Gtk::Widget>(*window, "info_bar").get_visible());
            // Apply, unlike OK, leaves the dialog open and hides the error bar again.
            EXPECT_EQ(test::find_window("settings_dialog"), window) << "Apply keeps the window open";
        },
        false);

    // A fresh Settings is loaded from disk, and the profile is made current so that host and port
    // read that profile's values.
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
    // The Neutrino defaults are what the page must show after the receiver kind is switched.
    const auto neutrino = default_profile_fields(SettingsType::NEUTRINO_MP);
    std::string first;
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            auto& view = test::widget_in<Gtk::TreeView>(*window, "profile_tree_view");
            first = test::column_texts(view, 0).at(0);
            click(*window, "profile_add_button");
            // The second add finds "profile" taken and names the new row "profile1".
            click(*window, "profile_add_button");
            ASSERT_EQ(test::column_texts(view, 0), (std::vector<std::string>{first, "profile", "profile1"}));

            // Emitting "edited" on the name column's renderer with path "1" acts like an in-place
            // rename of the second row.
            auto* renderer = dynamic_cast<Gtk::CellRendererText*>(view.get_column(0)->get_first_cell());
            ASSERT_TRUE(renderer);
            test::DialogRecorder dialogs(Gtk::RESPONSE_OK);
            struct Rename {
                const char* to;
                std::vector<std::string> names;
                size_t dialogs;
            };
            // The dialog counts are cumulative. The taken name raises the only error dialog (1),
            // renaming to its own name changes nothing and adds none (still 1), and "box" is
            // accepted silently (still 1).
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

            // Column 1 holds the default icon, so a non-empty cell marks the default profile.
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
            // "Set as default" moves the single mark from row 0 to the selected row 2.
            EXPECT_EQ(marks(), (std::vector<bool>{false, false, true}));
            view.set_cursor(Gtk::TreeModel::Path("2"));
            click(*window, "profile_remove_button");
            EXPECT_EQ(test::column_texts(view, 0), (std::vector<std::string>{first, "box"}));
            // Removing the default profile moves the mark to the first row, giving [true, false].
            EXPECT_EQ(marks(), (std::vector<bool>{true, false}));

            view.set_cursor(Gtk::TreeModel::Path("1"));
            entry(*window, "host_field").set_text("192.0.2.9");
            // Switching to Neutrino resets the whole page to that kind's defaults and drops the
            // host typed just before.
            test::widget_in<Gtk::RadioButton>(*window, "neutrino_radio_button").set_active(true);
            EXPECT_EQ(entry(*window, "host_field").get_text(), neutrino.host);
            EXPECT_EQ(entry(*window, "services_field").get_text(), neutrino.services_path);

            auto& ssl = test::widget_in<Gtk::CheckButton>(*window, "http_use_ssl_check_button");
            entry(*window, "http_port_field").set_text("8080");
            // Toggling SSL overwrites the typed 8080: on gives 443, off gives 80.
            for (const auto& [on, port] : {std::pair{true, "443"}, std::pair{false, "80"}}) {
                ssl.set_active(on);
                EXPECT_EQ(entry(*window, "http_port_field").get_text(), port) << on;
            }

            click(*window, "ok_button");
            // OK applies and closes, so the test waits until no window named "settings_dialog"
            // remains.
            EXPECT_TRUE(test::wait_until([] { return test::find_window("settings_dialog") == nullptr; },
                                         "OK closing the window"));
        },
        false);

    const Json stored = test::read_config();
    // After the remove the mark is back on the first profile, so it is the stored default,
    // "profile1" is gone and "box" is stored with Neutrino values.
    EXPECT_EQ(stored["default_profile"], first);
    ASSERT_TRUE(stored["profiles"].contains("box"));
    EXPECT_FALSE(stored["profiles"].contains("profile1"));
    Settings fresh = Settings::load();
    fresh.set_current_profile("box");
    EXPECT_EQ(fresh.setting_type(), SettingsType::NEUTRINO_MP);
    EXPECT_EQ(fresh.host(), neutrino.host);
}

// Each test uses the values the fields show, before anything is applied, and reports in the info
// bar: success as information with the peer's own text, failure as an error with the reason.
TEST_F(SettingsDialogTest, ConnectionTestsReportThePeersAnswers) {
    make_profile(0);
    test::RealFtpServer ftp;
    test::TelnetServer telnet;
    test::ReceiverSimulator receiver({.personality = test::ReceiverSimulator::Personality::OWIF});
    test::ReceiverSimulator locked(
        {.personality = test::ReceiverSimulator::Personality::OWIF, .user = "root", .password = "pw"});
    // Each case picks a connection kind, sets only the listed fields, and expects a message type
    // and a message prefix.
    struct Case {
        const char* radio;
        std::map<std::string, std::string> fields;
        Gtk::MessageType type;
        std::string text;  // the message starts with it
    };
    const Case cases[] = {
        {"ftp_radio_button",
         {{"port_field", std::to_string(ftp.port())},
          {"login_field", ftp.user()},
          {"password_field", ftp.password()}},
         Gtk::MESSAGE_INFO,
         "OK.  "},
        {"ftp_radio_button", {{"port_field", "1"}}, Gtk::MESSAGE_ERROR, "Connection refused"},
        {"http_radio_button",
         {{"http_port_field", std::to_string(receiver.port())}},
         Gtk::MESSAGE_INFO,
         "Message sent successfully!"},
        {"http_radio_button",
         {{"http_port_field", std::to_string(locked.port())},
          {"login_field", "root"},
          {"password_field", "bad"}},
         Gtk::MESSAGE_ERROR,
         ""},
        {"telnet_radio_button",
         {{"telnet_port_field", std::to_string(telnet.port())},
          {"login_field", telnet.user()},
          {"password_field", telnet.password()}},
         Gtk::MESSAGE_INFO,
         ""},
        {"telnet_radio_button",
         {{"telnet_port_field", std::to_string(telnet.port())},
          {"login_field", telnet.user()},
          {"password_field", "wrong"}},
         Gtk::MESSAGE_ERROR,
         ""},
    };
    // The profiles are snapshotted to show that running connection tests never writes them.
    const Json stored = test::read_config();
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            auto& spinner = test::widget_in<Gtk::Spinner>(*window, "test_spinner");
            auto& bar = test::widget_in<Gtk::InfoBar>(*window, "info_bar");
            for (const auto& c : cases) {
                const std::string name =
                    std::string(c.radio) + " " + (c.type == Gtk::MESSAGE_INFO ? "ok" : "fails");
                // Host and telnet timeout are set on every case, because entries keep whatever an
                // earlier case typed.
                entry(*window, "host_field").set_text("127.0.0.1");
                entry(*window, "telnet_timeout_field").set_text("2");
                for (const auto& [id, text] : c.fields) {
                    entry(*window, id).set_text(text);
                }
                test::widget_in<Gtk::RadioButton>(*window, c.radio).set_active(true);
                // The bar is hidden first, so its visibility afterwards comes from this test run
                // and not from the previous one.
                bar.hide();
                click(*window, "test_button");
                // The spinner is active right after the click and the test waits for it to stop,
                // so the result arrives after the click returns.
                EXPECT_TRUE(spinner.property_active()) << name;
                ASSERT_TRUE(test::wait_until([&] { return !spinner.property_active(); }, "the test")) << name;
                EXPECT_TRUE(bar.get_visible()) << name;
                EXPECT_EQ(message_type(*window), c.type) << name << ": " << message(*window);
                // rfind(c.text, 0) == 0 means the message begins with the expected text.
                EXPECT_EQ(message(*window).rfind(c.text, 0), 0u) << name << ": " << message(*window);
                EXPECT_FALSE(message(*window).empty()) << name;
                // Back to the working values for the next case.
                entry(*window, "login_field").set_text("root");
                entry(*window, "password_field").set_text("");
            }
            // The last request to the unlocked simulator was the message sent by its successful
            // HTTP case.
            EXPECT_EQ(receiver.requests().back().path, "/web/message");
            click(*window, "cancel_button");
        },
        false);
    // The application saves its settings when it ends (window sizes among them); the profiles
    // are as they were.
    EXPECT_EQ(test::read_config()["profiles"], stored["profiles"]) << "testing applies nothing";
}

// The receiver picon folders are shared by the profiles of a kind and go to the store at once:
// a folder already there is refused, a new one gets its trailing separator and becomes the
// profile's; removing asks first. Reset, the popup menu, the Delete key and the Neutrino warning
// work on the profile page; Cancel leaves the settings file as it was.
TEST_F(SettingsDialogTest, PiconFoldersResetPopupMenuAndCancel) {
    make_profile(0);
    const Json stored = test::read_config();
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            auto& box = test::widget_in<Gtk::ComboBoxText>(*window, "picons_paths_box");
            // The folder list needs at least two ids so that the refused answer, the last id,
            // differs from the first one chosen after removal.
            const auto before = combo_ids(box);
            ASSERT_GT(before.size(), 1u);
            EXPECT_EQ(box.get_active_id(), a.app_settings().picons_path());

            test::DialogRecorder answers(Gtk::RESPONSE_OK);
            // The recorder hands these texts to the input dialogs in turn: first an existing
            // folder, which is refused, then a new one.
            answers.texts = {before.back(), "/media/new/picon"};
            click(*window, "add_picon_path_button");
            ASSERT_TRUE(test::wait_until([&] { return answers.requests.size() == 1 && bar_shown(*window); },
                                         "the refused folder"));
            EXPECT_EQ(message(*window), "This path already exists!");
            EXPECT_EQ(combo_ids(box), before);
            click(*window, "add_picon_path_button");
            ASSERT_TRUE(test::wait_until([&] { return combo_ids(box).size() == before.size() + 1; },
                                         "the new folder"));
            // The accepted folder gets a trailing "/" and becomes the active entry.
            EXPECT_EQ(box.get_active_id(), "/media/new/picon/");
            // The list is already in the application settings for Enigma2 before Apply or OK, so
            // Cancel cannot take it back.
            EXPECT_EQ(a.app_settings().picons_paths(SettingsType::ENIGMA_2), combo_ids(box))
                << "stored at once";

            // Removal asks first with a warning about other profiles, the OK answer confirms it,
            // and the active entry falls back to the first folder.
            click(*window, "remove_picon_path_button");
            ASSERT_TRUE(test::wait_until([&] { return combo_ids(box) == before; }, "the removed folder"));
            EXPECT_NE(answers.requests.back().text.find("This may change the settings of other profiles!"),
                      std::string::npos);
            EXPECT_EQ(box.get_active_id(), before.front());
            EXPECT_EQ(a.app_settings().picons_paths(SettingsType::ENIGMA_2), before);

            // Reset takes back what was typed; the reset button belongs to the profile page.
            const std::string host = entry(*window, "host_field").get_text();
            entry(*window, "host_field").set_text("192.0.2.44");
            entry(*window, "port_field").set_text("");
            // Reset puts the profile's default values back and clears the error mark on the
            // emptied port field.
            click(*window, "reset_button");
            EXPECT_EQ(entry(*window, "host_field").get_text(),
                      default_profile_fields(SettingsType::ENIGMA_2).host);
            EXPECT_FALSE(marked(*window, "port_field"));
            // Besides the style class, invalid text renames the entry from "GtkEntry" to
            // "digit-entry". The second reset puts valid values back before the list steps.
            EXPECT_EQ(entry(*window, "port_field").get_name(), "GtkEntry");
            entry(*window, "port_field").set_text("x");
            EXPECT_EQ(entry(*window, "port_field").get_name(), "digit-entry");
            click(*window, "reset_button");

            // The popup menu's commands and Delete on the list.
            auto& view = test::widget_in<Gtk::TreeView>(*window, "profile_tree_view");
            const auto names = test::column_texts(view, 0);
            // The popup menu is found through the widgets attached to the profile view, and its
            // first item must be the add command.
            GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(view.gobj()));
            ASSERT_TRUE(menus);
            auto* menu = Glib::wrap(GTK_MENU(menus->data));
            auto items = menu->get_children();
            ASSERT_FALSE(items.empty());
            EXPECT_STREQ(gtk_buildable_get_name(GTK_BUILDABLE(items.front()->gobj())),
                         "profile_add_popup_item");
            dynamic_cast<Gtk::MenuItem*>(items.front())->activate();
            EXPECT_EQ(test::column_texts(view, 0).size(), names.size() + 1);
            EXPECT_EQ(test::column_texts(view, 0).back(), "profile");
            // The profile added from the menu is the selected one, so Delete removes it and the
            // list returns to its earlier names.
            test::send_key(view, key_code(KeyboardKey::DELETE));
            EXPECT_EQ(test::column_texts(view, 0), names);

            // A Neutrino profile: the warning, the title and that kind's own folder list.
            test::widget_in<Gtk::RadioButton>(*window, "neutrino_radio_button").set_active(true);
            EXPECT_TRUE(bar_shown(*window));
            EXPECT_EQ(message_type(*window), Gtk::MESSAGE_WARNING);
            EXPECT_EQ(message(*window),
                      "The Neutrino has only experimental support. Not all features are supported!");
            EXPECT_EQ(window->get_title(), "Options [Neutrino-MP]");
            EXPECT_EQ(combo_ids(box), a.app_settings().picons_paths(SettingsType::NEUTRINO_MP));
            test::widget_in<Gtk::RadioButton>(*window, "enigma_radio_button").set_active(true);
            EXPECT_FALSE(bar_shown(*window));
            EXPECT_EQ(window->get_title(), "Options [Enigma2]");

            click(*window, "cancel_button");
            EXPECT_TRUE(test::wait_until([] { return test::find_window("settings_dialog") == nullptr; },
                                         "Cancel closing the window"));
        },
        false);
    const Json after = test::read_config();
    // Only the profiles and the default are compared, since the picon folders were written at once
    // and later removed.
    EXPECT_EQ(after["profiles"], stored["profiles"]) << "Cancel drops the edits";
    EXPECT_EQ(after["default_profile"], stored["default_profile"]);
}

// Removing the profile whose data the main window shows makes the default profile current and
// loads its data; the lists never keep showing a profile that is gone. Unsaved edits of the lists
// are named in the question first.
TEST_F(SettingsDialogTest, RemovingTheShownProfileLoadsTheDefaultOne) {
    // The profile's folder gets a small service set, so the main window shows data for it.
    const std::string folder = make_profile(0);
    write_small_set(folder);
    run([&](Application& a) {
        auto& services = view(a, "services_tree_view");
        ASSERT_GT(services.get_model()->children().size(), 0u);
        select_rows(services, {0});
        // Deleting one service leaves the lists with unsaved changes, which the profile switch
        // must mention.
        a.lists().services().delete_selected();
        ASSERT_TRUE(a.lists().has_unsaved_changes());
        Gtk::Window* window = open(a);
        ASSERT_TRUE(window);
        auto& view = test::widget_in<Gtk::TreeView>(*window, "profile_tree_view");
        click(*window, "profile_add_button");
        click(*window, "profile_default_button");
        view.set_cursor(Gtk::TreeModel::Path("0"));
        // The shown profile, row 0, is removed after the new "profile" was made default, leaving
        // only "profile".
        click(*window, "profile_remove_button");
        ASSERT_EQ(test::column_texts(view, 0), std::vector<std::string>{"profile"});
        // The fixture counts loads; OK must trigger one more load than were counted here.
        const int before = loads;
        click(*window, "ok_button");
        ASSERT_TRUE(test::wait_until([&] { return loads > before; }, "the default profile's load"));
        // Before loading, a question dialog names the unsaved changes.
        ASSERT_FALSE(dialogs.requests.empty());
        EXPECT_NE(dialogs.requests.back().text.find("unsaved changes"), std::string::npos)
            << dialogs.requests.back().text;
        EXPECT_EQ(a.app_settings().current_profile(), "profile");
        // The default profile has no data yet, so the services list is emptied instead of showing
        // the removed profile's services.
        EXPECT_EQ(services.get_model()->children().size(), 0u) << "the new profile has no data yet";
    });
    // OK also stored the new default profile in the file.
    EXPECT_EQ(test::read_config()["default_profile"], "profile");
}

}  // namespace
}  // namespace brenvik::ui
