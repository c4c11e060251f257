// Drag and drop in the real window, as the toolkit delivers it: the text a list hands over for a
// drag of its selection, and drops through drag-data-received on each list and the information
// panel.
#include <gtest/gtest.h>
#include <gtkmm/liststore.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "test_env.h"
#include "ui/columns.h"
#include "ui/list_helpers.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;

std::string uri(const std::string& path) {
    return "file://" + path;
}

class DragDropTest : public MainListsTest {
protected:
    static std::vector<std::string> fav(Application& a) {
        return test::column_texts(view(a, "fav_tree_view"), Column::FAV_SERVICE);
    }
    static std::vector<std::string> services(Application& a) {
        return test::column_texts(view(a, "services_tree_view"), Column::SRV_SERVICE);
    }
    static std::vector<std::string> bouquets(Application& a, int group) {
        return test::child_texts(view(a, "bouquets_tree_view"), Gtk::TreeModel::Path(std::to_string(group)),
                                 Column::BQ_NAME);
    }
    static Gtk::Widget& widget(Application& a, const char* id) {
        return get_widget<Gtk::Widget>(a.builder(), id);
    }

    // The small set with three TV bouquets and one radio bouquet.
    static void write_bouquets(const std::string& folder) {
        write_small_set(folder);
        std::string index = "#NAME Bouquets (TV)\n";
        for (const char* key : {"small", "b2", "b3"}) {
            index += std::string("#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.") + key +
                     ".tv\" ORDER BY bouquet\n";
        }
        test::write_text(folder + "bouquets.tv", index);
        test::write_text(folder + "userbouquet.b2.tv", "#NAME B2\n#SERVICE 1:0:1:1:1:1:C00000:0:0:0:\n");
        test::write_text(folder + "userbouquet.b3.tv", "#NAME B3\n#SERVICE 1:0:1:3:3:1:830000:0:0:0:\n");
        test::write_text(folder + "bouquets.radio",
                         "#NAME Bouquets (Radio)\n#SERVICE 1:7:2:0:0:0:0:0:0:0:FROM BOUQUET "
                         "\"userbouquet.r1.radio\" ORDER BY bouquet\n");
        test::write_text(folder + "userbouquet.r1.radio", "#NAME R1\n");
    }
};

const std::string MISSING = "1:0:1:99:99:1:C00000:0:0:0:";

// Services onto the fav list land after the drop row; fav rows move before it; fav rows onto the
// services list, rows of a list onto another that does not take them and other applications'
// text change nothing.
TEST_F(DragDropTest, RowsBetweenTheLists) {
    write_small_set(make_profile(0));
    std::vector<std::vector<std::string>> orders;
    std::vector<std::string> texts;
    std::vector<std::string> services_before;
    std::vector<std::string> services_after;
    run([&](Application& a) {
        ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
        auto& services_view = view(a, "services_tree_view");
        auto& fav_view = view(a, "fav_tree_view");
        services_before = services(a);
        EXPECT_EQ(test::drag_data_text(services_view), "") << "nothing selected, nothing dragged";

        select_rows(services_view, {6, 1});  // Cable Radio, Hot Bird
        texts.push_back(test::drag_data_text(services_view));
        test::drop_on(fav_view, texts.back(), {}, Gtk::TreeModel::Path("1"));
        orders.push_back(fav(a));

        select_rows(fav_view, {0, 1});  // Astra, News
        texts.push_back(test::drag_data_text(fav_view));
        test::drop_on(fav_view, texts.back(), {}, Gtk::TreeModel::Path("5"));
        orders.push_back(fav(a));

        select_rows(fav_view, {0});
        test::drop_on(services_view, test::drag_data_text(fav_view), {}, Gtk::TreeModel::Path("2"));
        for (const char* garbage : {"hello", "0,1", "0::::fav_list_store::::x", "0:0::::bouquets_tree_store",
                                    "99::::nobody_store", "file:///etc/passwd"}) {
            test::drop_on(fav_view, garbage, {}, Gtk::TreeModel::Path("0"));
            test::drop_on(widget(a, "bouquets_tree_view"), garbage, {}, Gtk::TreeModel::Path("0:0"));
        }
        test::drop_on(services_view, "0::::services_list_store", {}, Gtk::TreeModel::Path("0"));
        orders.push_back(fav(a));
        services_after = services(a);
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"1,6::::services_list_store", "0,1::::fav_list_store"}));
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[0], (std::vector<std::string>{"Astra", "News", "Hot Bird", "Cable Radio", "My Bird",
                                                   "Live", MISSING, "Hot Bird 2"}));
    EXPECT_EQ(orders[1], (std::vector<std::string>{"Hot Bird", "Cable Radio", "My Bird", "Astra", "News",
                                                   "Live", MISSING, "Hot Bird 2"}));
    EXPECT_EQ(orders[2], orders[1]);
    EXPECT_EQ(services_after, services_before);
}

// Bouquets dragged within their group follow the drop row; a bouquet dragged onto another group's
// bouquet goes before it and takes that group's type.
TEST_F(DragDropTest, BouquetsWithinAndBetweenGroups) {
    write_bouquets(make_profile(0));
    std::string text;
    std::vector<std::vector<std::string>> tv;
    std::vector<std::string> radio;
    bool moved_is_radio = false;
    run([&](Application& a) {
        auto& tree = view(a, "bouquets_tree_view");
        tree.expand_all();
        tree.get_selection()->unselect_all();
        tree.get_selection()->select(Gtk::TreeModel::Path("0:0"));
        tree.get_selection()->select(Gtk::TreeModel::Path("0:1"));
        text = test::drag_data_text(tree);
        test::drop_on(tree, text, {}, Gtk::TreeModel::Path("0:2"));
        tv.push_back(bouquets(a, 0));

        tree.get_selection()->unselect_all();
        tree.get_selection()->select(Gtk::TreeModel::Path("0:0"));  // B3
        test::drop_on(tree, test::drag_data_text(tree), {}, Gtk::TreeModel::Path("1:0"));
        tv.push_back(bouquets(a, 0));
        radio = bouquets(a, 1);
        const auto* moved = a.lists().document()->bouquet("B3:radio");
        moved_is_radio = moved && moved->bouquet.type == "radio";
        // A group row dragged onto a bouquet changes nothing.
        tree.get_selection()->unselect_all();
        tree.get_selection()->select(Gtk::TreeModel::Path("1"));
        test::drop_on(tree, test::drag_data_text(tree), {}, Gtk::TreeModel::Path("0:0"));
        tv.push_back(bouquets(a, 0));
    });
    EXPECT_EQ(text, "0:0,0:1::::bouquets_tree_store");
    ASSERT_EQ(tv.size(), 3u);
    EXPECT_EQ(tv[0], (std::vector<std::string>{"B3", "Small", "B2"}));
    EXPECT_EQ(tv[1], (std::vector<std::string>{"Small", "B2"}));
    EXPECT_EQ(radio, (std::vector<std::string>{"B3", "R1"}));
    EXPECT_TRUE(moved_is_radio);
    EXPECT_EQ(tv[2], tv[1]);
}

// A folder dropped on loaded lists asks "Combine with the current data?": yes imports its
// bouquets and the services they need, no opens it instead. A bouquet file dropped on the tree
// joins the group under the pointer; a folder dropped on the information panel is opened.
TEST_F(DragDropTest, FilesImportOrOpen) {
    const std::string other = test::temp_folder("other") + "/";
    write_small_set(other);
    test::write_text(other + "lamedb",
                     std::string(SMALL_LAMEDB)
                         .replace(std::string(SMALL_LAMEDB).find("0001:00c00000:0001:0001:1:0\nAstra"),
                                  std::string("0001:00c00000:0001:0001:1:0\nAstra").size(),
                                  "0001:00c00000:0001:0001:1:0\nAstra Other"));
    test::write_text(other + "userbouquet.drop.tv", "#NAME Dropped\n#SERVICE 1:0:1:2:2:1:820000:0:0:0:\n");

    const std::string own = make_profile(0);
    write_small_set(own);
    // The list lacks Astra: the import brings it, for the bouquet that names it.
    std::string lamedb = SMALL_LAMEDB;
    lamedb.erase(lamedb.find("0001:00c00000:0001:0001:1:0\nAstra\np:A,f:40\n"),
                 std::string("0001:00c00000:0001:0001:1:0\nAstra\np:A,f:40\n").size());
    test::write_text(own + "lamedb", lamedb);

    std::vector<std::string> tv;
    std::vector<std::string> services_imported;
    std::vector<std::string> services_opened;
    std::vector<std::string> questions;
    run([&](Application& a) {
        auto& services_view = view(a, "services_tree_view");
        ASSERT_EQ(services(a).size(), 6u);
        test::drop_on(services_view, uri(other) + "\r\n");
        ASSERT_TRUE(test::wait_until([&] { return services(a).size() == 7; }, "the import"));
        tv = bouquets(a, 0);
        services_imported = services(a);

        test::drop_on(view(a, "bouquets_tree_view"), uri(other + "userbouquet.drop.tv"), {},
                      Gtk::TreeModel::Path("0"));
        tv.push_back(bouquets(a, 0).back());

        dialogs.response = Gtk::RESPONSE_CANCEL;      // no: open it instead
        dialogs.unsaved_response = Gtk::RESPONSE_NO;  // and give the edits up
        const int before = loads;
        test::drop_on(services_view, uri(other));
        ASSERT_TRUE(test::wait_until([&] { return loads > before; }, "the folder opened"));
        services_opened = services(a);
        for (const auto& request : dialogs.requests) {
            questions.push_back(request.text);
        }
    });
    EXPECT_EQ(tv, (std::vector<std::string>{"Small", "Small1", "Dropped"}));
    EXPECT_NE(std::find(services_imported.begin(), services_imported.end(), "Astra Other"),
              services_imported.end());
    EXPECT_NE(std::find(services_opened.begin(), services_opened.end(), "Astra Other"),
              services_opened.end());
    EXPECT_EQ(services_opened.size(), 7u);
    ASSERT_GE(questions.size(), 2u);
    EXPECT_EQ(questions[0], "Combine with the current data?");
    EXPECT_EQ(questions[1], "Combine with the current data?");
}

TEST_F(DragDropTest, FolderOntoTheInformationPanelOpensIt) {
    make_profile(0);
    const std::string other = test::temp_folder("other") + "/";
    write_small_set(other);
    size_t shown = 0;
    run(
        [&](Application& a) {
            ASSERT_TRUE(widget(a, "app_info_box").get_visible());
            test::drop_on(widget(a, "app_info_box"), "garbage");
            test::drop_on(widget(a, "app_info_box"), uri(other));
            ASSERT_TRUE(test::wait_until([&] { return loads > 0; }, "the folder opened"));
            shown = services(a).size();
        },
        false);
    EXPECT_EQ(shown, 7u);
}

// The picon manager's drag (an image and a folder) gives the selected services that picon, in the
// profile's picon folder only.
TEST_F(DragDropTest, PiconDropsWriteIntoTheProfilesPiconFolder) {
    write_small_set(make_profile(0));
    const std::string source = test::temp_folder("picon-source") + "/";
    test::write_text(source + "logo.png", "an image");
    std::string picons;
    run([&](Application& a) {
        picons = a.app_settings().profile_picons_path();
        fs::create_directories(picons);
        auto& services_view = view(a, "services_tree_view");
        select_rows(services_view, {0});  // Astra
        test::drop_on(services_view, "", {uri(source + "logo.png"), uri(source)});
        test::drop_on(services_view, "", {uri(source + "logo.png"), uri(picons)});
        ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
        auto& fav_view = view(a, "fav_tree_view");
        select_rows(fav_view, {5});  // Hot Bird 2
        test::drop_on(fav_view, "", {uri(source + "logo.png"), uri(picons)});
        EXPECT_EQ(a.lists().picons_buffer().size(), 2u);
    });
    EXPECT_EQ(read_file(picons + "1_0_1_1_1_1_C00000_0_0_0.png"), "an image");
    EXPECT_EQ(read_file(picons + "1_0_1_3_3_1_830000_0_0_0.png"), "an image");
    EXPECT_FALSE(fs::exists(source + "1_0_1_1_1_1_C00000_0_0_0.png")) << "another folder is never written";
}

// The drag icon shows at most 25 lines, then an arrow, and the count under more than one row.
TEST_F(DragDropTest, DragIconLines) {
    make_profile(0);
    std::vector<int> heights;
    run(
        [&](Application&) {
            Gtk::TreeModelColumnRecord columns;
            Gtk::TreeModelColumn<Glib::ustring> name;
            Gtk::TreeModelColumn<Glib::ustring> type;
            columns.add(name);
            columns.add(type);
            auto model = Gtk::ListStore::create(columns);
            std::vector<Gtk::TreeModel::Path> paths;
            for (int i = 0; i < 30; ++i) {
                auto row = *model->append();
                row[name] = "Service " + std::to_string(i);
                row[type] = "TV";
                paths.push_back(model->get_path(row));
            }
            for (const size_t count : {1, 2, 24, 25, 26, 30}) {
                const std::vector<Gtk::TreeModel::Path> some(paths.begin(), paths.begin() + count);
                heights.push_back(get_drag_icon_pixbuf(model, some, 0, 1)->get_height());
            }
        },
        false);
    ASSERT_EQ(heights.size(), 6u);
    EXPECT_LT(heights[0], heights[1]) << "the count comes under two rows";
    EXPECT_LT(heights[2], heights[3]);
    EXPECT_LT(heights[3], heights[4]) << "the arrow after 25 lines";
    EXPECT_EQ(heights[4], heights[5]) << "no line after the 25th";
}

}  // namespace
}  // namespace brenvik::ui
