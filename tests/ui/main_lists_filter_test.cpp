// The services filter bar in the real window: the toggles' "all" rows, the text without regard
// to case, the terrestrial and cable rows and the order of the positions offered.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/cellrenderertoggle.h>
#include <gtkmm/entry.h>
#include <gtkmm/liststore.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"
#include "main_lists_fixture.h"
#include "ui/builder.h"
#include "ui/columns.h"
#include "ui/enums.h"

namespace brenvik::ui {
namespace {

class FilterTest : public MainListsTest {
protected:
    static std::vector<std::string> shown(Application& a) {
        return test::column_texts(view(a, "services_tree_view"), Column::SRV_SERVICE);
    }
    // Reads column 0 as the row's name and column 1 as its check state, giving for example
    // "+19.2E" for a checked row and "-All positions" for an unchecked one.
    static std::vector<std::string> rows(Application& a, const char* store_id) {
        std::vector<std::string> names;
        for (const auto& row : get_object<Gtk::ListStore>(a.builder(), store_id)->children()) {
            Glib::ustring name;
            bool on = false;
            row.get_value(0, name);
            row.get_value(1, on);
            // raw() gives the UTF-8 bytes, so the names compare with plain std::string literals.
            names.push_back(std::string(on ? "+" : "-") + name.raw());
        }
        return names;
    }
    // As a click on a toggle cell does; the list follows once the filter's delay has passed.
    static void toggle(Application& a, const char* renderer_id, int row) {
        auto renderer = get_object<Gtk::CellRendererToggle>(a.builder(), renderer_id);
        // The toggled signal carries the row as a path string, so row 6 is sent as "6", and the
        // window's own handler then flips that row.
        g_signal_emit_by_name(renderer->gobj(), "toggled", std::to_string(row).c_str());
    }
    // Waits for the list to equal names; on timeout it reports each row actually shown, so the
    // difference is visible, and returns false so the caller's EXPECT_TRUE fails too.
    static bool shows(Application& a, const std::vector<std::string>& names) {
        if (test::wait_until([&] { return shown(a) == names; }, "the filtered list")) {
            return true;
        }
        for (const auto& name : shown(a)) {
            ADD_FAILURE() << "shown: " << name;
        }
        return false;
    }
};

TEST_F(FilterTest, TogglesTextAndPositions) {
    // Profile 0's small set gives seven services: three on eastern positions, two on western ones,
    // one terrestrial and one cable.
    write_small_set(make_profile(0));
    const std::vector<std::string> all = {"Astra",   "Hot Bird",    "Hot Bird 2", "West 5",
                                          "West 30", "Terrestrial", "Cable Radio"};
    run([&](Application& a) {
        // Before the bar opens, the list keeps the set's own order.
        ASSERT_EQ(shown(a), all);
        auto& button = get_widget<Gtk::ToggleButton>(a.builder(), "filter_services_button");
        button.set_active(true);
        EXPECT_TRUE(get_widget<Gtk::Widget>(a.builder(), "filter_box").get_visible());
        EXPECT_EQ(shown(a), all) << "opening the filter hides nothing";
        // Farthest east first, then west, then terrestrial and cable.
        EXPECT_EQ(rows(a, "filter_sat_pos_list_store"),
                  (std::vector<std::string>{"+All positions", "+19.2E", "+13.1E", "+13.0E", "+5.0W", "+30.0W",
                                            "+T", "+C"}));

        // Row 6 is "T" because rows count from the "All positions" row at 0: All, five positions,
        // T, C.
        toggle(a, "filter_sat_pos_view_toggle", 6);  // T off
        // Unchecking any one row clears the "all" row, since the rows are no longer all checked.
        EXPECT_EQ(rows(a, "filter_sat_pos_list_store").front(), "-All positions");
        EXPECT_TRUE(shows(a, {"Astra", "Hot Bird", "Hot Bird 2", "West 5", "West 30", "Cable Radio"}));
        toggle(a, "filter_sat_pos_view_toggle", 6);
        // Checking it again makes every row checked, so the "all" row turns back on by itself.
        EXPECT_EQ(rows(a, "filter_sat_pos_list_store").front(), "+All positions");
        toggle(a, "filter_sat_pos_view_toggle", 0);  // all off
        // Unchecking the "all" row unchecks every position, so no service is left.
        EXPECT_TRUE(shows(a, {}));
        // With every position off, checking C alone shows only the cable service.
        toggle(a, "filter_sat_pos_view_toggle", 7);  // C alone
        EXPECT_TRUE(shows(a, {"Cable Radio"}));
        toggle(a, "filter_sat_pos_view_toggle", 0);  // all on again

        // The types list follows the same rule: its row 0 turns every type off.
        toggle(a, "filter_types_view_toggle", 0);
        EXPECT_TRUE(shows(a, {}));
        // The Radio row's index is looked up, not fixed, so the step holds whatever order the
        // types have; after row 0 it must read "-Radio".
        const auto types = rows(a, "filter_types_list_store");
        const auto radio = std::find(types.begin(), types.end(), "-Radio");
        ASSERT_NE(radio, types.end());
        toggle(a, "filter_types_view_toggle", static_cast<int>(radio - types.begin()));
        EXPECT_TRUE(shows(a, {"Cable Radio"}));
        toggle(a, "filter_types_view_toggle", 0);

        // "hot bird" matches both names that hold "Hot Bird", whatever their case.
        get_widget<Gtk::Entry>(a.builder(), "filter_entry").set_text("hot bird");
        EXPECT_TRUE(shows(a, {"Hot Bird", "Hot Bird 2"})) << "lower case finds upper case";

        // Closing the bar shows everything; opening it again starts with no text.
        button.set_active(false);
        // There is no wait here: closing the bar must bring back the full list at once.
        EXPECT_EQ(shown(a), all);
        button.set_active(true);
        // Closing also clears the text, so reopening does not apply "hot bird" again.
        EXPECT_EQ(get_widget<Gtk::Entry>(a.builder(), "filter_entry").get_text(), "");
        EXPECT_EQ(shown(a), all);
    });
}

// A filter change keeps the selected rows that are still shown selected, whether the list is
// told of the few rows that change or given every row anew (most change), and never selects a
// row the user did not choose (the view moves its cursor off a row it loses). A screen reader
// reads the rows shown, told of a change without a signal for every cell.
TEST_F(FilterTest, KeepsTheSelectedRowsStillShown) {
    write_small_set(make_profile(0));
    run([&](Application& a) {
        auto& services = view(a, "services_tree_view");
        // Maps each selected path's first index to the name shown there, so the names follow the
        // filtered view's rows.
        const auto selected = [&] {
            std::vector<std::string> names;
            for (const auto& path : services.get_selection()->get_selected_rows()) {
                names.push_back(shown(a).at(path[0]));
            }
            return names;
        };
        // Gives the path of a name's current row in the shown list; a name not shown would give
        // the index one past the end.
        const auto row_of = [&](const std::string& name) {
            const auto names = shown(a);
            return Gtk::TreeModel::Path(
                std::to_string(std::find(names.begin(), names.end(), name) - names.begin()));
        };
        // Each children-changed signal on the view's accessible table is counted, and the total
        // must stay at zero through every step.
        AtkObject* table = services.get_accessible()->gobj();
        int cell_signals = 0;
        // Unary + turns the captureless lambda into a plain function pointer for G_CALLBACK; the
        // counter arrives as the user data.
        const gulong counting = g_signal_connect(
            table, "children-changed",
            G_CALLBACK(+[](AtkObject*, guint, gpointer, gpointer count) { ++*static_cast<int*>(count); }),
            &cell_signals);
        get_widget<Gtk::ToggleButton>(a.builder(), "filter_services_button").set_active(true);
        auto& entry = get_widget<Gtk::Entry>(a.builder(), "filter_entry");
        // Hot Bird 2 stays visible in every step, while Terrestrial is the row the first step
        // hides.
        services.get_selection()->select(row_of("Hot Bird 2"));
        services.get_selection()->select(row_of("Terrestrial"));
        struct Step {
            const char* what;
            std::function<void()> change;
            size_t shown;
            std::vector<std::string> selected;
        };
        // Each step gives the rows expected shown and the names expected selected: Terrestrial,
        // once hidden, does not come back selected, and the last step's set_cursor makes West 5
        // the only selection, so hiding it leaves none.
        const Step steps[] = {
            {"one row hidden", [&] { toggle(a, "filter_sat_pos_view_toggle", 6); }, 6, {"Hot Bird 2"}},
            {"one row back", [&] { toggle(a, "filter_sat_pos_view_toggle", 6); }, 7, {"Hot Bird 2"}},
            {"most rows hidden", [&] { entry.set_text("hot bird"); }, 2, {"Hot Bird 2"}},
            {"most rows back", [&] { entry.set_text(""); }, 7, {"Hot Bird 2"}},
            {"the cursor's row hidden",
             [&] {
                 services.set_cursor(row_of("West 5"));
                 // Row 4 of the positions list is 5.0W, after All and the three eastern positions.
                 toggle(a, "filter_sat_pos_view_toggle", 4);  // 5.0W off
             },
             6,
             {}},
        };
        for (const auto& step : steps) {
            step.change();
            // What the filter's delay calls at its end.
            a.lists().services().filter_bar().refilter();
            EXPECT_EQ(shown(a).size(), step.shown) << step.what;
            EXPECT_EQ(selected(), step.selected) << step.what;
            // The accessible row count must match the rows shown, so a screen reader learns of the
            // change.
            EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), static_cast<int>(step.shown)) << step.what;
        }
        // Zero across all five steps means neither a few changed rows nor most of them sent a
        // signal per cell.
        EXPECT_EQ(cell_signals, 0);
        // Disconnected before the run ends, since the handler writes to a local counter.
        g_signal_handler_disconnect(table, counting);
    });
}

// Rows that come back take their places in the order a header sorts the list by, whether the list
// is told of them one by one or given every row anew, and after an edit by what they show now.
TEST_F(FilterTest, RowsComingBackKeepTheSort) {
    write_small_set(make_profile(0));
    run([&](Application& a) {
        auto& services = view(a, "services_tree_view");
        // The header can only be clicked once the view is mapped, hence the wait.
        ASSERT_TRUE(test::wait_until([&] { return services.get_mapped(); }, "the services list"));
        // Finds the column that sorts by service name and clicks its header, sorting the list by
        // name.
        for (size_t i = 0; i < services.get_columns().size(); ++i) {
            if (services.get_column(static_cast<int>(i))->get_sort_column_id() == Column::SRV_SERVICE) {
                test::click_header(services, static_cast<int>(i));
            }
        }
        const auto sorted = shown(a);
        // Makes sure the click reordered the rows; otherwise the later steps could pass on the
        // set's own order.
        ASSERT_NE(sorted, (std::vector<std::string>{"Astra", "Hot Bird", "Hot Bird 2", "West 5", "West 30",
                                                    "Terrestrial", "Cable Radio"}))
            << "the header sorts the list";
        // Gives the sorted list without the named rows, still in sorted order, as what the filter
        // should show.
        const auto without = [&](const std::vector<std::string>& names) {
            std::vector<std::string> rest;
            std::copy_if(sorted.begin(), sorted.end(), std::back_inserter(rest),
                         [&](const std::string& name) {
                             return std::find(names.begin(), names.end(), name) == names.end();
                         });
            return rest;
        };
        // Comes back at the place of its new name, not of the old one.
        auto renamed = without({"Astra"});
        // Renamed Zeta, the row is expected last, where its new name puts it, not at Astra's old
        // place.
        renamed.push_back("Zeta");
        get_widget<Gtk::ToggleButton>(a.builder(), "filter_services_button").set_active(true);
        auto& entry = get_widget<Gtk::Entry>(a.builder(), "filter_entry");
        struct Step {
            const char* what;
            std::function<void()> change;
            std::vector<std::string> shown;
        };
        const Step steps[] = {
            {"one row hidden", [&] { toggle(a, "filter_sat_pos_view_toggle", 6); }, without({"Terrestrial"})},
            {"one row back", [&] { toggle(a, "filter_sat_pos_view_toggle", 6); }, sorted},
            {"most rows hidden", [&] { entry.set_text("west"); },
             without({"Astra", "Hot Bird", "Hot Bird 2", "Terrestrial", "Cable Radio"})},
            {"most rows back", [&] { entry.set_text(""); }, sorted},
            {"a hidden row renamed",
             [&] {
                 // The rename happens while "west" hides Astra, so the list meets the new name
                 // only when the row comes back.
                 entry.set_text("west");
                 // Refiltered first, so Astra is really out of the list before it is renamed.
                 a.lists().services().filter_bar().refilter();
                 const auto& document = *a.lists().document();
                 for (const auto id : document.service_rows()) {
                     if (document.record(id).service() == "Astra") {
                         // The cast is needed because the document is reached only as const here.
                         const_cast<document::Document&>(document).rename_service(id, "Zeta");
                     }
                 }
                 entry.set_text("");
             },
             renamed},
        };
        for (const auto& step : steps) {
            step.change();
            // Refiltering after each change checks the order at once, without the delay.
            a.lists().services().filter_bar().refilter();
            EXPECT_EQ(shown(a), step.shown) << step.what;
        }
    });
}

// The search selects what it finds and never hides a row; the buttons step through the matches.
TEST_F(FilterTest, SearchSelectsAndStepsThroughMatches) {
    write_small_set(make_profile(0));
    run([&](Application& a) {
        auto& services = view(a, "services_tree_view");
        // Within this test the name toggle means the search button and hides the fixture's toggle
        // helper, which this test never calls.
        auto& toggle = get_widget<Gtk::ToggleButton>(a.builder(), "srv_search_button");
        auto& down = get_widget<Gtk::Button>(a.builder(), "srv_search_down_button");
        auto& up = get_widget<Gtk::Button>(a.builder(), "srv_search_up_button");
        ASSERT_TRUE(test::wait_until([&] { return services.get_mapped(); }, "the services list"));
        // Ctrl+F on the list must switch the search button on.
        test::send_key(services, key_code(KeyboardKey::F), MOD_MASK);
        EXPECT_TRUE(toggle.get_active()) << "Ctrl+F opens the search";
        auto& entry = get_widget<Gtk::Entry>(a.builder(), "srv_search_entry");
        const auto selected = [&] {
            std::vector<std::string> names;
            for (const auto& path : services.get_selection()->get_selected_rows()) {
                // Reads the column texts directly; since the search hides nothing, they match what
                // shown gives.
                names.push_back(test::column_texts(services, Column::SRV_SERVICE).at(path[0]));
            }
            return names;
        };
        entry.set_text("hot bird");
        // Waits until both matches are selected, as the search may not have run yet.
        ASSERT_TRUE(test::wait_until([&] { return selected().size() == 2; }, "the search"));
        EXPECT_EQ(selected(), (std::vector<std::string>{"Hot Bird", "Hot Bird 2"}));
        EXPECT_EQ(shown(a).size(), 7u) << "nothing is hidden";
        struct Step {
            Gtk::Button* button;
            int current;
            bool up, down;
        };
        // Each row is the button clicked, then the expected current match and whether up and down
        // are enabled: with two matches the first down goes to 0, the next to 1, a third stays at
        // 1, and up goes back and stops at 0.
        const Step steps[] = {{&down, 0, false, true},
                              {&down, 1, true, false},
                              {&down, 1, true, false},
                              {&up, 0, false, true},
                              {&up, 0, false, true}};
        // Before any click, up is disabled and down enabled.
        EXPECT_FALSE(up.get_sensitive());
        EXPECT_TRUE(down.get_sensitive());
        for (const auto& step : steps) {
            step.button->clicked();
            EXPECT_EQ(a.lists().services().search().current(), step.current);
            EXPECT_EQ(up.get_sensitive(), step.up);
            EXPECT_EQ(down.get_sensitive(), step.down);
        }
        // Calling search directly in upper case finds Astra, the same case-blind match the entry
        // gives.
        a.lists().services().search().search("ASTRA");
        EXPECT_EQ(selected(), std::vector<std::string>{"Astra"});
        // With a single match, down stays enabled so a click can scroll to it.
        EXPECT_TRUE(down.get_sensitive()) << "one match: down scrolls to it";
        toggle.set_active(false);
        // Switching the search off clears both the selection and the entry's text.
        EXPECT_TRUE(selected().empty()) << "closing the search ends it";
        EXPECT_EQ(entry.get_text(), "");
    });
}

}  // namespace
}  // namespace brenvik::ui
