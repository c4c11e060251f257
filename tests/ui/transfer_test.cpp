// Transfers started from the window against real peers on loopback: the quick download and
// uploads of the main window, and the transfer window with its backup, restore and reload.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/infobar.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/files.h"
#include "driver.h"
#include "ftp_server.h"
#include "main_lists_fixture.h"
#include "receiver_sim.h"
#include "telnet_server.h"
#include "test_env.h"
#include "ui/enums.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using test::ReceiverSimulator;

constexpr const char* SERVICES_PATH = "etc/enigma2/";
constexpr const char* SATELLITES_PATH = "etc/tuxbox/";

// What the receiver holds: the bouquet "Remote" over one service.
const Files RECEIVER_SET = {
    {"lamedb",
     "eDVB services /4/\ntransponders\n00c00000:0001:0001\n\ts 11720000:27500000:0:2:192:2:0\n/\nend\n"
     "services\n0001:00c00000:0001:0001:1:0\nRemote Astra\np:A\nend\n"},
    {"bouquets.tv",
     "#NAME Bouquets (TV)\n#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.remote.tv\" ORDER BY "
     "bouquet\n"},
    {"bouquets.radio", "#NAME Bouquets (Radio)\n"},
    {"userbouquet.remote.tv", "#NAME Remote\n#SERVICE 1:0:1:1:1:1:C00000:0:0:0:\n"},
};

void fill_receiver(const std::string& root) {
    for (const auto& [name, text] : RECEIVER_SET) {
        test::write_text(root + SERVICES_PATH + name, text);
    }
    test::write_text(root + SATELLITES_PATH + "satellites.xml", test::ONE_SATELLITE);
}

// Profiles of the receiver on loopback: "box" (the current one) and "other", each with its own
// data folder. Returns the data folder of "box".
struct Peers {
    int ftp_port = 1;
    int http_port = 1;
    int telnet_port = 1;
};

std::string make_profiles(const Peers& peers, const std::string& extra = {}) {
    const auto profile = [&peers](int ftp_port) {
        return R"({"setting_type": 0, "host": "127.0.0.1", "user": "root", "password": "secret", "port": ")" +
               std::to_string(ftp_port) + R"(", "http_port": ")" + std::to_string(peers.http_port) +
               R"(", "telnet_port": ")" + std::to_string(peers.telnet_port) +
               R"(", "telnet_timeout": 1, "services_path": "/etc/enigma2/", "user_bouquet_path": "/etc/enigma2/",)"
               R"( "satellites_xml_path": "/etc/tuxbox/"})";
    };
    test::write_config(R"({"version": 2, "default_profile": "box", "profiles": {"box": )" +
                       profile(peers.ftp_port) + R"(, "other": )" + profile(1) + "}" + extra + "}");
    Settings::drop_instance();
    const std::string folder = Settings::get_instance().profile_data_path();
    fs::create_directories(folder);
    return folder;
}

// The reload requests the simulator saw, with the argument that says what each does.
std::vector<std::string> reload_requests(const ReceiverSimulator& receiver) {
    std::vector<std::string> seen;
    for (const auto& request : receiver.requests()) {
        const std::string command = request.path.substr(request.path.rfind('/') + 1);
        if (command == "message") {
            seen.push_back(command);
        } else if (command == "powerstate" && request.params.contains("newstate")) {
            seen.push_back(command + "=" + request.params.at("newstate"));
        } else if (command == "servicelistreload" && request.params.contains("mode")) {
            seen.push_back(command + "=" + request.params.at("mode"));
        }
    }
    return seen;
}

bool transfer_actions_enabled(Application& a) {
    for (const char* name : {"on_download_data", "upload_all", "upload_bouquets"}) {
        if (!a.lookup_action(name)->get_enabled()) {
            return false;
        }
    }
    return true;
}

std::string info_text(Application& a) {
    return get_widget<Gtk::Label>(a.builder(), "info_label").get_text();
}

// A quick transfer has ended: its commands are on again and the info bar says how it went.
bool finished(Application& a) {
    const auto& bar = get_widget<Gtk::InfoBar>(a.builder(), "info_bar");
    return transfer_actions_enabled(a) && bar.get_visible() &&
           (info_text(a) == "Done!" || bar.get_message_type() == Gtk::MESSAGE_ERROR);
}

// Deletes the first entry of "Small": the lists then differ from the folder.
void edit_lists(Application& a) {
    ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
    auto& fav = get_widget<Gtk::TreeView>(a.builder(), "fav_tree_view");
    ASSERT_TRUE(test::wait_until([&] { return fav.get_mapped(); }, "the fav list on screen"));
    select_rows(fav, {0});
    test::send_key(fav, key_code(KeyboardKey::DELETE));
    ASSERT_TRUE(a.lists().has_unsaved_changes());
}

class TransferTest : public MainListsTest {
protected:
    static Gtk::Window* open_dialog(Application& a) {
        a.activate_action("on_download");
        return test::wait_for_window("download_dialog_window");
    }
    static std::string message(Gtk::Window& window) {
        return test::widget_in<Gtk::Label>(window, "info_bar_message_label").get_text();
    }
    static bool idle(Gtk::Window& window) {
        return test::widget_in<Gtk::Widget>(window, "receive_button").get_sensitive();
    }
    static std::string output(Gtk::Window& window) {
        return test::widget_in<Gtk::TextView>(window, "text_view").get_buffer()->get_text();
    }
};

// A quick upload over unsaved edits asks first. Yes saves and then uploads the saved files; No
// uploads the files as they are on disk. The web interface answers, so the receiver is reloaded
// through it with the sequence of the upload's kind, and telnet is left alone.
TEST_F(TransferTest, QuickUploadAsksAboutUnsavedEditsAndReloadsThroughTheWebInterface) {
    struct Case {
        const char* action;
        int answer;
        bool saved;
        bool services_sent;
        std::vector<std::string> reloads;
    };
    const Case cases[] = {
        {"upload_all",
         Gtk::RESPONSE_YES,
         true,
         true,
         {"message", "powerstate=5", "servicelistreload=0", "powerstate=4"}},
        {"upload_bouquets", Gtk::RESPONSE_NO, false, false, {"message", "servicelistreload=2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        test::RealFtpServer ftp;
        fs::create_directories(ftp.root() + SERVICES_PATH);
        fs::create_directories(ftp.root() + SATELLITES_PATH);
        test::TelnetServer telnet;
        ReceiverSimulator receiver({.personality = ReceiverSimulator::Personality::OWIF});
        const std::string data =
            make_profiles({ftp.port(), receiver.port(), telnet.port()}, R"(, "backup_before_save": false)");
        write_small_set(data);
        const Files before = test::regular_files(data);
        loads = 0;
        dialogs.requests.clear();
        dialogs.response = c.answer;
        run([&](Application& a) {
            edit_lists(a);
            a.activate_action(c.action);
            ASSERT_EQ(dialogs.requests.size(), 1u);
            EXPECT_NE(dialogs.requests.front().text.find("There are unsaved changes."), std::string::npos)
                << dialogs.requests.front().text;
            ASSERT_TRUE(
                test::wait_until([&] { return finished(a); }, "the upload", std::chrono::seconds(40)));
            EXPECT_EQ(info_text(a), "Done!");
        });
        const Files on_disk = test::regular_files(data);
        EXPECT_EQ(on_disk != before, c.saved) << "the edits are saved only when asked";
        const Files sent = test::regular_files(ftp.root() + SERVICES_PATH);
        for (const auto& [name, text] : on_disk) {
            const bool bouquets = name.ends_with(".tv") || name.ends_with(".radio");
            if (bouquets || (c.services_sent && name == "lamedb")) {
                ASSERT_TRUE(sent.contains(name)) << name;
                EXPECT_EQ(sent.at(name), text) << name << ": what is on disk goes up";
            }
        }
        EXPECT_EQ(sent.contains("lamedb"), c.services_sent);
        EXPECT_EQ(reload_requests(receiver), c.reloads);
        EXPECT_TRUE(telnet.commands().empty());
    }
}

// When the web interface does not answer, the upload still goes over FTP and the receiver is
// stopped and started through telnet, without any reload request.
TEST_F(TransferTest, QuickUploadWithoutAWebInterfaceGoesThroughTelnet) {
    test::RealFtpServer ftp;
    fs::create_directories(ftp.root() + SERVICES_PATH);
    fs::create_directories(ftp.root() + SATELLITES_PATH);
    test::TelnetServer telnet;
    ReceiverSimulator receiver({.personality = ReceiverSimulator::Personality::OWIF});
    receiver.set_fault("about", {.status = 500});
    const std::string data = make_profiles({ftp.port(), receiver.port(), telnet.port()});
    write_small_set(data);
    run([&](Application& a) {
        a.activate_action("upload_all");
        EXPECT_FALSE(transfer_actions_enabled(a)) << "one transfer at a time";
        ASSERT_TRUE(test::wait_until([&] { return finished(a); }, "the upload", std::chrono::seconds(40)));
        EXPECT_EQ(info_text(a), "Done!");
    });
    EXPECT_TRUE(dialogs.requests.empty()) << "nothing unsaved, nothing asked";
    const Files sent = test::regular_files(ftp.root() + SERVICES_PATH);
    EXPECT_EQ(sent.at("userbouquet.small.tv"), read_file(data + "userbouquet.small.tv"));
    EXPECT_EQ(sent.at("lamedb"), read_file(data + "lamedb"));
    EXPECT_TRUE(reload_requests(receiver).empty());
    EXPECT_EQ(telnet.commands(), (std::vector<std::string>{"init 4", "init 3"}));
}

// A quick download over unsaved edits asks first, saying what becomes of them. With backups on,
// the folder's files go into a backup before the receiver's replace them, as the transfer window
// does: Discard keeps the files as they were on disk there, Save the saved edits; Cancel
// downloads nothing. The commands that start a transfer are off meanwhile.
TEST_F(TransferTest, QuickDownloadBacksUpAndAsksAboutUnsavedEdits) {
    for (const int answer : {Gtk::RESPONSE_CANCEL, Gtk::RESPONSE_NO, Gtk::RESPONSE_YES}) {
        SCOPED_TRACE(answer);
        test::RealFtpServer ftp;
        fill_receiver(ftp.root());
        const std::string data = make_profiles({.ftp_port = ftp.port()}, R"(, "backup_before_save": false)");
        write_small_set(data);
        const Files before = test::regular_files(data);
        const std::string backups = Settings::get_instance().profile_backup_path();
        fs::remove_all(backups);
        loads = 0;
        dialogs.requests.clear();
        dialogs.response = answer;
        std::string message;
        run([&](Application& a) {
            edit_lists(a);
            const int loads_before = loads;
            a.activate_action("on_download_data");
            ASSERT_EQ(dialogs.requests.size(), 1u);
            const std::string question = dialogs.requests.front().text;
            EXPECT_NE(question.find("There are unsaved changes."), std::string::npos) << question;
            EXPECT_NE(question.find("backup"), std::string::npos) << question;
            if (answer == Gtk::RESPONSE_CANCEL) {
                bool answered = false;
                run_idle([&] { run_idle([&] { answered = true; }); });
                ASSERT_TRUE(test::wait_until([&] { return answered; }, "the answer"));
                EXPECT_TRUE(transfer_actions_enabled(a)) << "no transfer";
                EXPECT_TRUE(a.lists().has_unsaved_changes());
                return;
            }
            // The answer comes from the main loop; the transfer starts with it (after the save).
            EXPECT_TRUE(
                test::wait_until([&] { return !transfer_actions_enabled(a); }, "one transfer at a time"));
            ASSERT_TRUE(
                test::wait_until([&] { return loads > loads_before; }, "the download and the reload"));
            EXPECT_TRUE(transfer_actions_enabled(a));
            EXPECT_EQ(test::bouquet_names(a), (std::vector<std::string>{"Remote"}));
            EXPECT_FALSE(a.lists().has_unsaved_changes());
            message = info_text(a);
        });
        const Files got = test::regular_files(data);
        if (answer == Gtk::RESPONSE_CANCEL) {
            EXPECT_EQ(got, before);
            EXPECT_FALSE(fs::exists(backups));
            continue;
        }
        for (const auto& [name, text] : RECEIVER_SET) {
            ASSERT_TRUE(got.contains(name)) << name;
            EXPECT_EQ(got.at(name), text) << name;
        }
        EXPECT_EQ(got.at("satellites.xml"), test::ONE_SATELLITE);
        // One backup, holding what the folder held when the download started.
        const Files archives = test::regular_files(backups);
        ASSERT_EQ(archives.size(), 1u);
        EXPECT_NE(message.find(archives.begin()->first.substr(0, archives.begin()->first.size() - 4)),
                  std::string::npos)
            << message;
        Files on_disk = before;
        on_disk.erase("satellites.xml");
        const Files archived = test::regular_files(extract_flat(backups + archives.begin()->first).path());
        if (answer == Gtk::RESPONSE_NO) {
            EXPECT_EQ(archived, on_disk);
        } else {
            ASSERT_TRUE(archived.contains("userbouquet.small.tv"));
            EXPECT_EQ(archived.at("userbouquet.small.tv").find("1:0:1:1:1:1:C00000:0:0:0:"),
                      std::string::npos)
                << "the saved edit, the deleted entry gone";
        }
    }
}

// A download from the transfer window backs the folder up first. One that breaks off midway
// leaves the folder exactly as it was, restored from the backup, and says so; a good one leaves
// only the receiver's files and the lists show them.
TEST_F(TransferTest, WindowDownloadBacksUpAndRestoresTheFolderWhenItFails) {
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case c : {Case{"breaks off", true}, Case{"arrives", false}}) {
        SCOPED_TRACE(c.name);
        test::ScriptedFtpServer ftp;
        fill_receiver(ftp.root());
        if (c.fails) {
            ftp.fail_transfer("/etc/enigma2/userbouquet.remote.tv", 10);
        }
        const std::string data = make_profiles({.ftp_port = ftp.port()});
        write_small_set(data);
        test::write_text(data + "satellites.xml", "<satellites/>\n");
        const Files before = test::regular_files(data);
        const std::string backups = Settings::get_instance().profile_backup_path();
        fs::create_directories(backups);
        const size_t archives_before = test::regular_files(backups).size();
        loads = 0;
        run([&](Application& a) {
            Gtk::Window* window = open_dialog(a);
            ASSERT_TRUE(window);
            EXPECT_EQ(window->get_transient_for(), &a.app_window());
            EXPECT_EQ(test::widget_in<Gtk::Entry>(*window, "host_entry").get_text(), "127.0.0.1");
            EXPECT_EQ(test::widget_in<Gtk::Entry>(*window, "data_path_entry").get_text(), data);
            EXPECT_FALSE(test::widget_in<Gtk::Widget>(*window, "webtv_radio_button").get_visible());
            const std::pair<const char*, const char*> names[] = {
                {"receive_button", "Receive"},    {"send_button", "Send"},
                {"settings_button", "Options"},   {"backups_button", "Backups"},
                {"profile_combo_box", "Profile"}, {"text_view", "Transfer output"}};
            for (const auto& [id, name] : names) {
                EXPECT_EQ(test::widget_in<Gtk::Widget>(*window, id).get_accessible()->get_name(), name) << id;
            }
            const int loads_before = loads;
            test::widget_in<Gtk::Button>(*window, "receive_button").clicked();
            ASSERT_TRUE(test::wait_until([&] { return !idle(*window); }, "the start"));
            EXPECT_FALSE(transfer_actions_enabled(a)) << "the main window's commands wait too";
            EXPECT_TRUE(test::widget_in<Gtk::Expander>(*window, "expander").get_expanded());
            ASSERT_TRUE(test::wait_until([&] { return idle(*window); }, "the download"));
            EXPECT_TRUE(transfer_actions_enabled(a));
            auto& bar = test::widget_in<Gtk::InfoBar>(*window, "info_bar");
            EXPECT_TRUE(bar.get_visible());
            if (c.fails) {
                EXPECT_EQ(bar.get_message_type(), Gtk::MESSAGE_ERROR);
                EXPECT_NE(message(*window).find("The data folder was restored from the backup."),
                          std::string::npos)
                    << message(*window);
                EXPECT_EQ(test::bouquet_names(a), (std::vector<std::string>{"Small"}))
                    << "the lists are untouched";
            } else {
                EXPECT_EQ(message(*window), "Done!");
                ASSERT_TRUE(test::wait_until([&] { return loads > loads_before; }, "the reload"));
                EXPECT_EQ(test::bouquet_names(a), (std::vector<std::string>{"Remote"}));
            }
            EXPECT_NE(output(*window).find("Downloading file: lamedb."), std::string::npos)
                << output(*window);
            window->close();
        });
        Files expected = before;
        if (!c.fails) {
            expected = RECEIVER_SET;
            expected["satellites.xml"] = test::ONE_SATELLITE;
        }
        EXPECT_EQ(test::regular_files(data), expected);
        const Files archives = test::regular_files(backups);
        EXPECT_EQ(archives.size(), archives_before + 1) << "one backup per download";
        for (const auto& [name, bytes] : archives) {
            EXPECT_TRUE(name.ends_with(".zip")) << name;
        }
    }
}

// An upload from the transfer window asks to confirm; Cancel sends nothing. Confirmed with the
// web-interface switch off, it sends the folder's files and restarts the receiver through telnet.
TEST_F(TransferTest, WindowUploadAsksFirstAndRestartsThroughTelnetWithoutHttp) {
    struct Case {
        const char* name;
        int answer;
        bool sent;
    };
    for (const Case c :
         {Case{"cancelled", Gtk::RESPONSE_CANCEL, false}, Case{"confirmed", Gtk::RESPONSE_OK, true}}) {
        SCOPED_TRACE(c.name);
        test::RealFtpServer ftp;
        fs::create_directories(ftp.root() + SERVICES_PATH);
        fs::create_directories(ftp.root() + SATELLITES_PATH);
        test::TelnetServer telnet;
        const std::string data = make_profiles({.ftp_port = ftp.port(), .telnet_port = telnet.port()});
        write_small_set(data);
        dialogs.requests.clear();
        dialogs.response = c.answer;
        run([&](Application& a) {
            Gtk::Window* window = open_dialog(a);
            ASSERT_TRUE(window);
            test::widget_in<Gtk::Switch>(*window, "use_http_switch").set_active(false);
            EXPECT_FALSE(a.app_settings().use_http()) << "the switch is stored";
            test::widget_in<Gtk::Button>(*window, "send_button").clicked();
            ASSERT_TRUE(test::wait_until([&] { return !dialogs.requests.empty(); }, "the question"));
            if (c.sent) {
                ASSERT_TRUE(test::wait_until([&] { return message(*window) == "Done!" && idle(*window); },
                                             "the upload", std::chrono::seconds(40)))
                    << message(*window);
                EXPECT_NE(output(*window).find("Uploading file: lamedb."), std::string::npos)
                    << output(*window);
            } else {
                // The answer reaches the window at idle; then nothing starts.
                bool reached = false;
                run_idle([&] { reached = true; });
                ASSERT_TRUE(test::wait_until([&] { return reached; }, "the answer"));
                EXPECT_TRUE(idle(*window));
                EXPECT_TRUE(output(*window).empty());
            }
            window->close();
        });
        const Files sent = test::regular_files(ftp.root() + SERVICES_PATH);
        EXPECT_EQ(sent.contains("lamedb"), c.sent);
        if (c.sent) {
            EXPECT_EQ(sent.at("userbouquet.small.tv"), read_file(data + "userbouquet.small.tv"));
            EXPECT_EQ(telnet.commands(), (std::vector<std::string>{"init 4", "init 3"}));
        } else {
            EXPECT_TRUE(telnet.commands().empty());
        }
    }
}

// A transfer works on the profile as it was when it started: choosing another profile in the
// transfer window meanwhile makes it current in the main window too, but the download still
// lands in the first profile's folder and the lists, now showing the other profile, stay as
// they are.
TEST_F(TransferTest, ATransferKeepsTheProfileItStartedWith) {
    test::ScriptedFtpServer ftp;
    fill_receiver(ftp.root());
    // Slow answers keep the download running while the profile changes.
    ftp.drip_replies("CWD", 0.05);
    const std::string data =
        make_profiles({.ftp_port = ftp.port()}, R"(, "backup_before_downloading": false)");
    write_small_set(data);
    std::string other;
    run([&](Application& a) {
        Gtk::Window* window = open_dialog(a);
        ASSERT_TRUE(window);
        test::widget_in<Gtk::Button>(*window, "receive_button").clicked();
        ASSERT_TRUE(test::wait_until([&] { return !idle(*window); }, "the start"));
        test::widget_in<Gtk::ComboBoxText>(*window, "profile_combo_box").set_active_id("other");
        EXPECT_EQ(a.app_settings().current_profile(), "other");
        EXPECT_EQ(get_widget<Gtk::ComboBoxText>(a.builder(), "profile_combo_box").get_active_id(), "other");
        other = a.app_settings().profile_data_path();
        ASSERT_TRUE(
            test::wait_until([&] { return idle(*window); }, "the download", std::chrono::seconds(40)));
        EXPECT_EQ(message(*window), "Done!");
        EXPECT_TRUE(test::wait_until(
            [&] { return test::widget_in<Gtk::Entry>(*window, "data_path_entry").get_text() == other; },
            "the window showing the other profile"));
        const auto shown = test::bouquet_names(a);
        EXPECT_EQ(std::find(shown.begin(), shown.end(), "Remote"), shown.end())
            << "the lists show the other profile";
        window->close();
    });
    EXPECT_EQ(read_file(data + "userbouquet.remote.tv"), RECEIVER_SET.at("userbouquet.remote.tv"));
    ASSERT_FALSE(other.empty());
    EXPECT_NE(other, data);
    EXPECT_FALSE(fs::exists(other + "userbouquet.remote.tv"));
}

}  // namespace
}  // namespace brenvik::ui
