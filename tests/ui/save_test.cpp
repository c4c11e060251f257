// Saving from the window: the save command, the question on closing with unsaved changes, and a
// save that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/files.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "test_env.h"
#include "ui/enums.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;

// Answers the question about unsaved changes with `unsaved`, every other dialog with OK, and
// records the texts asked.
struct Answers {
    explicit Answers(int unsaved) {
        set_dialog_script([this, unsaved](const DialogRequest& request) {
            asked.push_back(request.text);
            const bool about_changes = request.text.find("unsaved changes") != std::string::npos;
            return DialogResult{about_changes ? unsaved : Gtk::RESPONSE_OK, {}};
        });
    }
    ~Answers() { set_dialog_script({}); }
    std::vector<std::string> asked;
};

// Runs the window on the profile's folder: `body` gets it once "Small" is shown, after its entry
// `row` was deleted with the Delete key; the application must end by itself.
test::AppRun run_after_deleting(int row, const std::function<void(Application&)>& body) {
    auto app = Application::create(Gio::APPLICATION_NON_UNIQUE);
    int loads = 0;
    app->signal_data_load_done.connect([&](const std::string&) { ++loads; });
    return test::run_app(app, {"brenvik"}, [&](Application& a) {
        a.activate_action("open_data");
        ASSERT_TRUE(test::wait_until([&] { return loads > 0; }, "the load"));
        ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
        auto& fav = get_widget<Gtk::TreeView>(a.builder(), "fav_tree_view");
        ASSERT_TRUE(test::wait_until([&] { return fav.get_mapped(); }, "the fav list on screen"));
        select_rows(fav, {row});
        test::send_key(fav, key_code(KeyboardKey::DELETE));
        body(a);
    });
}

// Deletes the first entry of "Small", then closes the window.
test::AppRun edit_and_close(bool& modified_after_edit) {
    return run_after_deleting(0, [&](Application& a) {
        modified_after_edit = a.lists().has_unsaved_changes();
        a.activate_action("on_close_app");
    });
}

class SaveTest : public testing::Test {
protected:
    void SetUp() override {
        Settings::drop_instance();
        folder = make_profile(0, {}, R"(, "backup_before_save": false)");
        write_small_set(folder);
        small = read_file(folder + "userbouquet.small.tv");
    }
    void TearDown() override { Settings::drop_instance(); }

    std::string folder;
    std::string small;
};

// Closing with unsaved changes asks; Yes saves first and then quits.
TEST_F(SaveTest, ClosingAsksAndSavesFirst) {
    Answers answers(Gtk::RESPONSE_YES);
    bool modified = false;
    const auto run = edit_and_close(modified);
    EXPECT_FALSE(run.timed_out) << "the application ended after the save";
    EXPECT_TRUE(modified);
    EXPECT_EQ(answers.asked.size(), 1u);
    const std::string saved = read_file(folder + "userbouquet.small.tv");
    EXPECT_NE(saved, small);
    EXPECT_EQ(saved.find("1:0:1:1:1:1:C00000:0:0:0:"), std::string::npos) << "the deleted entry is gone";
}

// No quits without writing anything.
TEST_F(SaveTest, DecliningQuitsWithoutWriting) {
    Answers answers(Gtk::RESPONSE_NO);
    bool modified = false;
    const auto run = edit_and_close(modified);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(read_file(folder + "userbouquet.small.tv"), small);
}

// A save that cannot write says so, changes no file and does not quit; the lists stay unsaved.
TEST_F(SaveTest, AFailedSaveIsShownAndTheWindowStays) {
    Answers answers(Gtk::RESPONSE_YES);
    std::string error;
    bool still_unsaved = false;
    bool locked = false;
    std::unique_ptr<test::ReadOnlyFolder> read_only;
    run_after_deleting(0, [&](Application& a) {
        read_only = std::make_unique<test::ReadOnlyFolder>(folder);
        locked = read_only->locked();
        if (!locked) {
            a.quit();
            return;
        }
        a.activate_action("on_close_app");
        auto& info = get_widget<Gtk::Label>(a.builder(), "info_label");
        test::wait_until([&] { return !a.lists().saving() && !info.get_text().empty(); },
                         "the failure shown");
        error = info.get_text();
        still_unsaved = a.lists().has_unsaved_changes();
        a.quit();
    });
    if (!locked) {
        GTEST_SKIP() << "cannot make the folder read-only here";
    }
    ASSERT_TRUE(read_only->unlock());
    EXPECT_NE(error.find("not saved"), std::string::npos) << error;
    EXPECT_TRUE(still_unsaved);
    EXPECT_EQ(read_file(folder + "userbouquet.small.tv"), small);
}

// The save command asks, writes, says so, and leaves nothing unsaved: closing then asks nothing.
TEST_F(SaveTest, SavedListsCloseWithoutAQuestion) {
    Answers answers(Gtk::RESPONSE_YES);
    bool saved = false;
    std::string said;
    const auto run = run_after_deleting(1, [&](Application& a) {
        a.activate_action("on_data_save");
        saved = test::wait_until([&] { return !a.lists().saving() && !a.lists().has_unsaved_changes(); },
                                 "the save");
        auto& info = get_widget<Gtk::Label>(a.builder(), "info_label");
        test::wait_until([&] { return !info.get_text().empty(); }, "the message");
        said = info.get_text();
        a.activate_action("on_close_app");
    });
    EXPECT_NE(said.find("The lists were saved into " + folder), std::string::npos) << said;
    EXPECT_TRUE(saved);
    EXPECT_FALSE(run.timed_out);
    // The one question is the save's own confirmation.
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].find("unsaved"), std::string::npos);
    EXPECT_NE(read_file(folder + "userbouquet.small.tv"), small);
}

// Save as writes into the chosen folder and says "Done!"; a folder that holds files is written
// only when the user confirms.
TEST_F(SaveTest, SaveAsWritesIntoTheChosenFolder) {
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        const std::string target = test::temp_folder(confirm ? "confirmed" : "declined");
        test::write_text(target + "notes.txt", "mine");
        std::vector<DialogRequest> asked;
        set_dialog_script([&](const DialogRequest& request) {
            asked.push_back(request);
            if (request.type == DialogType::CHOOSER) {
                return DialogResult{Gtk::RESPONSE_ACCEPT, target};
            }
            return DialogResult{confirm ? Gtk::RESPONSE_OK : Gtk::RESPONSE_CANCEL, {}};
        });
        run_after_deleting(1, [&](Application& a) {
            a.activate_action("on_data_save_as");
            const size_t expected = confirm ? 3 : 2;  // the chooser, the question, then "Done!"
            test::wait_until([&] { return asked.size() == expected && !a.lists().saving(); }, "the answers");
            a.quit();
        });
        set_dialog_script({});
        ASSERT_GE(asked.size(), 2u);
        EXPECT_NE(asked[1].text.find("already contains files"), std::string::npos) << asked[1].text;
        EXPECT_EQ(fs::exists(target + "userbouquet.small.tv"), confirm);
        if (confirm) {
            ASSERT_EQ(asked.size(), 3u);
            EXPECT_EQ(asked[2].text, "Done!");
        }
        EXPECT_EQ(read_file(folder + "userbouquet.small.tv"), small) << "the profile's folder is left alone";
    }
}

}  // namespace
}  // namespace brenvik::ui
