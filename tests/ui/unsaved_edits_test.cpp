// Nothing the user edited is lost without a question: every command that replaces the lists asks
// about unsaved edits (Save, Discard, Cancel), Escape on the question keeps them, and an open that
// fails leaves the lists and the profile's files as they were.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/messagedialog.h>

#include <filesystem>
#include <map>

#include "archive_writer.h"
#include "base/files.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "test_env.h"
#include "ui/enums.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;

// Another set than the small one: one service and the bouquet "Other".
const std::map<std::string, std::string> OTHER_SET = {
    {"lamedb",
     "eDVB services /4/\ntransponders\n00c00000:0001:0001\n\ts 11720000:27500000:0:2:192:2:0\n/\nend\n"
     "services\n0001:00c00000:0001:0001:1:0\nOther Astra\np:A\nend\n"},
    {"bouquets.tv",
     "#NAME Bouquets (TV)\n#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.other.tv\" ORDER BY "
     "bouquet\n"},
    {"bouquets.radio", "#NAME Bouquets (Radio)\n"},
    {"userbouquet.other.tv", "#NAME Other\n#SERVICE 1:0:1:1:1:1:C00000:0:0:0:\n"},
};
constexpr const char* SATELLITES = "<satellites><sat name=\"19.2E\" position=\"192\"/></satellites>\n";

std::vector<std::string> bouquet_names(Application& a) {
    std::vector<std::string> names;
    if (a.lists().document()) {
        for (const auto& group : a.lists().document()->groups()) {
            for (const auto& bouquet : group.bouquets) {
                names.push_back(bouquet.bouquet.name);
            }
        }
    }
    return names;
}

void write_set(const std::string& folder, const std::map<std::string, std::string>& files) {
    for (const auto& [name, text] : files) {
        test::write_text(folder + name, text);
    }
}

// Two profiles, "box" (current, the small set and a satellites.xml) and "other" (the other set),
// and beside them a folder and an archive of the other set.
class UnsavedEditsTest : public MainListsTest {
protected:
    void SetUp() override {
        MainListsTest::SetUp();
        config = R"({"version": 2, "default_profile": "box", "profiles": {"box": {"setting_type": 0}, )"
                 R"("other": {"setting_type": 0}}, "backup_before_save": false})";
        test::write_config(config);
        Settings::drop_instance();
        auto& settings = Settings::get_instance();
        settings.set_current_profile("other");
        other = settings.profile_data_path();
        settings.set_current_profile("box");
        data = settings.profile_data_path();
        Settings::drop_instance();
        test::write_config(config);  // as the user left it, "box" current
        write_small_set(data);
        test::write_text(data + "satellites.xml", SATELLITES);
        write_set(other, OTHER_SET);
        outside = test::temp_folder("outside");
        write_set(outside, OTHER_SET);
        archive = test::temp_folder("archives") + "other.zip";
        std::vector<test::ArchiveMember> members;
        for (const auto& [name, text] : OTHER_SET) {
            members.push_back({name, text});
        }
        test::write_archive(archive, test::ArchiveKind::ZIP, members);
    }

    // Deletes the first entry of "Small": the lists then differ from the folder.
    static void edit(Application& a) {
        ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
        auto& fav = view(a, "fav_tree_view");
        ASSERT_TRUE(test::wait_until([&] { return fav.get_mapped(); }, "the fav list on screen"));
        select_rows(fav, {0});
        test::send_key(fav, key_code(KeyboardKey::DELETE));
        ASSERT_TRUE(a.lists().has_unsaved_changes());
    }

    std::string config;
    std::string data;
    std::string other;
    std::string outside;
    std::string archive;
};

// Each command that replaces the lists asks first, offering Save, Discard and Cancel. Cancel keeps
// the lists with their edits (and the profile box on its profile); Discard replaces them.
TEST_F(UnsavedEditsTest, EveryCommandThatReplacesTheListsAsksFirst) {
    struct Case {
        const char* what;
        std::function<void(Application&)> command;
        std::vector<std::string> replaced_by;
    };
    const Case cases[] = {
        {"the profile box",
         [](Application& a) {
             get_widget<Gtk::ComboBoxText>(a.builder(), "profile_combo_box").set_active_id("other");
         },
         {"Other"}},
        {"File > Open folder",
         [this](Application& a) {
             dialogs.texts = {outside};
             dialogs.response = Gtk::RESPONSE_ACCEPT;  // the chooser
             a.activate_action("on_data_open");
         },
         {"Other"}},
        {"File > Open archive",
         [this](Application& a) {
             dialogs.texts = {archive};
             dialogs.response = Gtk::RESPONSE_ACCEPT;
             a.activate_action("on_archive_open");
         },
         {"Other"}},
        {"Ctrl+O", [](Application& a) { a.activate_action("open_data"); }, {"Small"}},
    };
    for (const auto& c : cases) {
        for (const int answer : {Gtk::RESPONSE_CANCEL, Gtk::RESPONSE_NO}) {
            SCOPED_TRACE(std::string(c.what) + (answer == Gtk::RESPONSE_NO ? ", discard" : ", cancel"));
            // Each run starts on "box", whatever the last one left current.
            test::write_config(config);
            Settings::drop_instance();
            dialogs.requests.clear();
            dialogs.response = Gtk::RESPONSE_OK;
            dialogs.unsaved_response = answer;
            loads = 0;
            run([&](Application& a) {
                edit(a);
                const auto* before = a.lists().document();
                const int loads_before = loads;
                c.command(a);
                const auto asked = [&] {
                    return !dialogs.requests.empty() && !dialogs.requests.back().choices.empty();
                };
                ASSERT_TRUE(test::wait_until(asked, "the question"));
                EXPECT_EQ(dialogs.requests.back().choices,
                          (std::vector<std::string>{"Cancel", "Discard", "Save"}));
                EXPECT_NE(dialogs.requests.back().text.find("There are unsaved changes."), std::string::npos);
                if (answer == Gtk::RESPONSE_CANCEL) {
                    // The answer comes at idle; nothing is loaded after it.
                    bool answered = false;
                    run_idle([&] { run_idle([&] { answered = true; }); });
                    ASSERT_TRUE(test::wait_until([&] { return answered; }, "the answer"));
                    EXPECT_EQ(a.lists().document(), before);
                    EXPECT_TRUE(a.lists().has_unsaved_changes());
                    EXPECT_EQ(loads, loads_before);
                    EXPECT_EQ(a.app_settings().current_profile(), "box");
                    EXPECT_EQ(get_widget<Gtk::ComboBoxText>(a.builder(), "profile_combo_box").get_active_id(),
                              "box");
                } else {
                    ASSERT_TRUE(test::wait_until([&] { return loads > loads_before; }, "the new lists"));
                    EXPECT_EQ(bouquet_names(a), c.replaced_by);
                    EXPECT_FALSE(a.lists().has_unsaved_changes());
                }
            });
            EXPECT_EQ(read_file(data + "lamedb"), SMALL_LAMEDB) << "nothing saved";
        }
    }
}

Gtk::MessageDialog* shown_message_dialog() {
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window); dialog && dialog->get_visible()) {
            return dialog;
        }
    }
    return nullptr;
}

// The real question on closing: Escape, as closing it, means Cancel; the window stays with its
// edits, and asks again on the next close.
TEST_F(UnsavedEditsTest, EscapeOnTheCloseQuestionKeepsTheWindowAndItsEdits) {
    bool still_running = false;
    bool kept = false;
    run([&](Application& a) {
        edit(a);
        set_dialog_script({});  // the real dialog, as the user sees it
        a.activate_action("on_close_app");
        Gtk::MessageDialog* question = nullptr;
        ASSERT_TRUE(test::wait_until([&] { return (question = shown_message_dialog()) != nullptr; },
                                     "the question on closing"));
        test::send_key(*question, test::keycode_of(*question, GDK_KEY_Escape));
        ASSERT_TRUE(test::wait_until([] { return shown_message_dialog() == nullptr; }, "the question gone"));
        bool later = false;
        run_idle([&] { run_idle([&] { later = true; }); });
        test::wait_until([&] { return later; }, "the answer handled");
        still_running = a.app_window().get_visible() && !a.get_windows().empty();
        kept = a.lists().has_unsaved_changes();

        a.activate_action("on_close_app");
        EXPECT_TRUE(
            test::wait_until([&] { return shown_message_dialog() != nullptr; }, "the question again"));
        shown_message_dialog()->response(Gtk::RESPONSE_CANCEL);
        test::wait_until([] { return shown_message_dialog() == nullptr; }, "the question gone");
    });
    EXPECT_TRUE(still_running);
    EXPECT_TRUE(kept);
    EXPECT_EQ(read_file(data + "lamedb"), SMALL_LAMEDB);
}

// An archive that does not open (its services file is broken) changes nothing: the lists keep
// their edits, and the profile's satellites.xml is not replaced by the archive's.
TEST_F(UnsavedEditsTest, AFailedArchiveLeavesTheListsAndTheFiles) {
    const std::string broken = test::temp_folder("broken") + "broken.zip";
    test::write_archive(broken, test::ArchiveKind::ZIP,
                        {{"lamedb", "eDVB services /9/\nnothing a receiver wrote\n"},
                         {"bouquets.tv", OTHER_SET.at("bouquets.tv")},
                         {"satellites.xml", std::string(1 << 20, '\0')}});
    dialogs.unsaved_response = Gtk::RESPONSE_NO;
    std::string error;
    run([&](Application& a) {
        edit(a);
        const auto* before = a.lists().document();
        const int loads_before = loads;
        dialogs.texts = {broken};
        dialogs.response = Gtk::RESPONSE_ACCEPT;
        a.activate_action("on_archive_open");
        ASSERT_TRUE(test::wait_until([&] { return loads > loads_before; }, "the open"));
        EXPECT_EQ(a.lists().document(), before);
        EXPECT_TRUE(a.lists().has_unsaved_changes());
        EXPECT_EQ(bouquet_names(a), std::vector<std::string>{"Small"});
        // The error is shown at idle.
        test::wait_until([&] { return !label(a, "info_label").empty(); }, "the error");
        error = label(a, "info_label");
    });
    EXPECT_NE(error.find("Cannot read"), std::string::npos) << error;
    EXPECT_EQ(read_file(data + "satellites.xml"), SATELLITES);
    EXPECT_EQ(read_file(data + "lamedb"), SMALL_LAMEDB);
}

}  // namespace
}  // namespace brenvik::ui
