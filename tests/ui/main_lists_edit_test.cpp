// Editing the main lists through their popup menus, the rules that make the menu items
// sensitive, selection texts and the bouquets tree.
#include <gtest/gtest.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>

#include <algorithm>
#include <map>

#include "driver.h"
#include "main_lists_fixture.h"
#include "main_loop_helpers.h"
#include "test_env.h"
#include "ui/columns.h"
#include "ui/enums.h"
#include "ui/main/list_commands.h"
#include "ui/main/menu_rules.h"

namespace brenvik::ui {
namespace {

using Sensitivity = std::map<std::string, bool>;

// What the rules give in a state of a list: the list's commands ("fav.cut") and the widgets that
// follow the focused list (tool boxes, items of commands still to come).
Sensitivity rules_in(const MenuState& state) {
    // Each id is added only once: std::map::emplace leaves an existing key alone, so if a
    // command's action id were also an item id, the item's value from item_sensitivity would be
    // the one checked.
    Sensitivity map;
    for (const auto& [id, sensitive] : item_sensitivity(state)) {
        map.emplace(id, sensitive);
    }
    // Only the commands of the state's own list are added, so a case can check "fav.*" ids only
    // when its state is for the fav list; a foreign command id would fail the contains check
    // below.
    for (const auto& command : list_commands()) {
        if (command.list == state.list) {
            map.emplace(action_of(command), available(command, state));
        }
    }
    return map;
}

// One row of the rules table: what names the case in failure messages, and state is the MenuState
// handed to the rules.
struct RuleCase {
    const char* what;
    MenuState state;
    // The commands and items checked, and whether each must be available.
    Sensitivity expected;
};

// The table drives rules_in with hand-built states, with no window or set loaded, so a change to
// the rules shows up here before the popup tests.
TEST(MenuRules, CommandsFollowTheListTheBouquetAndTheBuffers) {
    const auto enigma = SettingsType::ENIGMA_2;
    const auto neutrino = SettingsType::NEUTRINO_MP;
    // Each state is written positionally, in the order of MenuState's members; a change to that
    // order changes every case below.
    const RuleCase cases[] = {
        {"Enigma2 bouquet shown, fav list with rows, nothing copied",
         {ListRole::FAV, false, true, "tv", false, false, enigma},
         {{"fav.cut", true},
          {"fav.locate", true},
          {"fav.paste", false},
          {"fav.insert-marker", true},
          {"fav.rename-for-bouquet", true},
          {"fav_iptv_popup_item", true},
          {"fav.remove", true},
          {"enigma_lock_hide_box", true}}},
        {"an empty Enigma2 bouquet: paste and markers only",
         {ListRole::FAV, true, true, "tv", true, false, enigma},
         {{"fav.cut", false},
          {"fav.paste", true},
          {"fav.insert-marker", true},
          {"fav.insert-space", false},
          {"fav.locate", false},
          {"fav.remove", false},
          {"enigma_lock_hide_box", false}}},
        {"services list with rows: its commands, no fav or IPTV items",
         {ListRole::SERVICES, false, true, "tv", true, false, enigma},
         {{"services.to-fav-end", true},
          {"services.remove", true},
          {"services.search", true},
          {"fav_iptv_popup_item", false}}},
        {"an empty services list: only the search",
         {ListRole::SERVICES, true, false, "", false, false, enigma},
         {{"services.to-fav", false}, {"services.copy", false}, {"services.search", true}}},
        {"bouquets tree: paste once bouquets are copied; lock boxes off in Enigma2",
         {ListRole::BOUQUETS, false, false, "", false, true, enigma},
         {{"bouquets.new", true},
          {"bouquets.paste", true},
          {"bouquets.remove", true},
          {"bouquet_lock_hide_box", false}}},
        {"bouquets tree with nothing copied",
         {ListRole::BOUQUETS, false, false, "", false, false, enigma},
         {{"bouquets.paste", false}, {"bouquets.cut", true}}},
        {"Neutrino web TV bouquet: IPTV items, no markers",
         {ListRole::FAV, false, true, "webtv", false, false, neutrino},
         {{"fav_iptv_popup_item", true},
          {"fav.insert-marker", false},
          {"fav_epg_configuration_popup_item", false},
          {"fav.cut", true},
          {"enigma_lock_hide_box", false}}},
        {"Neutrino TV bouquet: no IPTV items, no spaces or own names",
         {ListRole::FAV, false, true, "tv", false, false, neutrino},
         {{"fav_iptv_popup_item", false},
          {"iptv_menu_button", false},
          {"fav.insert-space", false},
          {"fav.default-name", false}}},
        {"Neutrino bouquets tree: lock boxes on",
         {ListRole::BOUQUETS, false, false, "", false, false, neutrino},
         {{"bouquet_lock_hide_box", true}, {"enigma_lock_hide_box", true}}},
    };
    // Each case is checked only on the ids it lists; ids it leaves out may be either way.
    for (const auto& c : cases) {
        const auto rules = rules_in(c.state);
        for (const auto& [id, sensitive] : c.expected) {
            // ASSERT first, so that rules.at below never throws on an id the rules do not give; a
            // missing id stops the whole test at the first case that lacks it.
            ASSERT_TRUE(rules.contains(id)) << c.what << ": " << id;
            EXPECT_EQ(rules.at(id), sensitive) << c.what << ": " << id;
        }
    }
}

// The fav rows against the document's entries of the shown bouquet: the same keys in the same
// order, and each entry showing its own record.
void expect_fav_is_document(Application& a, const std::string& key, const std::string& step) {
    // Two checks after each edit: the fav list's FAV_ID column, row by row, equals the data of the
    // bouquet's entries in order, and entry_mismatch finds no entry whose record differs from what
    // it names.
    auto& fav = get_widget<Gtk::TreeView>(a.builder(), "fav_tree_view");
    const auto* document = a.lists().document();
    const auto* bouquet = document->bouquet(key);
    // Inside this void helper the ASSERT returns only from the helper; the calling test goes on
    // with its next step.
    ASSERT_NE(bouquet, nullptr) << step;
    std::vector<std::string> keys;
    for (const auto& entry : bouquet->bouquet.services) {
        keys.emplace_back(entry.data());
    }
    // The step text is streamed into both failures, so a mismatch names the edit after which the
    // list and the document parted.
    EXPECT_EQ(test::column_texts(fav, Column::FAV_ID), keys) << step;
    EXPECT_EQ(document::entry_mismatch(*document, *bouquet), "") << step;
}

// Reads each widget's own sensitive flag as the builder holds it, so the map reflects what the
// menu showed, not what the rules say.
Sensitivity shown_sensitivity(Application& a, const std::vector<std::string>& ids) {
    Sensitivity found;
    for (const auto& id : ids) {
        found[id] = get_widget<Gtk::Widget>(a.builder(), id).get_sensitive();
    }
    return found;
}

// Emits the item's activate signal directly, so the command runs on the lists' current selection
// whether or not its menu is open.
void activate_item(Application& a, const char* id) {
    get_widget<Gtk::MenuItem>(a.builder(), id).activate();
}

// A secondary click on a row opens the list's menu, with its items sensitive as the rules say
// for an Enigma2 bouquet of a real set; the other lists lose their selection.
TEST_F(MainListsTest, PopupMenusOfAnEnigmaBouquet) {
    // Profile 0 with a real Enigma2 set; every value the callback finds is copied into the locals
    // above and checked after run returns.
    make_profile(0, "e2-vhannibal-hotbird-dtt-lombardia");
    const std::vector<std::string> ids = {"fav_cut_popup_item",           "fav_paste_popup_item",
                                          "fav_insert_marker_popup_item", "fav_iptv_popup_item",
                                          "services_copy_popup_item",     "bouquets_paste_popup_item"};
    std::vector<Sensitivity> seen;
    std::vector<bool> menus_shown;
    std::string shown;
    size_t services_selected = 0;
    int fav_selected = 0;
    run([&](Application& a) {
        auto& services = get_widget<Gtk::TreeView>(a.builder(), "services_tree_view");
        auto& fav = get_widget<Gtk::TreeView>(a.builder(), "fav_tree_view");
        auto& tree = get_widget<Gtk::TreeView>(a.builder(), "bouquets_tree_view");
        ASSERT_TRUE(test::wait_until([&] { return fav.get_mapped() && tree.get_mapped(); }, "the lists"));
        // Shows the first bouquet of the first group in the fav list; its key is kept to prove a
        // bouquet was shown.
        test::activate_row(tree, Gtk::TreeModel::Path("0:0"));
        shown = a.lists().fav().bouquet_key();
        ASSERT_GT(test::row_count(fav), 2);
        // A services row is selected first so that the fav press below can be seen to end it
        // (services_selected must be 0).
        select_rows(services, {0});
        // The secondary press on fav row 1 selects that row alone and opens the fav menu: snapshot
        // seen[0], with nothing copied yet.
        test::press_button(fav, Gtk::TreeModel::Path("1"), GDK_BUTTON_SECONDARY);
        auto& fav_menu = a.lists().popup_menu(ListRole::FAV);
        menus_shown.push_back(fav_menu.get_visible());
        seen.push_back(shown_sensitivity(a, ids));
        services_selected = services.get_selection()->count_selected_rows();
        fav_selected = fav.get_selection()->count_selected_rows();
        // Copies the selected fav row, which fills the entries buffer: from here on the fav paste
        // item is expected on.
        activate_item(a, "fav_copy_popup_item");
        fav_menu.popdown();
        // A second press on row 0 gives seen[1], the same menu after the copy.
        test::press_button(fav, Gtk::TreeModel::Path("0"), GDK_BUTTON_SECONDARY);
        seen.push_back(shown_sensitivity(a, ids));
        fav_menu.popdown();
        // Pressing in the services list gives seen[2]: the fav items keep following the fav list's
        // state, paste included, while the services menu is the one shown.
        test::press_button(services, Gtk::TreeModel::Path("0"), GDK_BUTTON_SECONDARY);
        auto& services_menu = a.lists().popup_menu(ListRole::SERVICES);
        menus_shown.push_back(services_menu.get_visible());
        seen.push_back(shown_sensitivity(a, ids));
        services_menu.popdown();
        // The first press on the tree opens its menu; this is the third and last entry of
        // menus_shown.
        test::press_button(tree, Gtk::TreeModel::Path("0:0"), GDK_BUTTON_SECONDARY);
        auto& tree_menu = a.lists().popup_menu(ListRole::BOUQUETS);
        menus_shown.push_back(tree_menu.get_visible());
        // Copying a bouquet fills the bouquets buffer; the press after it gives seen[3], where the
        // bouquets paste item must be on.
        activate_item(a, "bouquets_copy_popup_item");
        tree_menu.popdown();
        test::press_button(tree, Gtk::TreeModel::Path("0:0"), GDK_BUTTON_SECONDARY);
        seen.push_back(shown_sensitivity(a, ids));
        tree_menu.popdown();
    });
    EXPECT_FALSE(shown.empty());
    // Three menus were checked for visibility: fav, services and the bouquets tree, in that order.
    EXPECT_EQ(menus_shown, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(services_selected, 0u) << "a press in the fav list ends the services selection";
    EXPECT_EQ(fav_selected, 1) << "the row pointed at is selected";
    // Four snapshots: fav before the copy, fav after it, services, and the tree after the bouquet
    // copy.
    ASSERT_EQ(seen.size(), 4u);
    // Each list's items follow that list's own state, whichever list was pointed at last. The IPTV
    // item stays off until the IPTV commands exist (the rules' table says when it will be on).
    EXPECT_EQ(seen[0], (Sensitivity{{"fav_cut_popup_item", true},
                                    {"fav_paste_popup_item", false},
                                    {"fav_insert_marker_popup_item", true},
                                    {"fav_iptv_popup_item", false},
                                    {"services_copy_popup_item", true},
                                    {"bouquets_paste_popup_item", false}}));
    EXPECT_TRUE(seen[1]["fav_paste_popup_item"]) << "entries were copied";
    EXPECT_EQ(seen[2], (Sensitivity{{"fav_cut_popup_item", true},
                                    {"fav_paste_popup_item", true},
                                    {"fav_insert_marker_popup_item", true},
                                    {"fav_iptv_popup_item", false},
                                    {"services_copy_popup_item", true},
                                    {"bouquets_paste_popup_item", false}}));
    EXPECT_TRUE(seen[3]["bouquets_paste_popup_item"]) << "a bouquet was copied";
}

// A Neutrino set with a web TV list: its menu offers no markers and no spaces (its files hold
// neither); the IPTV item stays off until the IPTV commands exist.
TEST_F(MainListsTest, PopupMenusOfANeutrinoWebTvBouquet) {
    // Profile 1 is a Neutrino set; a webtv.xml with two entries is written into its folder before
    // run, so the loaded set has a web TV group.
    const std::string folder = make_profile(1, "neutrino-pathauf-astra192");
    test::write_text(folder + "webtv.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<webtvs>\n"
                     "\t<webtv title=\"One\" url=\"http://example.org/1\" description=\"First\"/>\n"
                     "\t<webtv title=\"Two\" url=\"http://example.org/2\" description=\"Second\"/>\n"
                     "</webtvs>\n");
    // The same four items are read for every bouquet shown.
    const std::vector<std::string> ids = {"fav_iptv_popup_item", "fav_insert_marker_popup_item",
                                          "fav_insert_space_popup_item", "fav_cut_popup_item"};
    Sensitivity webtv;
    Sensitivity tv;
    std::string webtv_key;
    run([&](Application& a) {
        auto& fav = get_widget<Gtk::TreeView>(a.builder(), "fav_tree_view");
        auto& tree = get_widget<Gtk::TreeView>(a.builder(), "bouquets_tree_view");
        ASSERT_TRUE(test::wait_until([&] { return fav.get_mapped() && tree.get_mapped(); }, "the lists"));
        const auto& groups = a.lists().document()->groups();
        // Walks every group that has bouquets, showing each group's first bouquet and pressing its
        // first row.
        for (size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].bouquets.empty()) {
                continue;
            }
            // Group g's first bouquet sits at tree path "g:0", as the tree lists groups at the top
            // level and bouquets under them.
            test::activate_row(tree, Gtk::TreeModel::Path(std::to_string(g) + ":0"));
            ASSERT_GT(test::row_count(fav), 0) << groups[g].name;
            test::press_button(fav, Gtk::TreeModel::Path("0"), GDK_BUTTON_SECONDARY);
            (groups[g].type == "webtv" ? webtv : tv) = shown_sensitivity(a, ids);
            // Every group whose type is not "webtv" writes into tv, so tv ends holding the last
            // such group's snapshot, radio as well as TV; webtv likewise keeps the last web TV
            // group.
            if (groups[g].type == "webtv") {
                webtv_key = a.lists().fav().bouquet_key();
            }
            // The menu is closed before the next group is shown, so each press opens it afresh.
            a.lists().popup_menu(ListRole::FAV).popdown();
        }
    });
    // A non-empty key proves the web TV group was found and shown; otherwise the webtv map would
    // be empty and the check below would fail less plainly.
    EXPECT_FALSE(webtv_key.empty());
    EXPECT_EQ(webtv, (Sensitivity{{"fav_iptv_popup_item", false},
                                  {"fav_insert_marker_popup_item", false},
                                  {"fav_insert_space_popup_item", false},
                                  {"fav_cut_popup_item", true}}));
    // The TV bouquet gives the same answer as the web TV one here: markers and spaces off in both,
    // cut on.
    EXPECT_EQ(tv, (Sensitivity{{"fav_iptv_popup_item", false},
                               {"fav_insert_marker_popup_item", false},
                               {"fav_insert_space_popup_item", false},
                               {"fav_cut_popup_item", true}}));
}

// The commands of the popup items on a real set, the fav rows the document's entries after each.
TEST_F(MainListsTest, EditingByPopupItems) {
    // The dialog script answers every dialog with OK; input dialogs take the answers in order,
    // "Own name" for the rename and "Headline" for the marker, and get an empty value once the
    // answers run out.
    make_profile(0, "e2-vhannibal-hotbird-dtt-lombardia");
    std::vector<std::string> answers = {"Own name", "Headline"};
    std::vector<DialogRequest> requests;
    set_dialog_script([&](const DialogRequest& request) {
        // Every request is recorded, so the locate step below can read the text of the last dialog
        // it caused.
        requests.push_back(request);
        if (request.type != DialogType::INPUT || answers.empty()) {
            return DialogResult{Gtk::RESPONSE_OK, {}};
        }
        const std::string answer = answers.front();
        answers.erase(answers.begin());
        return DialogResult{Gtk::RESPONSE_OK, answer};
    });
    std::vector<std::string> firsts;
    std::string custom_after_rename;
    bool custom_after_default = true;
    size_t services_before = 0;
    size_t services_after = 0;
    bool deleted_left_bouquets = false;
    // located and located_after_space hold the item selected in the services list after each
    // locate, or nullopt when not exactly one row is selected.
    std::optional<RowsModel::Item> located;
    std::optional<RowsModel::Item> located_after_space;
    RowsModel::Item expected_located = 0;
    std::string locate_two;
    run([&](Application& a) {
        auto& services = get_widget<Gtk::TreeView>(a.builder(), "services_tree_view");
        auto& fav = get_widget<Gtk::TreeView>(a.builder(), "fav_tree_view");
        auto& tree = get_widget<Gtk::TreeView>(a.builder(), "bouquets_tree_view");
        ASSERT_TRUE(test::wait_until([&] { return fav.get_mapped() && tree.get_mapped(); }, "the lists"));
        test::activate_row(tree, Gtk::TreeModel::Path("0:0"));
        const std::string key = a.lists().fav().bouquet_key();
        // Reads the service column of the fav list as shown, top to bottom.
        const auto fav_texts = [&] { return test::column_texts(fav, Column::FAV_SERVICE); };
        const size_t size = test::row_count(fav);

        // Two services to the end, then one to the top.
        select_rows(services, {2, 0});
        // Services rows 2 and 0 are copied to the end of the bouquet: the fav list grows by
        // exactly two.
        activate_item(a, "services_to_fav_end_move_popup_item");
        expect_fav_is_document(a, key, "copied to the end");
        EXPECT_EQ(static_cast<size_t>(test::row_count(fav)), size + 2);
        select_rows(services, {1});
        // Services row 1 copied to the top; firsts[0] keeps the new first row's text.
        activate_item(a, "services_to_fav_move_popup_item");
        expect_fav_is_document(a, key, "copied to the top");
        firsts.push_back(fav_texts().front());

        // An own name in this bouquet for the first entry, then the service's name again.
        select_rows(fav, {0});
        // The rename asks for a name through the dialog script, which answers "Own name"; the idle
        // round lets that answer reach the bouquet before it is read.
        activate_item(a, "fav_rename_for_bouquet_popup_item");
        test::idle_round();  // the answer comes from the main loop
        expect_fav_is_document(a, key, "own name");
        // custom_name(*bouquet, 0) is the name the bouquet gives its first entry; after the rename
        // it must be "Own name".
        const auto* bouquet = a.lists().document()->bouquet(key);
        custom_after_rename = std::string(a.lists().document()->custom_name(*bouquet, 0).value_or(""));
        firsts.push_back(fav_texts()[0]);
        select_rows(fav, {0});
        // Restoring the service's own name drops the custom name altogether: has_value must be
        // false.
        activate_item(a, "fav_default_name_popup_item");
        custom_after_default = a.lists().document()->custom_name(*bouquet, 0).has_value();

        // The first entry cut and pasted after the third.
        const std::string cut_name = fav_texts()[0];
        select_rows(fav, {0});
        activate_item(a, "fav_cut_popup_item");
        expect_fav_is_document(a, key, "cut");
        // After the cut the rows move up one; pasting after the selected row 2 puts the cut entry
        // at index 3, where the check below finds it.
        select_rows(fav, {2});
        activate_item(a, "fav_paste_popup_item");
        expect_fav_is_document(a, key, "pasted");
        EXPECT_EQ(fav_texts()[3], cut_name);

        // A marker and a space before the second entry.
        select_rows(fav, {1});
        // The marker is inserted before row 1 and named by the script's second answer, "Headline",
        // read back as firsts[2] once the idle round has run.
        activate_item(a, "fav_insert_marker_popup_item");
        test::idle_round();
        expect_fav_is_document(a, key, "marker");
        firsts.push_back(fav_texts()[1]);
        select_rows(fav, {1});
        // The space goes in before row 1 too, pushing the marker to row 2; the type column shows
        // "SPACE" at row 1.
        activate_item(a, "fav_insert_space_popup_item");
        expect_fav_is_document(a, key, "space");
        EXPECT_EQ(test::column_texts(fav, Column::FAV_TYPE)[1], "SPACE");

        // An entry's service located in the services list; a space is in no row, and two entries
        // are one too many.
        const auto selected_service = [&]() -> std::optional<RowsModel::Item> {
            // Only a single selected services row counts; none or several give nullopt.
            const auto rows = services.get_selection()->get_selected_rows();
            return rows.size() == 1 ? a.lists().services().model().item_at(rows.front()) : std::nullopt;
        };
        // The services selection is cleared first, so whatever locate selects is its own doing;
        // expected_located is the record of fav row 3.
        select_rows(fav, {3});
        services.get_selection()->unselect_all();
        activate_item(a, "fav_locate_popup_item");
        located = selected_service();
        expected_located = static_cast<RowsModel::Item>(a.lists().document()->bouquet(key)->records[3]);
        // Row 1 is the space, which has no service: the locate selects nothing new and the
        // services selection from the previous locate stays, hence located_after_space equals
        // located.
        select_rows(fav, {1});
        activate_item(a, "fav_locate_popup_item");
        located_after_space = selected_service();
        select_rows(fav, {3, 4});
        // Clearing the recorded requests first makes requests.back() the dialog of this locate;
        // its text must ask for one item only.
        requests.clear();
        activate_item(a, "fav_locate_popup_item");
        test::idle_round();
        locate_two = requests.empty() ? "" : requests.back().text;

        // The pasted service deleted from the services list leaves every bouquet.
        bouquet = a.lists().document()->bouquet(key);
        // Entry 5 is the pasted service: it was at 3, and the marker and the space each inserted
        // before row 1 moved it down one.
        const auto pasted_record = bouquet->records[5];
        services_before = a.lists().document()->service_rows().size();
        // The record's row in the services model, which may differ from its index in the document.
        const auto row = a.lists().services().model().row_of(pasted_record);
        ASSERT_TRUE(row.has_value());
        select_rows(services, {static_cast<int>(*row)});
        activate_item(a, "services_remove_popup_item");
        // The services count drops by exactly one, and the fav list must still match the document.
        services_after = a.lists().document()->service_rows().size();
        expect_fav_is_document(a, key, "service deleted");
        deleted_left_bouquets = true;
        // Scans every bouquet of every group; the flag stays true only if no entry anywhere still
        // holds the deleted record.
        for (const auto& group : a.lists().document()->groups()) {
            for (const auto& held : group.bouquets) {
                for (const auto record : held.records) {
                    deleted_left_bouquets = deleted_left_bouquets && record != pasted_record;
                }
            }
        }
        // Entries removed by the menu.
        select_rows(fav, {0, 1});
        // Rows 0 and 1 removed from the bouquet through the menu; the last check that fav and
        // document agree.
        activate_item(a, "fav_remove_popup_item");
        expect_fav_is_document(a, key, "entries removed");
    });
    // The script is cleared once run has returned and no dialog can come.
    set_dialog_script({});
    ASSERT_EQ(firsts.size(), 3u);
    EXPECT_EQ(firsts[1], "Own name");
    EXPECT_EQ(firsts[2], "Headline");
    EXPECT_EQ(custom_after_rename, "Own name");
    EXPECT_FALSE(custom_after_default);
    EXPECT_EQ(services_after + 1, services_before);
    EXPECT_TRUE(deleted_left_bouquets);
    EXPECT_EQ(located, std::optional<RowsModel::Item>(expected_located));
    EXPECT_EQ(located_after_space, located);
    EXPECT_EQ(locate_two, "Please, select only one item!");
}

// Selection texts name rows of one list; services land after the drop row, entries of the
// bouquet move before it, a text naming a row that is not there is reported.
TEST_F(MainListsTest, SelectionTextsInsertIntoTheShownBouquet) {
    // The small set written into profile 0 has a bouquet "Small" with key "Small:tv".
    write_small_set(make_profile(0));
    std::string services_text;
    std::vector<std::vector<std::string>> orders;
    std::vector<size_t> placed;
    test::DialogRecorder none;
    std::vector<std::string> errors;
    run([&](Application& a) {
        ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
        auto& services = get_widget<Gtk::TreeView>(a.builder(), "services_tree_view");
        auto& fav = get_widget<Gtk::TreeView>(a.builder(), "fav_tree_view");
        // Rows are selected in the order 5, 0, but the text lists them ascending: "0,5" followed
        // by the list's tag.
        select_rows(services, {5, 0});  // Terrestrial, Astra
        services_text = a.lists().get_selection(ListRole::SERVICES);
        // Drop row 1: the two services land after it, at rows 2 and 3, which receive_selection
        // returns as placed.
        placed = a.lists().receive_selection(1, services_text);
        orders.push_back(test::column_texts(fav, Column::FAV_SERVICE));
        expect_fav_is_document(a, "Small:tv", "services received");
        select_rows(fav, {0, 4});  // Astra, My Bird
        // Fav rows 0 and 4 move before drop row 3: from Astra, News, Astra, Terrestrial, My Bird,
        // taking out rows 0 and 4 and inserting before Terrestrial gives News, Astra, Astra, My
        // Bird, Terrestrial.
        a.lists().receive_selection(3, a.lists().get_selection(ListRole::FAV));
        orders.push_back(test::column_texts(fav, Column::FAV_SERVICE));
        expect_fav_is_document(a, "Small:tv", "entries moved");
        select_rows(fav, {0});
        // With no drop row the moved entries go to the end: News, at row 0, moves last.
        a.lists().receive_selection(std::nullopt, a.lists().get_selection(ListRole::FAV));
        orders.push_back(test::column_texts(fav, Column::FAV_SERVICE));
        // Row 99 is not in the services list: nothing is inserted, and the info bar reports an
        // error naming 99.
        a.lists().receive_selection(0, "99::::services_list_store");
        auto& info = get_widget<Gtk::Label>(a.builder(), "info_label");
        test::wait_until([&] { return !info.get_text().empty(); }, "the error in the info bar");
        errors.push_back(info.get_text());
        orders.push_back(test::column_texts(fav, Column::FAV_SERVICE));
    });
    // The text the service column shows for the small set's seventh entry, unchanged by every
    // step.
    const std::string missing = "1:0:1:99:99:1:C00000:0:0:0:";
    EXPECT_EQ(services_text, "0,5::::services_list_store");
    EXPECT_EQ(placed, (std::vector<size_t>{2, 3}));
    ASSERT_EQ(orders.size(), 4u);
    EXPECT_EQ(orders[0], (std::vector<std::string>{"Astra", "News", "Astra", "Terrestrial", "My Bird", "Live",
                                                   missing, "Hot Bird 2"}));
    EXPECT_EQ(orders[1], (std::vector<std::string>{"News", "Astra", "Astra", "My Bird", "Terrestrial", "Live",
                                                   missing, "Hot Bird 2"}));
    EXPECT_EQ(orders[2], (std::vector<std::string>{"Astra", "Astra", "My Bird", "Terrestrial", "Live",
                                                   missing, "Hot Bird 2", "News"}));
    // The failed receive leaves the order exactly as the previous step left it.
    EXPECT_EQ(orders[3], orders[2]) << "nothing inserted for a row that is not there";
    EXPECT_NE(errors.at(0).find("99"), std::string::npos) << errors.at(0);
}

// Bouquets of the tree by keys: copied and pasted after themselves (the copy named anew), cut and
// pasted into the other group, moved with Ctrl+Up; a group row is not removed.
TEST_F(MainListsTest, BouquetsTreeByKeys) {
    // Keys are sent to the focused tree, so each shortcut acts on its single selected row.
    write_small_set(make_profile(0));
    std::vector<std::vector<std::string>> tv;
    std::vector<std::string> radio;
    std::string removal_error;
    size_t copy_entries = 0;
    run([&](Application& a) {
        auto& tree = get_widget<Gtk::TreeView>(a.builder(), "bouquets_tree_view");
        ASSERT_TRUE(test::wait_until([&] { return tree.get_mapped(); }, "the tree"));
        tree.grab_focus();
        // Clears the tree's selection and selects one path, so each key acts on exactly that row.
        const auto select = [&](const char* path) {
            tree.get_selection()->unselect_all();
            tree.get_selection()->select(Gtk::TreeModel::Path(path));
        };
        const auto tv_names = [&] {
            return test::child_texts(tree, Gtk::TreeModel::Path("0"), Column::BQ_NAME);
        };
        // Copy then paste on the first TV bouquet puts a copy named "Small1" after it; the copy
        // keeps all six entries of "Small".
        select("0:0");
        test::send_key(tree, key_code(KeyboardKey::C), MOD_MASK);
        test::send_key(tree, key_code(KeyboardKey::V), MOD_MASK);
        tv.push_back(tv_names());
        // If no bouquet has key "Small1:tv", copy_entries stays 0 and the check for six entries
        // fails.
        if (const auto* copy = a.lists().document()->bouquet("Small1:tv")) {
            copy_entries = copy->bouquet.services.size();
        }
        // Ctrl+Up on the second bouquet, Small1, moves it above Small, as tv[1] expects.
        select("0:1");
        test::send_key(tree, key_code(KeyboardKey::UP), MOD_MASK);
        // The move runs once the view has moved its cursor, at idle.
        test::wait_until([&] { return tv_names() != tv.back(); }, "the bouquet moved");
        tv.push_back(tv_names());
        select("0:0");
        // Cutting the first TV bouquet, now Small1, leaves Small alone in the TV group.
        test::send_key(tree, key_code(KeyboardKey::X), MOD_MASK);
        tv.push_back(tv_names());
        // Pasting with the radio group row selected puts the cut bouquet under group 1.
        select("1");
        test::send_key(tree, key_code(KeyboardKey::V), MOD_MASK);
        radio = test::child_texts(tree, Gtk::TreeModel::Path("1"), Column::BQ_NAME);
        select("0");
        // Group row 0 selected and Delete pressed: the group stays and the info bar shows the
        // refusal.
        test::send_key(tree, key_code(KeyboardKey::DELETE));
        auto& info = get_widget<Gtk::Label>(a.builder(), "info_label");
        test::wait_until([&] { return !info.get_text().empty(); }, "the error in the info bar");
        removal_error = info.get_text();
    });
    ASSERT_EQ(tv.size(), 3u);
    EXPECT_EQ(tv[0], (std::vector<std::string>{"Small", "Small1"}));
    EXPECT_EQ(copy_entries, 6u);
    EXPECT_EQ(tv[1], (std::vector<std::string>{"Small1", "Small"}));
    EXPECT_EQ(tv[2], (std::vector<std::string>{"Small"}));
    EXPECT_EQ(radio, (std::vector<std::string>{"Small1"}));
    EXPECT_EQ(removal_error, "This item is not allowed to be removed!");
}

// Which rows a command acts on: a press in one list ends the selection of the other two, so that
// no command acts on rows the user no longer sees chosen; Left and Right end the selection of the
// list that has them, and only of that one.
TEST_F(MainListsTest, APressOrASideKeyEndsSelections) {
    // For each of the three lists in turn: one row selected in every list, then a press, Left or
    // Right in that list, and the selected-row counts of all three read back.
    write_small_set(make_profile(0));
    struct ListCase {
        const char* id;
        const char* selected;
        // A row that is not selected, for the press: a press on a selected row would keep the
        // selection for a drag.
        const char* pressed;
    };
    // Tree rows are given as paths, so the tree selects a bouquet "0:0" and presses the group row
    // "1".
    const ListCase lists[] = {
        {"services_tree_view", "0", "1"},
        {"fav_tree_view", "0", "1"},
        {"bouquets_tree_view", "0:0", "1"},
    };
    using Counts = std::vector<int>;  // selected rows of the services list, the fav list, the tree
    std::vector<Counts> after_press;
    std::vector<Counts> after_left;
    std::vector<Counts> after_right;
    run([&](Application& a) {
        ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
        std::vector<Gtk::TreeView*> views;
        for (const auto& list : lists) {
            views.push_back(&get_widget<Gtk::TreeView>(a.builder(), list.id));
        }
        ASSERT_TRUE(test::wait_until(
            [&] {
                return std::all_of(views.begin(), views.end(), [](auto* view) { return view->get_mapped(); });
            },
            "the lists on screen"));
        const auto select_in_all = [&] {
            for (size_t i = 0; i < views.size(); ++i) {
                views[i]->get_selection()->unselect_all();
                views[i]->get_selection()->select(Gtk::TreeModel::Path(lists[i].selected));
            }
        };
        const auto counts = [&] {
            Counts counts;
            for (auto* view : views) {
                counts.push_back(view->get_selection()->count_selected_rows());
            }
            return counts;
        };
        // Rows are selected again before each action, so each action starts from one selected row
        // in every list.
        for (size_t i = 0; i < views.size(); ++i) {
            select_in_all();
            test::press_button(*views[i], Gtk::TreeModel::Path(lists[i].pressed), GDK_BUTTON_PRIMARY);
            after_press.push_back(counts());
            select_in_all();
            test::send_key(*views[i], key_code(KeyboardKey::LEFT));
            after_left.push_back(counts());
            select_in_all();
            test::send_key(*views[i], key_code(KeyboardKey::RIGHT));
            after_right.push_back(counts());
        }
    });
    // A press leaves one selected row, the one pressed, in its own list and none in the other two:
    // for the fav list, {0, 1, 0}.
    EXPECT_EQ(after_press, (std::vector<Counts>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    // Left clears only the list that got the key: for the fav list, {1, 0, 1}.
    EXPECT_EQ(after_left, (std::vector<Counts>{{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}));
    EXPECT_EQ(after_right, after_left);
}

// An edit leaves the lists where the user was: the services list keeps its sort and its header
// mark after a delete, and the fav list stays scrolled where it was.
TEST_F(MainListsTest, EditsKeepTheSortAndThePlace) {
    // A real set, large enough for its biggest bouquet to scroll.
    make_profile(0, "e2-vhannibal-hotbird-dtt-lombardia");
    std::vector<std::string> sorted_before;
    std::vector<std::string> sorted_after;
    bool still_marked = false;
    int first_before = -1;
    int first_after = -1;
    run([&](Application& a) {
        auto& services = get_widget<Gtk::TreeView>(a.builder(), "services_tree_view");
        auto& fav = get_widget<Gtk::TreeView>(a.builder(), "fav_tree_view");
        auto& tree = get_widget<Gtk::TreeView>(a.builder(), "bouquets_tree_view");
        ASSERT_TRUE(test::wait_until([&] { return services.get_mapped() && fav.get_mapped(); }, "the lists"));
        Gtk::TreeViewColumn* name_column = nullptr;
        // Every column sorted by the service name is clicked once and the last one found is kept
        // as name_column.
        for (size_t i = 0; i < services.get_columns().size(); ++i) {
            if (services.get_column(static_cast<int>(i))->get_sort_column_id() == Column::SRV_SERVICE) {
                name_column = services.get_column(static_cast<int>(i));
                test::click_header(services, static_cast<int>(i));
            }
        }
        ASSERT_NE(name_column, nullptr);
        // The sorted names are read before the delete; removing index 3 from them gives the order
        // expected after deleting row 3.
        sorted_before = test::column_texts(services, Column::SRV_SERVICE);
        select_rows(services, {3});
        test::send_key(services, key_code(KeyboardKey::DELETE));
        sorted_after = test::column_texts(services, Column::SRV_SERVICE);
        sorted_before.erase(sorted_before.begin() + 3);
        // The name column's header must still show its sort mark after the edit.
        still_marked = name_column->get_sort_indicator();

        // The biggest bouquet, scrolled down a screen or more, loses an entry.
        size_t biggest = 0;
        // The biggest bouquet's path is "g:b", the tree's group then bouquet; a strict comparison
        // keeps the first of equal sizes.
        Gtk::TreeModel::Path path;
        const auto& groups = a.lists().document()->groups();
        for (size_t g = 0; g < groups.size(); ++g) {
            for (size_t b = 0; b < groups[g].bouquets.size(); ++b) {
                if (groups[g].bouquets[b].records.size() > biggest) {
                    biggest = groups[g].bouquets[b].records.size();
                    path = Gtk::TreeModel::Path(std::to_string(g) + ":" + std::to_string(b));
                }
            }
        }
        test::activate_row(tree, path);
        // Two thirds of the way down: with 90 entries, row 60 is scrolled to the top of the view
        // (alignment 0.0).
        const int target = static_cast<int>(biggest) * 2 / 3;
        fav.scroll_to_row(Gtk::TreeModel::Path(std::to_string(target)), 0.0);
        Gtk::TreeModel::Path first;
        Gtk::TreeModel::Path last;
        ASSERT_TRUE(test::wait_until([&] { return fav.get_visible_range(first, last) && first[0] > 0; },
                                     "the fav list scrolled"));
        // The first visible row before the edit; it must exceed 20 for the check to mean anything.
        first_before = first[0];
        // The service of the bouquet's last entry deleted from the services list: the bouquet
        // changes out of sight.
        const auto* shown = a.lists().document()->bouquet(a.lists().fav().bouquet_key());
        ASSERT_NE(shown, nullptr);
        const auto record = shown->records.back();
        // The last entry must carry a record to have a row in the services list.
        ASSERT_NE(record, document::NO_RECORD);
        const auto row = a.lists().services().model().row_of(record);
        ASSERT_TRUE(row.has_value());
        select_rows(services, {static_cast<int>(*row)});
        test::send_key(services, key_code(KeyboardKey::DELETE));
        // Deleting the service shrinks the shown bouquet, so the fav model is rebuilt out of sight
        // of the visible rows.
        ASSERT_LT(a.lists().fav().model().size(), biggest);
        // A frame round lets the view lay out after the change before its visible range is read.
        test::frame_round(fav);
        ASSERT_TRUE(fav.get_visible_range(first, last));
        first_after = first[0];
    });
    EXPECT_EQ(sorted_after, sorted_before);
    EXPECT_TRUE(still_marked);
    EXPECT_GT(first_before, 20) << "the bouquet is long enough to scroll";
    // The first visible row must be the same: the edit kept the scroll place.
    EXPECT_EQ(first_after, first_before);
}

}  // namespace
}  // namespace brenvik::ui
