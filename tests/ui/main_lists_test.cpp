#include "ui/main/main_lists.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <pugixml.hpp>

#include "app_harness.h"
#include "archive_writer.h"
#include "base/files.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "main_loop_helpers.h"
#include "test_env.h"
#include "ui/app/application.h"
#include "ui/builder.h"
#include "ui/columns.h"
#include "ui/enums.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;
using test::read_config;
using test::run_app;
using test::wait_until;
using test::write_config;

Json tool_info(const std::string& folder) {
    std::string output;
    const std::string command = std::string(BRENVIK_TOOL) + " info '" + folder + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    if (pipe) {
        pclose(pipe);
    }
    return Json::parse(output);
}

struct SetCase {
    const char* folder;
    int setting_type;
};

class RealSetsInTheWindow : public MainListsTest, public testing::WithParamInterface<SetCase> {};

// A real set opened in the window shows what the command line tool counts: every service, every
// bouquet, and every entry of every bouquet (also those whose service is missing); as a folder,
// and packed in a zip and a tar.gz with its files in sub-folders.
TEST_P(RealSetsInTheWindow, ShowWhatTheToolCounts) {
    const std::string folder = make_profile(GetParam().setting_type, GetParam().folder);
    const Json info = tool_info(folder);
    // The window also shows marker rows of an index and bouquets kept as read (sub-bouquet files
    // an index names), which the tool counts apart; the tool counts no entries of kept ones.
    size_t bouquets = info.value("bouquet_markers", 0) + info.value("other_index_lines", 0);
    for (const auto& [type, count] : info["bouquets"].items()) {
        bouquets += count.get<size_t>();
    }
    size_t entries = 0;
    for (const auto& [type, count] : info["entries"].items()) {
        entries += count.get<size_t>();
    }
    std::vector<test::ArchiveMember> members;
    for (const auto& entry : fs::directory_iterator(folder)) {
        members.push_back(
            {"box/etc/enigma2/" + entry.path().filename().string(), read_file(entry.path().string())});
    }
    const std::string packed = test::temp_folder("packed");
    test::write_archive(packed + "set.zip", test::ArchiveKind::ZIP, members);
    test::write_archive(packed + "set.tar.gz", test::ArchiveKind::TAR_GZ, members);

    struct Shown {
        size_t services = 0;
        size_t bouquets = 0;
        size_t entries = 0;
    };
    std::vector<Shown> shown;
    run(
        [&](Application& a) {
            for (const std::string& path : {folder, packed + "set.zip", packed + "set.tar.gz"}) {
                const int before = loads;
                a.open_data(path);
                if (!wait_until([&] { return loads > before; }, path)) {
                    return;
                }
                Shown counts;
                counts.services = test::row_count(view(a, "services_tree_view"));
                auto& tree = view(a, "bouquets_tree_view");
                auto model = a.lists().bouquets().model();
                for (const auto& group : model->children()) {
                    for (const auto& row : group.children()) {
                        ++counts.bouquets;
                        test::activate_row(tree, model->get_path(row));
                        const int rows = test::row_count(view(a, "fav_tree_view"));
                        EXPECT_EQ(label(a, "fav_count_label"), std::to_string(rows));
                        const auto* bouquet = a.lists().document()->bouquet(a.lists().fav().bouquet_key());
                        if (bouquet && !bouquet->bouquet.kept_line) {
                            counts.entries += rows;
                        }
                    }
                }
                shown.push_back(counts);
            }
        },
        false);
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& counts : shown) {
        EXPECT_EQ(counts.services, info["services"].get<size_t>());
        EXPECT_EQ(counts.bouquets, bouquets);
        EXPECT_EQ(counts.entries, entries);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, RealSetsInTheWindow,
    testing::Values(SetCase{"e2-adil820-nilesat-motor", 0}, SetCase{"e2-mtcnl-ziggo-cable", 0},
                    SetCase{"e2-vhannibal-hotbird-dtt-lombardia", 0}, SetCase{"e2v5-khaledali65-motor", 0},
                    SetCase{"neutrino-pathauf-astra192", 1}),
    [](const testing::TestParamInfo<SetCase>& info) {
        std::string name = info.param.folder;
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

}  // namespace
}  // namespace brenvik::ui

namespace brenvik::ui {
namespace {

// Services on each kind of position and a bouquet with a stream, a marker, a custom name and an
// entry whose service is missing.
int sort_column_index(Gtk::TreeView& view, int model_column) {
    const auto columns = view.get_columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i]->get_sort_column_id() == model_column) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Positions sort by their number: no position, cable, terrestrial, west (farthest first), east;
// a second click reverses, a third gives the file order back.
TEST_F(MainListsTest, ServicesSortByPosition) {
    write_small_set(make_profile(0));
    std::vector<std::vector<std::string>> orders;
    run([&](Application& a) {
        auto& services = view(a, "services_tree_view");
        const int pos = sort_column_index(services, Column::SRV_POS);
        ASSERT_GE(pos, 0);
        for (int click = 0; click < 3; ++click) {
            test::click_header(services, pos);
            orders.push_back(test::column_texts(services, Column::SRV_POS));
        }
    });
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[0], (std::vector<std::string>{"C", "T", "30.0W", "5.0W", "13.0E", "13.1E", "19.2E"}));
    EXPECT_EQ(orders[1], (std::vector<std::string>{"19.2E", "13.1E", "13.0E", "5.0W", "30.0W", "T", "C"}));
    EXPECT_EQ(orders[2], (std::vector<std::string>{"19.2E", "13.0E", "13.1E", "5.0W", "30.0W", "T", "C"}));
}

// The entries of a bouquet: numbers count services and streams only; a custom name shows with
// the extra colour; a missing service shows its reference with the missing mark.
TEST_F(MainListsTest, BouquetEntriesAndTheirNumbers) {
    write_small_set(make_profile(0));
    std::vector<std::string> names;
    std::vector<std::string> numbers;
    std::vector<std::string> types;
    bool missing_marked = false;
    bool custom_coloured = false;
    bool plain_uncoloured = false;
    double recoloured_red = -1;
    std::string counts;
    run([&](Application& a) {
        ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
        auto& fav = view(a, "fav_tree_view");
        names = test::column_texts(fav, Column::FAV_SERVICE);
        numbers = test::column_texts(fav, Column::FAV_NUM);
        types = test::column_texts(fav, Column::FAV_TYPE);
        GtkTreeModel* model = gtk_tree_view_get_model(fav.gobj());
        const auto cell = [&](int row, int column) {
            GtkTreeIter iter;
            gtk_tree_model_iter_nth_child(model, &iter, nullptr, row);
            GValue value = G_VALUE_INIT;
            gtk_tree_model_get_value(model, &iter, column, &value);
            // Whether the cell holds something, and for images which one (the icons outlive it).
            const void* held =
                G_VALUE_HOLDS_OBJECT(&value) ? g_value_get_object(&value) : g_value_get_boxed(&value);
            g_value_unset(&value);
            return held;
        };
        const auto background_red = [&](int row) {
            GtkTreeIter iter;
            gtk_tree_model_iter_nth_child(model, &iter, nullptr, row);
            GdkRGBA* color = nullptr;
            gtk_tree_model_get(model, &iter, Column::FAV_BACKGROUND, &color, -1);
            const double red = color ? color->red : -1;
            if (color) {
                gdk_rgba_free(color);
            }
            return red;
        };
        missing_marked = cell(4, Column::FAV_CODED) == list_icons().missing->gobj();
        custom_coloured = cell(2, Column::FAV_BACKGROUND) != nullptr;
        plain_uncoloured = cell(0, Column::FAV_BACKGROUND) == nullptr;
        // After the settings dialog changed the colour, the rows with one show the new colour and
        // the others still none.
        a.app_settings().set_extra_color("rgb(200,100,50)");
        a.init_appearance(true);
        recoloured_red = background_red(2);
        plain_uncoloured = plain_uncoloured && cell(0, Column::FAV_BACKGROUND) == nullptr;
        counts = label(a, "tv_count_label") + " " + label(a, "radio_count_label") + " " +
                 label(a, "bouquets_count_label") + " " + label(a, "fav_count_label") + " " +
                 label(a, "bq_name_label");
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Astra", "News", "My Bird", "Live",
                                               "1:0:1:99:99:1:C00000:0:0:0:", "Hot Bird 2"}));
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "0", "2", "3", "4", "5"}));
    EXPECT_EQ(types, (std::vector<std::string>{"TV", "MARKER", "TV", "IPTV", "", "TV"}));
    EXPECT_TRUE(missing_marked);
    EXPECT_TRUE(custom_coloured);
    EXPECT_TRUE(plain_uncoloured);
    EXPECT_NEAR(recoloured_red, 200.0 / 255, 0.01);
    EXPECT_EQ(counts, "6 1 1 6 Small");
}

// A new configuration gives each kind's empty lists.
TEST_F(MainListsTest, NewConfigurationSkeletons) {
    for (const int kind : {0, 1}) {
        Settings::drop_instance();
        make_profile(kind);
        std::vector<std::string> groups;
        std::vector<std::string> bouquets;
        run(
            [&](Application& a) {
                a.activate_action("on_new_configuration");
                auto& tree = view(a, "bouquets_tree_view");
                // The question answers from the main loop.
                test::wait_until([&] { return test::row_count(tree) > 0; }, "the new lists");
                groups = test::column_texts(tree, Column::BQ_NAME);
                for (size_t i = 0; i < groups.size(); ++i) {
                    for (const auto& name :
                         test::child_texts(tree, Gtk::TreeModel::Path(std::to_string(i)), 0)) {
                        bouquets.push_back(name);
                    }
                }
            },
            false);
        if (kind == 0) {
            EXPECT_EQ(groups, (std::vector<std::string>{"Bouquets (TV)", "Bouquets (Radio)"}));
            EXPECT_EQ(bouquets, (std::vector<std::string>{"Favourites (TV)", "Favourites (Radio)"}));
        } else {
            EXPECT_EQ(groups, (std::vector<std::string>{"Providers", "FAV", "WEBTV"}));
            EXPECT_TRUE(bouquets.empty());
        }
    }
}

// A load that fails says why, leaves the lists empty and still ends the load.
TEST_F(MainListsTest, FailedLoadLeavesEmptyListsAndSaysWhy) {
    const std::string folder = make_profile(0);
    test::write_text(folder + "bouquets.tv", "#NAME Bouquets (TV)\n");
    test::write_text(folder + "bouquets.radio", "#NAME Bouquets (Radio)\n");
    std::string message;
    int rows = -1;
    bool has_document = true;
    run([&](Application& a) {
        auto& info = get_widget<Gtk::Label>(a.builder(), "info_label");
        wait_until([&] { return !info.get_text().empty(); }, "the error in the info bar");
        message = info.get_text();
        rows = test::row_count(view(a, "services_tree_view"));
        has_document = a.lists().document() != nullptr;
    });
    EXPECT_EQ(loads, 1);
    EXPECT_NE(message.find("lamedb"), std::string::npos) << message;
    EXPECT_NE(message.find("Please, download files from receiver"), std::string::npos) << message;
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(has_document);
}

// At start the last profile and bouquet come back; choosing another profile loads it, choosing
// the same one again does not.
TEST_F(MainListsTest, LastProfileAndBouquetAtStartAndProfileChoice) {
    write_config(R"({"version": 2, "default_profile": "box", "load_last_config": true,
        "last_config": {"last_profile": "box", "last_bouquet": "Small"},
        "profiles": {"box": {}, "other": {}}})");
    Settings::drop_instance();
    write_small_set(Settings::get_instance().profile_data_path());
    std::string shown;
    int fav_rows = 0;
    int loads_after_other = 0;
    int loads_after_same = 0;
    run(
        [&](Application& a) {
            if (!wait_until([&] { return loads > 0 && !a.lists().fav().bouquet_key().empty(); },
                            "the last bouquet")) {
                return;
            }
            shown = label(a, "bq_name_label");
            fav_rows = test::row_count(view(a, "fav_tree_view"));
            auto& combo = get_widget<Gtk::ComboBoxText>(a.builder(), "profile_combo_box");
            combo.set_active_id("other");
            wait_until([&] { return loads == 2; }, "the other profile's load");
            loads_after_other = loads;
            combo.set_active_id("other");
            // A load starts at once when it starts at all: the quiet after an idle round proves
            // none did.
            test::idle_round();
            loads_after_same = a.lists().loading() ? loads + 1 : loads;
        },
        false);
    EXPECT_EQ(shown, "Small");
    EXPECT_EQ(fav_rows, 6);
    EXPECT_EQ(loads_after_other, 2);
    EXPECT_EQ(loads_after_same, 2);
    EXPECT_EQ(read_config()["last_config"]["last_profile"], "other");
}

// The typed columns of every list agree with what the UI file's views draw from them.
TEST(MainListsColumns, RecordsMatchTheUiFile) {
    pugi::xml_document ui;
    ASSERT_TRUE(ui.load_file((resources_path() + "main.glade").c_str()));
    const auto type_of_attribute = [](const std::string& attribute) -> GType {
        if (attribute == "pixbuf") {
            return GDK_TYPE_PIXBUF;
        }
        if (attribute == "cell-background-rgba") {
            return GDK_TYPE_RGBA;
        }
        return G_TYPE_INVALID;  // text takes any type that converts to text
    };
    const std::map<std::string, std::vector<GType>> records = {
        {"services_tree_view", ServicesList::column_types()},
        {"fav_tree_view", FavList::column_types()},
    };
    for (const auto& [id, types] : records) {
        const auto view = ui.select_node(("//object[@id='" + id + "']").c_str()).node();
        ASSERT_TRUE(view) << id;
        int checked = 0;
        for (const auto& attribute : view.select_nodes(".//attributes/attribute")) {
            const int column = attribute.node().text().as_int();
            ASSERT_LT(column, static_cast<int>(types.size())) << id;
            const GType wanted = type_of_attribute(attribute.node().attribute("name").value());
            if (wanted != G_TYPE_INVALID) {
                EXPECT_EQ(types[column], wanted) << id << " column " << column;
            } else {
                EXPECT_TRUE(g_value_type_transformable(types[column], G_TYPE_STRING))
                    << id << " column " << column;
            }
            ++checked;
        }
        EXPECT_GT(checked, 0) << id;
    }
    // The bouquets store is made from the UI file: its columns are the record's.
    const BouquetsColumns& columns = BouquetsTree::columns();
    std::vector<std::string> declared;
    for (const auto& column : ui.select_nodes("//object[@id='bouquets_tree_store']/columns/column")) {
        declared.push_back(column.node().attribute("type").value());
    }
    std::vector<std::string> recorded;
    for (const GType type :
         {columns.name.type(), columns.locked.type(), columns.hidden.type(), columns.type.type()}) {
        recorded.push_back(g_type_name(type));
    }
    EXPECT_EQ(declared, recorded);
}

}  // namespace
}  // namespace brenvik::ui

namespace brenvik::ui {
namespace {

// A real set packed with its files in sub-folders, as zip and as tar.gz, opens as the folder
// does; a gzip file that is not a tar is refused and the lists stay as they were.
TEST_F(MainListsTest, ArchivesOpenLikeFolders) {
    const std::string folder = make_profile(0, "e2-vhannibal-hotbird-dtt-lombardia");
    std::vector<test::ArchiveMember> members;
    for (const auto& entry : fs::directory_iterator(folder)) {
        members.push_back(
            {"settings/enigma2/" + entry.path().filename().string(), read_file(entry.path().string())});
    }
    const std::string packed = test::temp_folder("packed");
    test::write_archive(packed + "set.zip", test::ArchiveKind::ZIP, members);
    test::write_archive(packed + "set.tar.gz", test::ArchiveKind::TAR_GZ, members);
    test::write_archive(packed + "plain.gz", test::ArchiveKind::GZIP_RAW, {{"lamedb", members.front().data}});
    // The profile's own folder holds another set, so that what shows tells where it came from.
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove(entry.path());
    }
    write_small_set(folder);

    std::vector<size_t> services;
    std::string refusal;
    size_t after_refusal = 0;
    run([&](Application& a) {
        services.push_back(test::row_count(view(a, "services_tree_view")));
        for (const char* name : {"set.zip", "set.tar.gz"}) {
            const int before = loads;
            a.open_data(packed + name);
            wait_until([&] { return loads > before; }, name);
            services.push_back(test::row_count(view(a, "services_tree_view")));
        }
        auto& info = get_widget<Gtk::Label>(a.builder(), "info_label");
        info.set_text("");
        const int before = loads;
        a.open_data(packed + "plain.gz");
        wait_until([&] { return loads > before && !info.get_text().empty(); }, "the refusal");
        refusal = info.get_text();
        after_refusal = test::row_count(view(a, "services_tree_view"));
    });
    EXPECT_EQ(services, (std::vector<size_t>{7, 1725, 1725}));
    EXPECT_EQ(refusal, "Unsupported format!");
    EXPECT_EQ(after_refusal, 1725u);
    // Nothing of the archives' sets came into the profile's folder but the transponder lists.
    EXPECT_EQ(read_file(folder + "lamedb"), SMALL_LAMEDB);
}

}  // namespace
}  // namespace brenvik::ui

#include "ui/main/hints.h"

namespace brenvik::ui {
namespace {

// An alternatives entry counts no number, and activating it shows its alternatives under the
// fav list; activating another entry hides them.
TEST_F(MainListsTest, AlternativesOfAnEntry) {
    make_profile(0, "e2-vhannibal-hotbird-dtt-lombardia");
    std::string alt_number;
    std::vector<std::string> alternatives;
    bool shown = false;
    bool hidden_after = false;
    run([&](Application& a) {
        ASSERT_TRUE(a.lists().show_bouquet_named("Sport"));
        auto& fav = view(a, "fav_tree_view");
        const auto types = test::column_texts(fav, Column::FAV_TYPE);
        const auto alt = std::find(types.begin(), types.end(), "ALT");
        ASSERT_NE(alt, types.end());
        const int row = static_cast<int>(alt - types.begin());
        alt_number = test::column_texts(fav, Column::FAV_NUM)[row];
        test::activate_row(fav, Gtk::TreeModel::Path(std::to_string(row)));
        alternatives = test::column_texts(view(a, "alt_tree_view"), Column::ALT_SERVICE);
        shown = get_widget<Gtk::Widget>(a.builder(), "alt_revealer").get_visible();
        test::activate_row(fav, Gtk::TreeModel::Path(std::to_string(row == 0 ? 1 : 0)));
        hidden_after = !get_widget<Gtk::Widget>(a.builder(), "alt_revealer").get_visible();
    });
    EXPECT_EQ(alt_number, "0");
    EXPECT_EQ(alternatives.size(), 1u);  // its alternatives file names one service
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hidden_after);
}

// The text of a table cell as a screen reader reads it (the cell of a column with several
// renderers holds one child per renderer).
std::string cell_text(AtkObject* cell) {
    std::string text;
    if (ATK_IS_TEXT(cell)) {
        gchar* chars = atk_text_get_text(ATK_TEXT(cell), 0, -1);
        text += chars ? chars : "";
        g_free(chars);
    }
    for (int i = 0; i < atk_object_get_n_accessible_children(cell); ++i) {
        AtkObject* child = atk_object_ref_accessible_child(cell, i);
        text += cell_text(child);
        g_object_unref(child);
    }
    return text;
}

// The four lists and every button that shows only an icon have names for screen readers, and the
// rows of the lists are read as their cells' texts.
TEST_F(MainListsTest, ListsAndIconButtonsHaveAccessibleNames) {
    write_small_set(make_profile(0));
    std::map<std::string, std::string> names;
    std::vector<std::string> unnamed;
    std::vector<std::string> first_row;
    run([&](Application& a) {
        AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(view(a, "services_tree_view").gobj()));
        ASSERT_TRUE(ATK_IS_TABLE(table));
        for (int column = 0; column < 3; ++column) {
            AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), 0, column);
            first_row.push_back(cell ? cell_text(cell) : "<none>");
            if (cell) {
                g_object_unref(cell);
            }
        }
        for (const char* id :
             {"services_tree_view", "bouquets_tree_view", "fav_tree_view", "alt_tree_view"}) {
            names[id] = view(a, id).get_accessible()->get_name();
        }
        const std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
            if (auto* button = dynamic_cast<Gtk::Button*>(&widget);
                button && button->get_label().empty() && button->get_accessible()->get_name().empty()) {
                unnamed.push_back(gtk_buildable_get_name(GTK_BUILDABLE(button->gobj())));
            }
            if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
                for (auto* child : container->get_children()) {
                    walk(*child);
                }
            }
        };
        walk(a.app_window());
    });
    EXPECT_EQ(first_row, (std::vector<std::string>{"Astra", "A", "TV"}));
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"alt_tree_view", "Alternatives"},
                                                         {"bouquets_tree_view", "Bouquets"},
                                                         {"fav_tree_view", "Bouquet contents"},
                                                         {"services_tree_view", "Services"}}));
    EXPECT_TRUE(unnamed.empty()) << testing::PrintToString(unnamed);
}

// A screen reader reads the bouquets tree as a table whose rows are the groups and bouquets in
// the order shown, the first cell of each a text: the name the row shows. (A column of a text and
// icons would make each cell a box of one part per renderer, with no text of its own.)
TEST_F(MainListsTest, BouquetsTreeReadsAsTheNamesShown) {
    write_small_set(make_profile(0));
    std::vector<std::string> read;
    run([&](Application& a) {
        AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(view(a, "bouquets_tree_view").gobj()));
        ASSERT_TRUE(ATK_IS_TABLE(table));
        const int columns = atk_table_get_n_columns(ATK_TABLE(table));
        const int rows = atk_table_get_n_rows(ATK_TABLE(table));
        for (int row = 0; row < rows; ++row) {
            // The children are the headers, then the cells row by row.
            AtkObject* cell = atk_object_ref_accessible_child(table, (row + 1) * columns);
            if (!cell || !ATK_IS_TEXT(cell)) {
                read.push_back(cell ? "<no text>" : "<none>");
            } else {
                gchar* chars = atk_text_get_text(ATK_TEXT(cell), 0, -1);
                read.push_back(chars ? chars : "");
                g_free(chars);
            }
            if (cell) {
                g_object_unref(cell);
            }
        }
    });
    EXPECT_EQ(read, (std::vector<std::string>{"Bouquets (TV)", "Small", "Bouquets (Radio)"}));
}

// The hints of the rows, as a screen reader or the pointer shows them.
TEST(MainListsHints, Texts) {
    const struct {
        const char* ssid;
        const char* text;
    } sids[] = {{"1cf", "SID: 0x1CF (0463)"},
                {"", "SID: 0x0 (0000)"},
                {"1bc44", "SID: 0x1BC44 (113732)"},
                {"zz", "SID: 0xZZ"}};
    for (const auto& sid : sids) {
        EXPECT_EQ(sid_text(sid.ssid), sid.text) << sid.ssid;
    }

    Service dvb(Service::Texts{.service = "Arena Sport 1",
                               .package = "POLARIS",
                               .service_type = "TV",
                               .picon_id = "1_0_1_1CF_1_2_3_0_0_0.png",
                               .ssid = "1cf"});
    dvb.on_transponder =
        TransponderFields{.freq = "12380", .rate = "30000", .pol = "H", .fec = "2/3", .system = "DVB-S2"};
    EXPECT_EQ(short_hint(dvb),
              "Name: Arena Sport 1\nType: TV\nSID: 0x1CF (0463)\nService reference: 1_0_1_1CF_1_2_3_0_0_0");
    EXPECT_EQ(
        detailed_hint(dvb),
        "Name: Arena Sport 1\nType: TV\nPackage: POLARIS\nSystem: DVB-S2\nFreq: 12380\nRate: 30000, Pol: H, "
        "FEC: 2/3, SID: 0x1CF (0463)\nService reference: 1_0_1_1CF_1_2_3_0_0_0");
    dvb.on_transponder = TransponderFields{.freq = "474000", .rate = "0", .system = "DVB-T"};
    EXPECT_EQ(detailed_hint(dvb),
              "Name: Arena Sport 1\nType: TV\nPackage: POLARIS\nSystem: DVB-T\nFreq: 474000\nRate: 0, ,, "
              "SID: 0x1CF "
              "(0463)\nService reference: 1_0_1_1CF_1_2_3_0_0_0");
    const Service stream(
        Service::Texts{.service = "Live", .service_type = "IPTV", .picon_id = "4097_0_1_2.png"});
    EXPECT_EQ(detailed_hint(stream), "Name: Live\nType: IPTV\nService reference: 4097_0_1_2");
}

}  // namespace
}  // namespace brenvik::ui

namespace brenvik::ui {
namespace {

struct Exit {
    int status = -1;
    std::string output;
};

Exit run_program(const std::string& command) {
    Exit result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) {
        result.output += buffer;
    }
    const int status = pipe ? pclose(pipe) : -1;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The program finds the interface files of its build from any working folder, and without them
// it says so and ends with status 1 instead of aborting.
TEST(ProgramStart, FindsItsFilesOrSaysWhy) {
    write_config(R"({"version": 2})");
    const char* source = BRENVIK_SOURCE_ROOT;
    // An invalid option ends the run once the window is built.
    const Exit from_root = run_program(std::string("cd '") + source + "' && '" + BRENVIK_APP + "' -d xyz");
    EXPECT_EQ(from_root.status, 1) << from_root.output;
    EXPECT_NE(from_root.output.find("No valid [on, off] arguments for -d found!"), std::string::npos)
        << from_root.output;

    const std::string alone = test::temp_folder("alone") + "brenvik";
    fs::copy_file(BRENVIK_APP, alone);
    fs::permissions(alone, fs::perms::owner_all);
    const Exit without_files = run_program("cd / && '" + alone + "'");
    EXPECT_EQ(without_files.status, 1) << without_files.output;
    EXPECT_NE(without_files.output.find("The interface files are missing"), std::string::npos)
        << without_files.output;
    EXPECT_EQ(without_files.output.find("terminate called"), std::string::npos) << without_files.output;
}

}  // namespace
}  // namespace brenvik::ui

namespace brenvik::ui {
namespace {

// Editing by keys, as the user does it: services copied to the end of the shown bouquet with
// Ctrl+BackSpace and to its start with Ctrl+Insert, entries moved with Ctrl+Up and Ctrl+End and
// deleted with Delete, a service deleted from the services list leaving the bouquet too. After
// every step the fav rows are the document's entries, in the same order.
TEST_F(MainListsTest, EditingByKeys) {
    write_small_set(make_profile(0));
    std::vector<std::vector<std::string>> steps;
    std::vector<std::string> mismatches;
    std::vector<std::string> services_after_delete;
    run([&](Application& a) {
        ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
        auto& services = view(a, "services_tree_view");
        auto& fav = view(a, "fav_tree_view");
        const int del = key_code(KeyboardKey::DELETE);
        const auto record = [&] {
            steps.push_back(test::column_texts(fav, Column::FAV_SERVICE));
            const auto* bouquet = a.lists().document()->bouquet("Small:tv");
            mismatches.push_back(bouquet ? document::entry_mismatch(*a.lists().document(), *bouquet)
                                         : "no bouquet");
            const auto& entries = bouquet->bouquet.services;
            EXPECT_EQ(static_cast<size_t>(test::row_count(fav)), entries.size());
        };
        ASSERT_TRUE(
            wait_until([&] { return services.get_mapped() && fav.get_mapped(); }, "the lists on screen"));
        select_rows(services, {4, 1});  // Hot Bird, West 30
        services.grab_focus();
        test::send_key(services, key_code(KeyboardKey::BACK_SPACE), MOD_MASK);
        record();
        select_rows(services, {5});  // Terrestrial
        test::send_key(services, key_code(KeyboardKey::INSERT), MOD_MASK);
        record();
        fav.grab_focus();
        fav.set_cursor(Gtk::TreeModel::Path("3"));
        select_rows(fav, {3});  // My Bird
        test::send_key(fav, key_code(KeyboardKey::UP), MOD_MASK);
        // The move runs at idle, after the key event.
        wait_until(
            [&] {
                const auto names = test::column_texts(fav, Column::FAV_SERVICE);
                return names.size() > 2 && names[2] == "My Bird";
            },
            "the entry moved up");
        record();
        select_rows(fav, {0, 2});  // Terrestrial, My Bird
        test::send_key(fav, del);
        record();
        // Hot Bird leaves the services list and the bouquet.
        select_rows(services, {1});
        test::send_key(services, del);
        record();
        services_after_delete = test::column_texts(services, Column::SRV_SERVICE);
    });
    ASSERT_EQ(steps.size(), 5u);
    const std::string missing = "1:0:1:99:99:1:C00000:0:0:0:";
    // Selected rows are taken in the order the list shows them.
    EXPECT_EQ(steps[0], (std::vector<std::string>{"Astra", "News", "My Bird", "Live", missing, "Hot Bird 2",
                                                  "Hot Bird", "West 30"}));
    EXPECT_EQ(steps[1], (std::vector<std::string>{"Terrestrial", "Astra", "News", "My Bird", "Live", missing,
                                                  "Hot Bird 2", "Hot Bird", "West 30"}));
    EXPECT_EQ(steps[2], (std::vector<std::string>{"Terrestrial", "Astra", "My Bird", "News", "Live", missing,
                                                  "Hot Bird 2", "Hot Bird", "West 30"}));
    EXPECT_EQ(steps[3], (std::vector<std::string>{"Astra", "News", "Live", missing, "Hot Bird 2", "Hot Bird",
                                                  "West 30"}));
    EXPECT_EQ(steps[4],
              (std::vector<std::string>{"Astra", "News", "Live", missing, "Hot Bird 2", "West 30"}));
    EXPECT_EQ(mismatches, std::vector<std::string>(5, ""));
    EXPECT_EQ(services_after_delete, (std::vector<std::string>{"Astra", "Hot Bird 2", "West 5", "West 30",
                                                               "Terrestrial", "Cable Radio"}));
}

}  // namespace
}  // namespace brenvik::ui

namespace brenvik::ui {
namespace {

// Copy, cut and paste of entries by keys, and a new bouquet (Ctrl+Insert in the tree, the name
// proposed and typed) renamed with F2.
TEST_F(MainListsTest, ClipboardAndBouquetsByKeys) {
    write_small_set(make_profile(0));
    std::vector<std::string> proposals;
    ui::set_dialog_script([&](const DialogRequest& request) {
        proposals.push_back(request.text);
        return DialogResult{Gtk::RESPONSE_OK, proposals.size() == 1 ? "Fresh" : "Renamed"};
    });
    std::vector<std::string> small_after_paste;
    std::vector<std::string> small_after_cut;
    std::vector<std::string> fresh;
    std::vector<std::string> groups_bouquets;
    std::string shown;
    run([&](Application& a) {
        auto& fav = view(a, "fav_tree_view");
        auto& tree = view(a, "bouquets_tree_view");
        ASSERT_TRUE(wait_until([&] { return fav.get_mapped() && tree.get_mapped(); }, "the lists on screen"));
        ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
        select_rows(fav, {0, 1});  // Astra, News
        test::send_key(fav, key_code(KeyboardKey::C), MOD_MASK);
        select_rows(fav, {3});  // Live
        test::send_key(fav, key_code(KeyboardKey::V), MOD_MASK);
        small_after_paste = test::column_texts(fav, Column::FAV_SERVICE);
        select_rows(fav, {5});  // the pasted News
        test::send_key(fav, key_code(KeyboardKey::X), MOD_MASK);
        small_after_cut = test::column_texts(fav, Column::FAV_SERVICE);

        select_rows(tree, {});
        tree.get_selection()->select(Gtk::TreeModel::Path("0:0"));
        test::send_key(tree, key_code(KeyboardKey::INSERT), MOD_MASK);
        test::idle_round();  // the name is answered from the main loop
        ASSERT_TRUE(a.lists().show_bouquet_named("Fresh"));
        select_rows(fav, {});
        test::send_key(fav, key_code(KeyboardKey::V), MOD_MASK);
        fresh = test::column_texts(fav, Column::FAV_SERVICE);
        tree.get_selection()->unselect_all();
        tree.get_selection()->select(Gtk::TreeModel::Path("0:1"));
        test::send_key(tree, key_code(KeyboardKey::F2));
        test::idle_round();
        groups_bouquets = test::child_texts(tree, Gtk::TreeModel::Path("0"), Column::BQ_NAME);
        shown = label(a, "bq_name_label");
    });
    ui::set_dialog_script({});
    const std::string missing = "1:0:1:99:99:1:C00000:0:0:0:";
    EXPECT_EQ(small_after_paste, (std::vector<std::string>{"Astra", "News", "My Bird", "Live", "Astra",
                                                           "News", missing, "Hot Bird 2"}));
    EXPECT_EQ(small_after_cut,
              (std::vector<std::string>{"Astra", "News", "My Bird", "Live", "Astra", missing, "Hot Bird 2"}));
    EXPECT_EQ(fresh, std::vector<std::string>{"News"});
    EXPECT_EQ(proposals, (std::vector<std::string>{"bouquet", "Fresh"}));
    EXPECT_EQ(groups_bouquets, (std::vector<std::string>{"Small", "Renamed"}));
    EXPECT_EQ(shown, "Renamed");
}

}  // namespace
}  // namespace brenvik::ui

namespace brenvik::ui {
namespace {

// The lists' command keys act on the press, as the toolkit's accelerators do: a quick chord whose
// keys are never seen released still works, and a layout that gives another letter for the key
// (a Cyrillic one here) does not change the command.
TEST_F(MainListsTest, CommandKeysActOnThePressWhateverTheLayout) {
    write_small_set(make_profile(0));
    dialogs.texts = {"Quick"};
    size_t fav_before = 0;
    size_t fav_after_insert = 0;
    std::vector<std::string> fav_after_paste;
    std::vector<std::string> groups_bouquets;
    run([&](Application& a) {
        auto& services = view(a, "services_tree_view");
        auto& fav = view(a, "fav_tree_view");
        auto& tree = view(a, "bouquets_tree_view");
        ASSERT_TRUE(wait_until([&] { return fav.get_mapped() && tree.get_mapped(); }, "the lists on screen"));
        ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
        fav_before = static_cast<size_t>(test::row_count(fav));
        select_rows(services, {0});
        test::press_key(services, key_code(KeyboardKey::INSERT), MOD_MASK);
        fav_after_insert = static_cast<size_t>(test::row_count(fav));

        select_rows(fav, {0});
        test::press_key(fav, key_code(KeyboardKey::C), MOD_MASK, GDK_KEY_Cyrillic_es, 1);
        select_rows(fav, {0});
        test::press_key(fav, key_code(KeyboardKey::V), MOD_MASK, GDK_KEY_Cyrillic_em, 1);
        fav_after_paste = test::column_texts(fav, Column::FAV_SERVICE);

        tree.get_selection()->unselect_all();
        tree.get_selection()->select(Gtk::TreeModel::Path("0:0"));
        test::press_key(tree, key_code(KeyboardKey::INSERT), MOD_MASK);
        test::idle_round();  // the name is answered from the main loop
        groups_bouquets = test::child_texts(tree, Gtk::TreeModel::Path("0"), Column::BQ_NAME);
    });
    EXPECT_EQ(fav_after_insert, fav_before + 1);
    ASSERT_GE(fav_after_paste.size(), 2u);
    EXPECT_EQ(fav_after_paste.size(), fav_before + 2);
    EXPECT_EQ(fav_after_paste[1], fav_after_paste[0]) << "the first entry pasted after itself";
    EXPECT_EQ(groups_bouquets, (std::vector<std::string>{"Small", "Quick"}));
}

}  // namespace
}  // namespace brenvik::ui

namespace brenvik::ui {
namespace {

// A click on a fav header sorts the bouquet itself, after asking: up first, then down; answering
// cancel keeps the order. The rows stay the document's entries.
TEST_F(MainListsTest, FavHeadersSortTheBouquet) {
    write_small_set(make_profile(0));
    std::vector<std::vector<std::string>> orders;
    std::vector<std::string> entries;
    run([&](Application& a) {
        ASSERT_TRUE(a.lists().show_bouquet_named("Small"));
        auto& fav = view(a, "fav_tree_view");
        const int service_column = 1;
        dialogs.response = Gtk::RESPONSE_CANCEL;
        test::click_header(fav, service_column);
        test::idle_round();  // the question is answered from the main loop
        orders.push_back(test::column_texts(fav, Column::FAV_SERVICE));
        dialogs.response = Gtk::RESPONSE_OK;
        test::click_header(fav, service_column);
        test::idle_round();
        orders.push_back(test::column_texts(fav, Column::FAV_SERVICE));
        test::click_header(fav, service_column);
        test::idle_round();
        orders.push_back(test::column_texts(fav, Column::FAV_SERVICE));
        const auto* bouquet = a.lists().document()->bouquet("Small:tv");
        EXPECT_EQ(document::entry_mismatch(*a.lists().document(), *bouquet), "");
        for (size_t i = 0; i < bouquet->records.size(); ++i) {
            entries.push_back(bouquet->records[i] == document::NO_RECORD
                                  ? std::string(document::missing_entry_text(bouquet->bouquet.services[i]))
                                  : std::string(bouquet->bouquet.services[i].name().value_or("")));
        }
    });
    const std::string missing = "1:0:1:99:99:1:C00000:0:0:0:";
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[0],
              (std::vector<std::string>{"Astra", "News", "My Bird", "Live", missing, "Hot Bird 2"}));
    EXPECT_EQ(orders[1],
              (std::vector<std::string>{missing, "Astra", "Hot Bird 2", "Live", "My Bird", "News"}));
    EXPECT_EQ(orders[2],
              (std::vector<std::string>{"News", "My Bird", "Live", "Hot Bird 2", "Astra", missing}));
    // The document holds the entries in the order shown (own names, stream and marker names).
    EXPECT_EQ(entries, (std::vector<std::string>{"News", "My Bird", "Live", "", "", missing}));
}

}  // namespace
}  // namespace brenvik::ui
