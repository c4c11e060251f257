// The backups window opened from the main window: its list of archives, their details, restoring
// into the profile's data folder (the main lists reload), and removing archives.
#include "ui/backup/backup_dialog.h"

#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/infobar.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "archive_writer.h"
#include "base/archive.h"
#include "base/files.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "main_loop_helpers.h"
#include "test_env.h"
#include "ui/enums.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// An older set than the small one: one service and the bouquet "Old".
const Files OLD_SET = {
    {"lamedb",
     "eDVB services /4/\ntransponders\n00c00000:0001:0001\n\ts 11720000:27500000:0:2:192:2:0\n/\nend\n"
     "services\n0001:00c00000:0001:0001:1:0\nOld Astra\np:A\nend\n"},
    {"bouquets.tv",
     "#NAME Bouquets (TV)\n#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.old.tv\" ORDER BY "
     "bouquet\n"},
    {"bouquets.radio", "#NAME Bouquets (Radio)\n"},
    {"userbouquet.old.tv", "#NAME Old\n#SERVICE 1:0:1:1:1:1:C00000:0:0:0:\n"},
};
constexpr const char* DATED = "2024-01-01_10-00-00";
constexpr const char* BY_HAND = "myzip";

Files listing(const std::string& folder) {
    Files found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            found[entry.path().filename()] = read_file(entry.path());
        }
    }
    return found;
}

// Runs what the main loop has queued at idle so far: an answer given to a question has reached
// its window.
void drain_idle() {
    bool reached = false;
    run_idle([&] { reached = true; });
    test::wait_until([&] { return reached; }, "the idle queue");
}

// The profile's data folder holds the small set and a satellites.xml; its backup folder holds the
// older set twice: as the program packs it, and added by hand with the files in sub-folders.
class BackupDialogTest : public MainListsTest {
protected:
    void SetUp() override {
        MainListsTest::SetUp();
        data = make_profile(0);
        write_small_set(data);
        test::write_text(data + "satellites.xml", test::ONE_SATELLITE);
        backups = Settings::get_instance().profile_backup_path();
        fs::create_directories(backups);
        std::vector<test::ArchiveMember> flat;
        std::vector<test::ArchiveMember> nested = {{"etc/", "", AE_IFDIR}, {"etc/enigma2/", "", AE_IFDIR}};
        for (const auto& [name, text] : OLD_SET) {
            flat.push_back({name, text});
            nested.push_back({"etc/enigma2/" + name, text});
        }
        test::write_archive(backups + DATED + ".zip", test::ArchiveKind::ZIP, flat);
        test::write_archive(backups + BY_HAND + ".zip", test::ArchiveKind::ZIP, nested);
        small_set = listing(data);
    }

    // Opens the window from the main window's command and waits for its list.
    Gtk::Window* open(Application& a) {
        a.activate_action("on_backup_tool_show");
        Gtk::Window* window = nullptr;
        if (!test::wait_until([&] { return (window = test::find_window("dialog_window")) != nullptr; },
                              "the backups window")) {
            return nullptr;
        }
        test::wait_until([&] { return test::row_count(view(*window)) > 0; }, "the archives");
        return window;
    }

    static Gtk::TreeView& view(Gtk::Window& window) {
        return test::widget_in<Gtk::TreeView>(window, "main_view");
    }
    static std::string message(Gtk::Window& window) {
        return test::widget_in<Gtk::Label>(window, "message_label").get_text();
    }
    static std::string details(Gtk::Window& window) {
        return test::widget_in<Gtk::TextView>(window, "text_view").get_buffer()->get_text();
    }

    // Answers the question and waits until the restore is done and the lists have reloaded.
    bool wait_restored(Gtk::Window& window, int loads_before) {
        return test::wait_until([&] { return message(window).starts_with("Done!") && loads > loads_before; },
                                "the restore and the reload");
    }

    std::string data;
    std::string backups;
    Files small_set;
};

// The archives are listed newest first by name, the one added by hand under its name; the
// details show when the archive was written and its members, also after another row is chosen.
TEST_F(BackupDialogTest, ListsTheArchivesAndShowsTheirMembers) {
    const std::regex created(R"(Created: \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n\*{10} Files: \*{10}\n)");
    run([&](Application& a) {
        Gtk::Window* window = open(a);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->get_transient_for(), &a.app_window());
        auto& list = view(*window);
        EXPECT_EQ(test::column_texts(list, 0), (std::vector<std::string>{BY_HAND, DATED}));
        EXPECT_EQ(list.get_accessible()->get_name(), "Backups");
        EXPECT_EQ(test::widget_in<Gtk::Button>(*window, "remove_button").get_accessible()->get_name(),
                  "Remove (Delete)");

        auto& details_box = test::widget_in<Gtk::Widget>(*window, "text_view_scrolled_window");
        EXPECT_FALSE(details_box.get_visible());
        test::widget_in<Gtk::CheckButton>(*window, "info_check_button").set_active(true);
        EXPECT_TRUE(details_box.get_visible());
        EXPECT_EQ(details(*window), "") << "nothing selected";

        const std::map<std::string, std::string> members = {
            {DATED, "bouquets.radio\nbouquets.tv\nlamedb\nuserbouquet.old.tv\n"},
            {BY_HAND,
             "etc/\netc/enigma2/\netc/enigma2/bouquets.radio\netc/enigma2/bouquets.tv\netc/enigma2/lamedb\n"
             "etc/enigma2/userbouquet.old.tv\n"}};
        for (const int row : {1, 0}) {
            const std::string name = test::column_texts(list, 0)[row];
            list.set_cursor(Gtk::TreeModel::Path(std::to_string(row)));
            ASSERT_TRUE(test::wait_until([&] { return details(*window).ends_with(members.at(name)); }, name));
            const std::string text = details(*window);
            EXPECT_TRUE(std::regex_match(text.substr(0, text.size() - members.at(name).size()), created))
                << text;
        }

        // An archive gone from the disk shows the system's reason, and no details.
        fs::remove(backups + DATED + ".zip");
        list.set_cursor(Gtk::TreeModel::Path("1"));
        ASSERT_TRUE(test::wait_until([&] { return message(*window).find(DATED) != std::string::npos; },
                                     "the missing archive's error"));
        EXPECT_NE(message(*window).find("No such file or directory"), std::string::npos) << message(*window);
        EXPECT_EQ(details(*window), "");
    });
}

// A backup that a killed run left half written goes when the program starts; the archives stay.
TEST_F(BackupDialogTest, APartialBackupGoesAtTheNextStart) {
    const std::string partial = backups + "2024-01-02_09-00-00.zip.AbC123";
    test::write_text(partial, "half an archive");
    bool removed = false;
    run(
        [&](Application&) {
            removed = test::wait_until([&] { return !fs::exists(partial); }, "the removal");
        },
        false);
    EXPECT_TRUE(removed);
    EXPECT_TRUE(fs::exists(backups + DATED + ".zip"));
    EXPECT_TRUE(fs::exists(backups + BY_HAND + ".zip"));
}

// The window takes its size from the setting when it is opened again, and a second command
// brings the open window to the front instead of opening another.
TEST_F(BackupDialogTest, KeepsItsSizeAndOpensOnce) {
    std::vector<int> reopened;
    run([&](Application& a) {
        Gtk::Window* window = open(a);
        ASSERT_TRUE(window);
        window->resize(720, 480);
        ASSERT_TRUE(test::wait_until(
            [&] {
                return a.app_settings().get("backup_tool_window_size") == Json::array({720, 480});
            },
            "the stored size"));
        a.activate_action("on_backup_tool_show");
        EXPECT_EQ(test::find_window("dialog_window"), window);

        window->close();
        ASSERT_TRUE(
            test::wait_until([] { return test::find_window("dialog_window") == nullptr; }, "closing"));
        window = open(a);
        ASSERT_TRUE(window);
        int width = 0;
        int height = 0;
        window->get_size(width, height);
        reopened = {width, height};
    });
    EXPECT_EQ(reopened, (std::vector<int>{720, 480}));
    EXPECT_EQ(test::read_config()["backup_tool_window_size"], Json::array({720, 480}));
}

// Ctrl+E restores every file of the archive but satellites.xml, and the lists show the old set;
// the files it replaced are kept in a new backup, which the list then shows, and the message says
// what was restored and where the replaced files went.
TEST_F(BackupDialogTest, RestoringAllReloadsTheLists) {
    std::string done;
    std::string kept;
    run([&](Application& a) {
        Gtk::Window* window = open(a);
        ASSERT_TRUE(window);
        ASSERT_EQ(test::bouquet_names(a), std::vector<std::string>{"Small"});
        const int before = loads;
        view(*window).set_cursor(Gtk::TreeModel::Path("1"));
        test::send_key(*window, key_code(KeyboardKey::E), MOD_MASK);
        ASSERT_TRUE(wait_restored(*window, before));
        EXPECT_EQ(test::bouquet_names(a), std::vector<std::string>{"Old"});
        EXPECT_EQ(a.lists().document()->service_rows().size(), 1u);
        done = message(*window);
        ASSERT_TRUE(test::wait_until([&] { return test::row_count(view(*window)) == 3; }, "the new backup"));
        const auto names = test::column_texts(view(*window), 0);
        EXPECT_EQ(names[0], BY_HAND);
        EXPECT_EQ(names[2], DATED);
        kept = names[1];
    });
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].type, DialogType::QUESTION);
    Files expected = OLD_SET;
    expected["satellites.xml"] = test::ONE_SATELLITE;
    EXPECT_EQ(listing(data), expected);
    EXPECT_NE(done.find("Restored files: 4 (bouquets.radio, bouquets.tv, lamedb, userbouquet.old.tv)"),
              std::string::npos)
        << done;
    EXPECT_NE(done.find(kept), std::string::npos) << done;
    Files replaced = small_set;
    replaced.erase("satellites.xml");
    EXPECT_EQ(listing(extract_flat(backups + kept + ".zip").path()), replaced);
}

// An archive that holds no settings set of the profile's kind is refused with the reason, and
// nothing changes: not the folder, not the lists, and no backup is made. Junk of every kind that
// a restore once took for a set: a name climbing out, an absolute name, a readme, a bouquet file
// without its index.
TEST_F(BackupDialogTest, AnArchiveWithoutASetIsRefused) {
    const struct {
        const char* name;
        std::vector<test::ArchiveMember> members;
        KeyboardKey key;  // E: all files, R: the bouquets
    } cases[] = {
        {"climbs", {{"../evil", "climbs"}}, KeyboardKey::E},
        {"absolute", {{"/tmp/evil", "absolute"}}, KeyboardKey::E},
        {"readme", {{"readme.txt", "hello"}}, KeyboardKey::E},
        {"junk-bouquet", {{"userbouquet.junk.tv", "junk"}}, KeyboardKey::R},
    };
    for (const auto& c : cases) {
        test::write_archive(backups + c.name + ".zip", test::ArchiveKind::ZIP, c.members);
    }
    const Files archives = listing(backups);
    std::vector<std::string> refusals;
    run([&](Application& a) {
        Gtk::Window* window = open(a);
        ASSERT_TRUE(window);
        auto& list = view(*window);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto names = test::column_texts(list, 0);
            const auto row = std::find(names.begin(), names.end(), c.name) - names.begin();
            list.set_cursor(Gtk::TreeModel::Path(std::to_string(row)));
            test::widget_in<Gtk::InfoBar>(*window, "info_bar").hide();
            test::send_key(*window, key_code(c.key), MOD_MASK);
            ASSERT_TRUE(test::wait_until(
                [&] { return test::widget_in<Gtk::InfoBar>(*window, "info_bar").get_visible(); },
                "the refusal"));
            EXPECT_EQ(test::widget_in<Gtk::InfoBar>(*window, "info_bar").get_message_type(),
                      Gtk::MESSAGE_ERROR);
            refusals.push_back(message(*window));
            EXPECT_EQ(test::bouquet_names(a), std::vector<std::string>{"Small"});
        }
    });
    EXPECT_EQ(listing(data), small_set);
    EXPECT_EQ(listing(backups), archives);
    ASSERT_EQ(refusals.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(refusals[i].find("no services file"), std::string::npos) << refusals[i];
    }
    EXPECT_NE(refusals[3].find("no bouquets index"), std::string::npos) << refusals[3];
}

// A restore replaces the files the lists were read from: unsaved edits are asked about first.
// Cancel keeps the edits and restores nothing; Discard restores and the lists show the old set.
TEST_F(BackupDialogTest, RestoreAsksAboutUnsavedEditsFirst) {
    for (const int answer : {Gtk::RESPONSE_CANCEL, Gtk::RESPONSE_NO}) {
        SCOPED_TRACE(answer);
        dialogs.requests.clear();
        dialogs.unsaved_response = answer;
        loads = 0;
        run([&](Application& a) {
            ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
            auto& fav = MainListsTest::view(a, "fav_tree_view");
            ASSERT_TRUE(test::wait_until([&] { return fav.get_mapped(); }, "the fav list on screen"));
            select_rows(fav, {0});
            test::send_key(fav, key_code(KeyboardKey::DELETE));
            ASSERT_TRUE(a.lists().has_unsaved_changes());
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            const int before = loads;
            view(*window).set_cursor(Gtk::TreeModel::Path("1"));
            test::send_key(*window, key_code(KeyboardKey::E), MOD_MASK);
            if (answer == Gtk::RESPONSE_CANCEL) {
                ASSERT_TRUE(test::wait_until([&] { return dialogs.requests.size() == 2; }, "the questions"));
                drain_idle();
                EXPECT_TRUE(a.lists().has_unsaved_changes());
                EXPECT_EQ(test::bouquet_names(a), std::vector<std::string>{"Small"});
                return;
            }
            ASSERT_TRUE(wait_restored(*window, before));
            EXPECT_EQ(test::bouquet_names(a), std::vector<std::string>{"Old"});
            EXPECT_FALSE(a.lists().has_unsaved_changes());
        });
        ASSERT_EQ(dialogs.requests.size(), 2u);
        EXPECT_EQ(dialogs.requests[1].choices, (std::vector<std::string>{"Cancel", "Discard", "Save"}));
        Files expected = answer == Gtk::RESPONSE_CANCEL ? small_set : OLD_SET;
        expected["satellites.xml"] = test::ONE_SATELLITE;
        EXPECT_EQ(listing(data), expected);
    }
}

// The popup menu of the list restores the bouquet files only, here from the archive added by
// hand: the services stay, the bouquets are the old ones.
TEST_F(BackupDialogTest, RestoringTheBouquetsKeepsTheServices) {
    run([&](Application& a) {
        Gtk::Window* window = open(a);
        ASSERT_TRUE(window);
        const size_t services = a.lists().document()->service_rows().size();
        const int before = loads;
        auto& list = view(*window);
        test::press_button(list, Gtk::TreeModel::Path("0"), 3);
        EXPECT_EQ(test::column_texts(list, 0)[0], BY_HAND);
        EXPECT_TRUE(list.get_selection()->is_selected(Gtk::TreeModel::Path("0"))) << "the pressed row";
        GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(list.gobj()));
        ASSERT_TRUE(menus);
        Gtk::Menu* menu = Glib::wrap(GTK_MENU(menus->data));
        ASSERT_TRUE(test::wait_until([&] { return menu->get_visible(); }, "the popup menu"));
        test::widget_in<Gtk::MenuItem>(*menu, "restore_bouquets_popup_item").activate();
        ASSERT_TRUE(wait_restored(*window, before));
        EXPECT_EQ(test::bouquet_names(a), std::vector<std::string>{"Old"});
        EXPECT_EQ(a.lists().document()->service_rows().size(), services);
    });
    Files expected = OLD_SET;
    expected["lamedb"] = small_set["lamedb"];
    expected["satellites.xml"] = test::ONE_SATELLITE;
    EXPECT_EQ(listing(data), expected);
}

// Without a selected archive, or with more than one for a restore, the commands say so and do
// nothing; a question answered with Cancel does nothing either; Delete removes every selected
// archive and its row.
TEST_F(BackupDialogTest, CommandsNeedASelectionAndAnAnswer) {
    const std::vector<std::string> archives = {std::string(BY_HAND) + ".zip", std::string(DATED) + ".zip"};
    std::vector<std::string> texts;
    bool removed = false;
    run([&](Application& a) {
        Gtk::Window* window = open(a);
        ASSERT_TRUE(window);
        auto& list = view(*window);
        list.get_selection()->unselect_all();
        const int del = key_code(KeyboardKey::DELETE);
        test::send_key(*window, del);
        test::send_key(*window, key_code(KeyboardKey::E), MOD_MASK);
        select_rows(list, {0, 1});
        test::send_key(*window, key_code(KeyboardKey::R), MOD_MASK);

        dialogs.response = Gtk::RESPONSE_CANCEL;
        select_rows(list, {1});
        test::send_key(*window, key_code(KeyboardKey::E), MOD_MASK);
        select_rows(list, {0, 1});
        test::send_key(*window, del);
        drain_idle();
        EXPECT_EQ(test::row_count(list), 2);

        dialogs.response = Gtk::RESPONSE_OK;
        test::send_key(*window, del);
        removed = test::wait_until([&] { return test::row_count(list) == 0; }, "the rows removed");
        EXPECT_EQ(message(*window), "");
    });
    EXPECT_TRUE(removed);
    for (const auto& request : dialogs.requests) {
        texts.push_back(request.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"No selected item!", "No selected item!",
                                               "Please, select only one item!", "Are you sure?",
                                               "Are you sure?", "Are you sure?"}));
    EXPECT_EQ(listing(data), small_set);
    EXPECT_TRUE(fs::is_empty(backups));
}

}  // namespace
}  // namespace brenvik::ui
