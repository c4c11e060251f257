// Alternatives in the window: made from a fav entry, filled by drops from the fav and services
// lists, reordered and trimmed in their own list, saved into a file of their own and read back.
#include <gtest/gtest.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/revealer.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/files.h"
#include "base/text.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "ui/columns.h"
#include "ui/enums.h"

namespace brenvik::ui {
namespace {

void choose_item(Application& a, const char* id) {
    get_widget<Gtk::MenuItem>(a.builder(), id).activate();
}

// The references of the first entries of a bouquet file, as its "#SERVICE" lines give them.
std::vector<std::string> service_lines(const std::string& text, size_t count) {
    std::vector<std::string> out;
    for (const auto line : split(text, "\n")) {
        if (out.size() < count && line.starts_with("#SERVICE ")) {
            out.emplace_back(line.substr(9));
        }
    }
    return out;
}

// On a real set: the first entry of the first TV bouquet made alternatives, a space put above it
// (the panel keeps to its entry), the next entry dropped on the panel, a service dropped, moved to
// the top and deleted again; saved, the bouquet names the new file, which lists the two services
// in order; opened again, the entry shows them.
TEST_F(MainListsTest, AlternativesSurviveSaveAndReopen) {
    const std::string folder =
        make_profile(0, "e2-vhannibal-hotbird-dtt-lombardia", R"(, "backup_before_save": false)");
    const std::string file = folder + "userbouquet.dbe00.tv";
    // The writer gives the hexadecimal fields of the lines it makes in upper case; an entry nobody
    // changed keeps its line as read.
    const auto as_read = service_lines(read_file(file), 2);
    auto first = as_read;
    ASSERT_EQ(first.size(), 2u);
    for (auto& line : first) {
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return std::toupper(c); });
    }
    std::vector<std::string> fav_types;
    std::vector<std::vector<std::string>> shown;
    bool panel_hidden_after_load = false;
    bool saved = false;
    std::vector<std::string> reopened;
    run([&](Application& a) {
        const std::string name = a.lists().document()->groups().at(0).bouquets.at(0).bouquet.name;
        ASSERT_TRUE(a.lists().show_bouquet_named(name));
        auto& fav = view(a, "fav_tree_view");
        auto& alt = view(a, "alt_tree_view");
        auto& services = view(a, "services_tree_view");
        ASSERT_TRUE(
            test::wait_until([&] { return fav.get_mapped() && test::row_count(fav) > 2; }, "the bouquet"));
        const auto names = test::column_texts(fav, Column::FAV_SERVICE);

        select_rows(fav, {0});
        a.lists().update_sensitivity(ListRole::FAV);
        choose_item(a, "fav_add_alt_popup_item");
        shown.push_back(test::column_texts(alt, Column::ALT_SERVICE));

        select_rows(fav, {0});
        choose_item(a, "fav_insert_space_popup_item");
        fav_types = test::column_texts(fav, Column::FAV_TYPE);

        select_rows(fav, {2});
        test::drop_on(alt, test::drag_data_text(fav), {}, Gtk::TreeModel::Path("0"));
        shown.push_back(test::column_texts(alt, Column::ALT_SERVICE));

        select_rows(services, {0});
        const std::string service = test::column_texts(services, Column::SRV_SERVICE).at(0);
        test::drop_on(alt, test::drag_data_text(services));
        select_rows(alt, {2});
        test::drop_on(alt, test::drag_data_text(alt), {}, Gtk::TreeModel::Path("0"));
        shown.push_back(test::column_texts(alt, Column::ALT_SERVICE));
        EXPECT_EQ(shown.back().front(), service);
        select_rows(alt, {0});
        test::send_key(alt, key_code(KeyboardKey::DELETE));
        shown.push_back(test::column_texts(alt, Column::ALT_SERVICE));
        EXPECT_EQ(shown.front().front(), names.at(0));
        EXPECT_EQ(shown[1], (std::vector<std::string>{names.at(0), names.at(1)}));

        a.activate_action("on_data_save");
        saved = test::wait_until([&] { return !a.lists().saving() && !a.lists().has_unsaved_changes(); },
                                 "the save");

        a.activate_action("open_data");
        ASSERT_TRUE(test::wait_until([&] { return loads > 1; }, "the second load"));
        panel_hidden_after_load = !get_widget<Gtk::Revealer>(a.builder(), "alt_revealer").get_visible();
        ASSERT_TRUE(a.lists().show_bouquet_named(name));
        ASSERT_TRUE(test::wait_until([&] { return test::row_count(fav) > 2; }, "the bouquet again"));
        test::activate_row(fav, Gtk::TreeModel::Path("1"));
        reopened = test::column_texts(alt, Column::ALT_SERVICE);
    });
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].size(), 1u);
    EXPECT_EQ(shown[2].size(), 3u);
    EXPECT_EQ(shown[3], shown[1]);
    ASSERT_GE(fav_types.size(), 2u);
    EXPECT_EQ(fav_types[0], "SPACE");
    EXPECT_EQ(fav_types[1], "ALT");
    EXPECT_TRUE(saved);
    EXPECT_TRUE(panel_hidden_after_load);
    EXPECT_EQ(reopened, shown[1]);

    // The files as written: the entry's line names the new file, which holds the two services.
    const auto lines = service_lines(read_file(file), 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("1:832:D:")) << lines[0];
    EXPECT_EQ(lines[1], "1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.de01.tv\" ORDER BY bouquet");
    EXPECT_EQ(lines[2], as_read[1]);
    const std::string alternatives = read_file(folder + "alternatives.de01.tv");
    EXPECT_EQ(alternatives,
              "#NAME " + shown[1][0] + "\n#SERVICE " + first[0] + "\n#SERVICE " + first[1] + "\n");
    // The alternatives file read from the set is written back too.
    EXPECT_TRUE(std::filesystem::exists(folder + "alternatives.NovasportsNewsHD.tv"));
}

}  // namespace
}  // namespace brenvik::ui
