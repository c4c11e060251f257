// A question of a list command stays open while the lists change under it: a download finished
// in the transfer window, or any other load, replaces the document meanwhile. The answer must not
// act on the new document with keys and positions taken from the old one, nor read the old one
// after it is gone (this test also runs under valgrind, which reports such a read).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver.h"
#include "main_lists_fixture.h"
#include "ui/columns.h"
#include "ui/dialogs.h"
#include "ui/enums.h"
#include "ui/key_moves.h"
#include "ui/main/main_lists.h"

namespace brenvik::ui {
namespace {

struct AskingCommand {
    const char* name;
    // Selects what the command acts on and sends it; the question comes from within.
    std::function<void(Application&)> send;
};

TEST_F(MainListsTest, AnswersAfterAReloadChangeNothing) {
    write_small_set(make_profile(0));
    const AskingCommand commands[] = {
        {"rename a bouquet (F2 in the tree)",
         [](Application& a) {
             auto& tree = view(a, "bouquets_tree_view");
             test::activate_row(tree, Gtk::TreeModel::Path("0:0"));
             test::send_key(tree, key_code(KeyboardKey::F2));
         }},
        {"new bouquet (Ctrl+Insert in the tree)",
         [](Application& a) {
             auto& tree = view(a, "bouquets_tree_view");
             tree.get_selection()->unselect_all();
             tree.get_selection()->select(Gtk::TreeModel::Path("0:0"));
             test::send_key(tree, key_code(KeyboardKey::INSERT), MOD_MASK);
         }},
        {"rename a service (F2 in the services list)",
         [](Application& a) {
             auto& services = view(a, "services_tree_view");
             select_rows(services, {0});
             test::send_key(services, key_code(KeyboardKey::F2));
         }},
        {"rename an entry (F2 in the fav list)",
         [](Application& a) {
             ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
             auto& fav = view(a, "fav_tree_view");
             select_rows(fav, {1});
             test::send_key(fav, key_code(KeyboardKey::F2));
         }},
        {"sort a bouquet (a fav header)",
         [](Application& a) {
             ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
             test::click_header(view(a, "fav_tree_view"), 1);
         }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        int asked = 0;
        bool unsaved = true;
        std::vector<std::string> bouquets_before;
        std::vector<std::string> bouquets_after;
        std::vector<std::string> services_before;
        std::vector<std::string> services_after;
        loads = 0;
        run([&](Application& a) {
            auto& tree = view(a, "bouquets_tree_view");
            auto& services = view(a, "services_tree_view");
            ASSERT_TRUE(test::wait_until([&] { return services.get_mapped() && tree.get_mapped(); },
                                         "the lists on screen"));
            bouquets_before = test::child_texts(tree, Gtk::TreeModel::Path("0"), Column::BQ_NAME);
            services_before = test::column_texts(services, Column::SRV_SERVICE);
            // The user leaves the question open while the set is read again.
            set_dialog_script([&](const DialogRequest& request) {
                ++asked;
                const auto* shown = a.lists().document();
                const uint64_t revision = shown ? shown->revision() : 0;
                a.lists().open_data();
                test::wait_until(
                    [&] {
                        return !a.lists().loading() && a.lists().document() &&
                               a.lists().document()->revision() != revision;
                    },
                    "the reload");
                test::idle_round();
                return DialogResult{Gtk::RESPONSE_OK, request.type == DialogType::INPUT
                                                          ? std::optional<std::string>("Renamed")
                                                          : std::nullopt};
            });
            command.send(a);
            test::idle_round();  // the answer
            test::idle_round();  // and whatever it would have scheduled
            set_dialog_script({});
            unsaved = a.lists().has_unsaved_changes();
            bouquets_after = test::child_texts(tree, Gtk::TreeModel::Path("0"), Column::BQ_NAME);
            services_after = test::column_texts(services, Column::SRV_SERVICE);
        });
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(unsaved);
        EXPECT_EQ(bouquets_after, bouquets_before);
        EXPECT_EQ(services_after, services_before);
        Settings::drop_instance();
    }
}

}  // namespace
}  // namespace brenvik::ui
