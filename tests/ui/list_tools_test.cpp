// Commands of the lists that make or mark rather than edit rows: bouquets made from the services
// list, and duplicate names marked in a bouquet.
#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/menuitem.h>

#include <filesystem>

#include "base/files.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "test_env.h"
#include "ui/columns.h"

namespace brenvik::ui {
namespace {

// Whether each row of the view has a background colour.
std::vector<bool> backgrounds(Gtk::TreeView& view) {
    std::vector<bool> coloured;
    GtkTreeModel* model = gtk_tree_view_get_model(view.gobj());
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        GValue value = G_VALUE_INIT;
        gtk_tree_model_get_value(model, &iter, Column::FAV_BACKGROUND, &value);
        coloured.push_back(G_VALUE_HOLDS(&value, GDK_TYPE_RGBA) && g_value_get_boxed(&value) != nullptr);
        g_value_unset(&value);
    }
    return coloured;
}

// Whether the row of the view shows an image in the column.
bool has_image(Gtk::TreeView& view, int row, int column) {
    GtkTreeModel* model = gtk_tree_view_get_model(view.gobj());
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, row)) {
        return false;
    }
    GValue value = G_VALUE_INIT;
    gtk_tree_model_get_value(model, &iter, column, &value);
    const bool image = G_VALUE_HOLDS(&value, GDK_TYPE_PIXBUF) && g_value_get_object(&value) != nullptr;
    g_value_unset(&value);
    return image;
}

void write_png(const std::string& path) {
    auto image = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 22, 13);
    image->fill(0x3366ccff);
    image->save(path, "png");
}

void activate_item(Application& a, const char* id) {
    get_widget<Gtk::MenuItem>(a.builder(), id).activate();
}

class ListToolsTest : public MainListsTest {};

// A bouquet for each satellite of the services shown, in the first group; a second time none,
// as the names are taken. One for the selected service's type alone.
TEST_F(ListToolsTest, BouquetsForEachSatelliteAndForOneType) {
    write_small_set(make_profile(0));
    std::vector<std::string> after_each;
    std::vector<std::string> after_again;
    std::vector<std::string> after_type;
    run([&](Application& a) {
        const auto before = test::bouquet_names(a);
        activate_item(a, "services_create_bouquet_each_sat_item");
        after_each = test::bouquet_names(a);
        activate_item(a, "services_create_bouquet_each_sat_item");
        after_again = test::bouquet_names(a);
        auto& services = view(a, "services_tree_view");
        select_rows(services, {0});
        activate_item(a, "services_create_bouquet_type_item");
        after_type = test::bouquet_names(a);
        // Every position of the small set, cable and terrestrial ones too, in the order of the text.
        EXPECT_EQ(after_each,
                  (std::vector<std::string>{"Small", "13.0E", "13.1E", "19.2E", "30.0W", "5.0W", "C", "T"}));
        EXPECT_EQ(before, std::vector<std::string>{"Small"});
        EXPECT_EQ(after_again, after_each);
        ASSERT_EQ(after_type.size(), after_each.size() + 1);
        EXPECT_EQ(after_type.back(), "TV");
        EXPECT_TRUE(a.lists().has_unsaved_changes());
    });
}

// Entries sharing a name get the colour of new services, and only they; without colours none.
TEST_F(ListToolsTest, MarkDuplicatesColoursTheRowsOfOneName) {
    for (const bool colours : {true, false}) {
        SCOPED_TRACE(colours ? "colours" : "no colours");
        const std::string folder =
            make_profile(0, {}, std::string(R"(, "use_colors": )") + (colours ? "true" : "false"));
        write_small_set(folder);
        // The first service twice, around the marker.
        const std::string small = read_file(folder + "userbouquet.small.tv");
        test::write_text(folder + "userbouquet.small.tv", small + "#SERVICE 1:0:1:1:1:1:C00000:0:0:0:\n");
        std::vector<bool> before;
        std::vector<bool> marked;
        loads = 0;
        run([&](Application& a) {
            ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
            auto& fav = view(a, "fav_tree_view");
            before = backgrounds(fav);
            select_rows(fav, {0});
            activate_item(a, "fav_mark_dup_popup_item");
            marked = backgrounds(fav);
        });
        ASSERT_EQ(marked.size(), 7U);
        // "My Bird" has its own name: coloured as such when colours are on.
        EXPECT_EQ(before, (std::vector<bool>{false, false, colours, false, false, false, false}));
        EXPECT_EQ(marked, (std::vector<bool>{colours, false, colours, false, false, false, colours}));
    }
}

// The picon folder loads after the list, off the main loop, and its picons show in the rows;
// a picon removed goes into the backup's "picons" folder, one assigned is copied in under the
// service's picon name and its name can be copied; unused ones go after the question, and only
// against a loaded list.
TEST_F(ListToolsTest, PiconsShowAndAreAssignedAndRemoved) {
    const std::string folder = make_profile(0, {}, R"(, "backup_before_save": false)");
    write_small_set(folder);
    const std::string picons = Settings::get_instance().profile_picons_path();
    const std::string backup = Settings::get_instance().profile_backup_path() + "picons/";
    std::filesystem::create_directories(picons);
    const std::string first = "1_0_1_1_1_1_C00000_0_0_0.png";
    const std::string unused = "1_0_1_77_77_1_C00000_0_0_0.png";
    write_png(picons + first);
    write_png(picons + unused);
    const std::string chosen = test::temp_folder("chosen") + "logo.png";
    write_png(chosen);

    // Without a list nothing counts as used: refused, without a question.
    run(
        [&](Application& a) {
            a.activate_action("on_remove_unused_picons");
            test::idle_round();
        },
        false);
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_TRUE(std::filesystem::exists(picons + unused));

    loads = 0;
    std::string second;
    run([&](Application& a) {
        auto& services = view(a, "services_tree_view");
        const auto* document = a.lists().document();
        auto& model = a.lists().services().model();
        int first_row = -1;
        int second_row = -1;
        for (size_t row = 0; row < model.size(); ++row) {
            const auto id = document->record(model.item(row)).picon_id();
            if (id == first) {
                first_row = static_cast<int>(row);
            } else if (!id.empty() && second_row < 0) {
                second_row = static_cast<int>(row);
                second = std::string(id);
            }
        }
        ASSERT_GE(first_row, 0);
        ASSERT_GE(second_row, 0);
        ASSERT_TRUE(test::wait_until([&] { return !a.lists().picons_loading(); }, "the picons"));
        test::idle_round();
        EXPECT_TRUE(has_image(services, first_row, Column::SRV_PICON));
        EXPECT_FALSE(has_image(services, second_row, Column::SRV_PICON));

        select_rows(services, {first_row});
        activate_item(a, "services_remove_picon_popup_item");
        EXPECT_FALSE(has_image(services, first_row, Column::SRV_PICON));

        dialogs.texts.push_back(chosen);
        dialogs.response = Gtk::RESPONSE_ACCEPT;
        select_rows(services, {second_row});
        activate_item(a, "services_assign_picon_popup_item");
        ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(picons + second); }, "the copy"));
        EXPECT_TRUE(has_image(services, second_row, Column::SRV_PICON));

        dialogs.response = Gtk::RESPONSE_OK;

        activate_item(a, "services_reference_picon_popup_item");
        EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), second.substr(0, second.size() - 4));

        a.activate_action("on_remove_unused_picons");
        ASSERT_TRUE(
            test::wait_until([&] { return !std::filesystem::exists(picons + unused); }, "the removal"));
        EXPECT_TRUE(test::wait_until(
            [&] {
                return label(a, "info_label").find("Unused picons moved to the backup: 1") !=
                       std::string::npos;
            },
            "the count of picons moved shown"));
    });
    EXPECT_TRUE(std::filesystem::exists(backup + first));
    EXPECT_TRUE(std::filesystem::exists(backup + unused));
    EXPECT_TRUE(std::filesystem::exists(picons + second)) << "a picon in use stays";
    EXPECT_FALSE(std::filesystem::exists(picons + first));
}

}  // namespace
}  // namespace brenvik::ui
