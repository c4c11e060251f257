// Undo and redo in the window: the lists, their selection and the unsaved state come back.
#include <gtest/gtest.h>
#include <gtkmm/button.h>

#include "driver.h"
#include "main_lists_fixture.h"
#include "ui/columns.h"

namespace brenvik::ui {
namespace {

std::vector<std::vector<int>> selected(Gtk::TreeView& view) {
    std::vector<std::vector<int>> rows;
    for (const auto& path : view.get_selection()->get_selected_rows()) {
        rows.emplace_back(path.begin(), path.end());
    }
    return rows;
}

// Services deleted from a real set, entries of the bouquet shown among them: Alt+Backspace
// brings back the rows, the bouquet's entries and the selection, and the lists are unmodified
// again; Shift+Alt+Backspace deletes them again. The actions follow, and work by name too.
TEST_F(MainListsTest, DeletedServicesComeBackWithTheirEntries) {
    make_profile(0, "e2-vhannibal-hotbird-dtt-lombardia");
    std::vector<std::string> services_before;
    std::vector<std::string> services_undone;
    std::vector<std::string> fav_before;
    std::vector<std::string> fav_undone;
    std::vector<std::vector<int>> selection_undone;
    size_t deleted_rows = 0;
    size_t redone_rows = 0;
    bool modified_after_delete = false;
    bool modified_after_undo = true;
    bool modified_after_redo = false;
    bool undo_enabled_at_load = true;
    bool undo_enabled_after_delete = false;
    bool redo_enabled_after_undo = false;
    run([&](Application& a) {
        auto& services = view(a, "services_tree_view");
        auto& fav = view(a, "fav_tree_view");
        auto& tree = view(a, "bouquets_tree_view");
        ASSERT_TRUE(test::wait_until([&] { return services.get_mapped() && fav.get_mapped(); }, "the lists"));
        undo_enabled_at_load = a.lookup_action("undo")->get_enabled();

        // The first bouquet shown; the services of its first three entries, and two others.
        test::activate_row(tree, Gtk::TreeModel::Path("0:0"));
        const auto* document = a.lists().document();
        const auto* shown = document->bouquet(a.lists().fav().bouquet_key());
        ASSERT_NE(shown, nullptr);
        std::vector<int> rows;
        for (size_t i = 0; i < shown->records.size() && rows.size() < 3; ++i) {
            if (const auto row = a.lists().services().model().row_of(shown->records[i])) {
                rows.push_back(static_cast<int>(*row));
            }
        }
        rows.push_back(10);
        rows.push_back(11);
        services_before = test::column_texts(services, Column::SRV_SERVICE);
        fav_before = test::column_texts(fav, Column::FAV_SERVICE);
        select_rows(services, rows);
        const auto selection_before = selected(services);
        test::send_key(services, key_code(KeyboardKey::DELETE));
        deleted_rows = services_before.size() - test::column_texts(services, Column::SRV_SERVICE).size();
        ASSERT_LT(test::column_texts(fav, Column::FAV_SERVICE).size(), fav_before.size());
        modified_after_delete = a.lists().has_unsaved_changes();
        undo_enabled_after_delete = a.lookup_action("undo")->get_enabled();
        // The tool bar's buttons follow the actions, and say what they are to a screen reader.
        auto& undo_button = get_widget<Gtk::Button>(a.builder(), "undo_tool_button");
        EXPECT_TRUE(undo_button.is_sensitive());
        EXPECT_EQ(undo_button.get_accessible()->get_name(), "Undo");
        EXPECT_FALSE(get_widget<Gtk::Button>(a.builder(), "redo_tool_button").is_sensitive());

        test::send_key(fav, test::keycode_of(fav, GDK_KEY_BackSpace), GDK_MOD1_MASK);
        services_undone = test::column_texts(services, Column::SRV_SERVICE);
        fav_undone = test::column_texts(fav, Column::FAV_SERVICE);
        selection_undone = selected(services);
        EXPECT_EQ(selection_undone, selection_before);
        modified_after_undo = a.lists().has_unsaved_changes();
        redo_enabled_after_undo = a.lookup_action("redo")->get_enabled();

        test::send_key(fav, test::keycode_of(fav, GDK_KEY_BackSpace),
                       static_cast<GdkModifierType>(GDK_MOD1_MASK | GDK_SHIFT_MASK));
        redone_rows = services_before.size() - test::column_texts(services, Column::SRV_SERVICE).size();
        modified_after_redo = a.lists().has_unsaved_changes();

        // By name, as D-Bus activates it: undone again.
        a.activate_action("undo");
        EXPECT_EQ(test::column_texts(services, Column::SRV_SERVICE), services_before);
        EXPECT_FALSE(a.lists().has_unsaved_changes());
    });
    EXPECT_FALSE(undo_enabled_at_load);
    EXPECT_EQ(deleted_rows, 5u);
    EXPECT_TRUE(modified_after_delete);
    EXPECT_TRUE(undo_enabled_after_delete);
    EXPECT_EQ(services_undone, services_before);
    EXPECT_EQ(fav_undone, fav_before);
    EXPECT_EQ(selection_undone.size(), 5u);
    EXPECT_FALSE(modified_after_undo);
    EXPECT_TRUE(redo_enabled_after_undo);
    EXPECT_EQ(redone_rows, 5u);
    EXPECT_TRUE(modified_after_redo);
}

// A rename of the bouquet shown, undone: the bouquet keeps being shown under its old name; a new
// load starts a history of its own.
TEST_F(MainListsTest, UndoShowsTheBouquetItWasMadeIn) {
    write_small_set(make_profile(0));
    std::string shown_after_undo;
    bool undo_after_reload = true;
    run([&](Application& a) {
        auto& tree = view(a, "bouquets_tree_view");
        test::activate_row(tree, Gtk::TreeModel::Path("0:0"));
        const std::string key = a.lists().fav().bouquet_key();
        a.lists().bouquets().select_rows(0, 0, 1);
        dialogs.texts = {"renamed"};
        dialogs.response = Gtk::RESPONSE_OK;
        a.lists().bouquets().rename_bouquet();
        ASSERT_TRUE(
            test::wait_until([&] { return a.lists().fav().bouquet_key() == "renamed:tv"; }, "the rename"));
        test::activate_row(tree, Gtk::TreeModel::Path("1"));  // a group: no bouquet shown
        a.activate_action("undo");
        shown_after_undo = a.lists().fav().bouquet_key();
        EXPECT_EQ(shown_after_undo, key);
        loads = 0;
        a.activate_action("open_data");
        ASSERT_TRUE(test::wait_until([&] { return loads > 0; }, "the set opened again"));
        undo_after_reload = a.lookup_action("undo")->get_enabled();
    });
    EXPECT_FALSE(shown_after_undo.empty());
    EXPECT_FALSE(undo_after_reload);
}

}  // namespace
}  // namespace brenvik::ui
