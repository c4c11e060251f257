// Keys every window of its own answers as dialogs do.
#include "ui/built_window.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/treeview.h>

#include <string>

#include "app_harness.h"
#include "base/main_loop.h"
#include "driver.h"
#include "main_lists_fixture.h"

namespace brenvik::ui {
namespace {

class BuiltWindowKeysTest : public MainListsTest {
protected:
    void SetUp() override {
        MainListsTest::SetUp();
        write_small_set(make_profile(0));
    }

    static Gtk::Window* open(Application& a, const char* action, const char* id) {
        a.activate_action(action);
        return test::wait_for_window(id);
    }

    // Whether a window's object was let go of, as its owner does once it closed.
    struct Dropped {
        explicit Dropped(Gtk::Window& window) {
            g_object_weak_ref(
                G_OBJECT(window.gobj()), [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; },
                &gone);
        }
        bool gone = false;
    };

    // One round of the main loop's idle work after the key: whatever it would close has closed.
    static void settle() {
        bool later = false;
        run_idle([&] { run_idle([&] { later = true; }); });
        test::wait_until([&] { return later; }, "an idle round");
    }
};

// Escape closes the window as its close button does: the window goes and its owner drops it, so
// the next command makes a new one, and what was not applied (the settings' edited fields) is
// gone with it.
TEST_F(BuiltWindowKeysTest, EscapeClosesTheWindow) {
    const struct {
        const char* action;
        const char* id;
        const char* field;  // a field edited before Escape, or none
    } windows[] = {
        {"on_settings", "settings_dialog", "host_field"},
        {"on_backup_tool_show", "dialog_window", nullptr},
        {"on_download", "download_dialog_window", nullptr},
    };
    run(
        [&](Application& a) {
            for (const auto& w : windows) {
                SCOPED_TRACE(w.id);
                Gtk::Window* window = open(a, w.action, w.id);
                ASSERT_TRUE(window);
                std::string stored;
                if (w.field) {
                    stored = test::widget_in<Gtk::Entry>(*window, w.field).get_text();
                    test::widget_in<Gtk::Entry>(*window, w.field).set_text("192.0.2.99");
                }
                const Json config = test::read_config();
                Dropped dropped(*window);
                test::send_key(*window, test::keycode_of(*window, GDK_KEY_Escape));
                ASSERT_TRUE(test::wait_until([&] { return dropped.gone; }, "the window dropped"));
                EXPECT_EQ(test::find_window(w.id), nullptr);
                EXPECT_EQ(test::read_config(), config);

                window = open(a, w.action, w.id);
                ASSERT_TRUE(window) << "a new window on the next command";
                if (w.field) {
                    EXPECT_EQ(test::widget_in<Gtk::Entry>(*window, w.field).get_text(), stored);
                }
                Dropped again(*window);
                test::send_key(*window, test::keycode_of(*window, GDK_KEY_Escape));
                ASSERT_TRUE(test::wait_until([&] { return again.gone; }, "the new window dropped"));
            }
        },
        false);
}

// A widget inside that has a use for Escape takes it first: Escape in a cell being edited ends
// the edit and leaves the window; the next one closes it.
TEST_F(BuiltWindowKeysTest, EscapeEndsACellsEditFirst) {
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a, "on_settings", "settings_dialog");
            ASSERT_TRUE(window);
            auto& view = test::widget_in<Gtk::TreeView>(*window, "profile_tree_view");
            const auto names = test::column_texts(view, 0);
            view.set_cursor(Gtk::TreeModel::Path("0"), *view.get_column(0), true);
            auto* editor = dynamic_cast<Gtk::Entry*>(window->get_focus());
            ASSERT_TRUE(editor) << "the profile's name being edited";
            editor->set_text("renamed");
            const int escape = test::keycode_of(*window, GDK_KEY_Escape);
            test::send_key(*window, escape);
            settle();
            EXPECT_EQ(test::find_window("settings_dialog"), window);
            EXPECT_EQ(dynamic_cast<Gtk::Entry*>(window->get_focus()), nullptr) << "the edit ended";
            EXPECT_EQ(test::column_texts(view, 0), names);

            Dropped dropped(*window);
            test::send_key(*window, escape);
            EXPECT_TRUE(test::wait_until([&] { return dropped.gone; }, "the window dropped"));
        },
        false);
}

// The command comes again before the closed window was dropped: a new window shows and stays, the
// closed one does not come back, and its drop leaves the new one alone.
TEST_F(BuiltWindowKeysTest, ACommandRightAfterTheCloseMakesANewWindow) {
    run(
        [&](Application& a) {
            Gtk::Window* closed = open(a, "on_backup_tool_show", "dialog_window");
            ASSERT_TRUE(closed);
            Dropped dropped(*closed);
            test::send_key(*closed, test::keycode_of(*closed, GDK_KEY_Escape));
            ASSERT_FALSE(dropped.gone) << "dropped at idle, after the key";
            a.activate_action("on_backup_tool_show");
            ASSERT_TRUE(test::wait_until([&] { return dropped.gone; }, "the closed window dropped"));
            settle();
            Gtk::Window* shown = test::find_window("dialog_window");
            ASSERT_TRUE(shown);
            EXPECT_TRUE(shown->get_visible());
            Dropped again(*shown);
            test::send_key(*shown, test::keycode_of(*shown, GDK_KEY_Escape));
            EXPECT_TRUE(test::wait_until([&] { return again.gone; }, "the new window dropped"));
        },
        false);
}

}  // namespace
}  // namespace brenvik::ui
