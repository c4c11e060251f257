#include "document/drop.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/errors.h"
#include "base/files.h"
#include "document/document.h"
#include "document/picons.h"
#include "edit_fixtures.h"
#include "test_env.h"

namespace brenvik::document {
namespace {

// The small set with the TV group holding a, b, empty, c and d, and the radio group r1 and r2.
Document seven_bouquets() {
    Document document = small_document();
    document.add_bouquet(0, 3, "c");
    document.add_bouquet(0, 4, "d");
    document.add_bouquet(1, 0, "r1");
    document.add_bouquet(1, 1, "r2");
    return document;
}

// The lists' own texts come back as they were made; anything else names no rows.
TEST(Drop, SelectionTexts) {
    const DragSelection made{DragSource::BOUQUETS, {{0, 3}, {1, 0}}};
    const auto text = selection_text(made);
    EXPECT_EQ(text, "0:3,1:0::::bouquets_tree_store");
    const auto back = parse_selection(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->source, DragSource::BOUQUETS);
    EXPECT_EQ(back->rows, made.rows);
    EXPECT_EQ(parse_selection("3,7::::services_list_store")->rows, (std::vector<RowPath>{{3}, {7}}));

    for (const char* garbage :
         {"", "hello", "3,7", "::::services_list_store", "3,7::::", "3,7::::other_store",
          "3,,7::::fav_list_store", "-1::::fav_list_store", "1e3::::fav_list_store",
          "0:x::::bouquets_tree_store", "99999999999999999999::::fav_list_store", "3 ::::fav_list_store",
          "0::::services_list_store::::x"}) {
        EXPECT_FALSE(parse_selection(garbage)) << garbage;
    }
    // Rows beyond the list, or tree paths in a flat list, name nothing there.
    const auto flat = parse_selection("0,4::::fav_list_store");
    EXPECT_EQ(list_rows(*flat, 5), (std::vector<size_t>{0, 4}));
    EXPECT_FALSE(list_rows(*flat, 4));
    EXPECT_FALSE(list_rows(*parse_selection("0:1::::fav_list_store"), 5));
}

// Files from a file manager, the picon manager's two URIs, and the lists' rows reach the targets
// that take them; everything else is nothing.
TEST(Drop, Plans) {
    using Kind = DropPlan::Kind;
    struct Case {
        DropTarget target;
        const char* text;
        std::vector<std::string> uris;
        Kind kind;
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {DropTarget::SERVICES,
         "file:///home/me/My%20Lists/\r\n",
         {},
         Kind::OPEN_OR_IMPORT,
         "/home/me/My Lists/",
         ""},
        {DropTarget::INFO_PANEL, "file://localhost/tmp/set.zip", {}, Kind::OPEN, "/tmp/set.zip", ""},
        {DropTarget::BOUQUETS,
         "file:///tmp/userbouquet.a.tv",
         {},
         Kind::IMPORT_BOUQUET,
         "/tmp/userbouquet.a.tv",
         ""},
        {DropTarget::SERVICES, "file:///a\r\nfile:///b\r\n", {}, Kind::OPEN_OR_IMPORT, "/a", ""},
        {DropTarget::SERVICES, "", {"file:///tmp/set/"}, Kind::OPEN_OR_IMPORT, "/tmp/set/", ""},
        {DropTarget::FAV, "file:///tmp/set/", {}, Kind::NONE, "", ""},
        {DropTarget::SERVICES, "file://otherhost/tmp/set", {}, Kind::NONE, "", ""},
        {DropTarget::SERVICES, "file://", {}, Kind::NONE, "", ""},
        {DropTarget::SERVICES, "file:///tmp/a%00b", {}, Kind::NONE, "", ""},
        {DropTarget::SERVICES, "http://example.org/", {}, Kind::NONE, "", ""},
        {DropTarget::FAV, "1,2::::services_list_store", {}, Kind::INSERT_ROWS, "", ""},
        {DropTarget::FAV, "1::::fav_list_store", {}, Kind::INSERT_ROWS, "", ""},
        {DropTarget::FAV, "0:1::::bouquets_tree_store", {}, Kind::NONE, "", ""},
        {DropTarget::FAV, "0::::alt_list_store", {}, Kind::NONE, "", ""},
        {DropTarget::SERVICES, "1::::fav_list_store", {}, Kind::NONE, "", ""},
        {DropTarget::BOUQUETS, "0:1::::bouquets_tree_store", {}, Kind::MOVE_BOUQUETS, "", ""},
        {DropTarget::BOUQUETS, "1::::services_list_store", {}, Kind::NONE, "", ""},
        {DropTarget::BOUQUETS, "some text", {}, Kind::NONE, "", ""},
        {DropTarget::ALTERNATIVES, "1,2::::services_list_store", {}, Kind::ADD_ALTERNATIVES, "", ""},
        {DropTarget::ALTERNATIVES, "0::::fav_list_store", {}, Kind::ADD_ALTERNATIVES, "", ""},
        {DropTarget::ALTERNATIVES, "2,0::::alt_list_store", {}, Kind::MOVE_ALTERNATIVES, "", ""},
        {DropTarget::ALTERNATIVES, "0:1::::bouquets_tree_store", {}, Kind::NONE, "", ""},
        {DropTarget::ALTERNATIVES, "file:///tmp/set/", {}, Kind::NONE, "", ""},
        {DropTarget::ALTERNATIVES, "", {"file:///p/logo.png", "file:///p/"}, Kind::NONE, "", ""},
        {DropTarget::FAV,
         "",
         {"file:///p/logo.png", "file:///home/me/picons"},
         Kind::ASSIGN_PICON,
         "/p/logo.png",
         "/home/me/picons/"},
        {DropTarget::SERVICES, "", {"file:///p/logo.png", "http://x/"}, Kind::NONE, "", ""},
        {DropTarget::BOUQUETS, "", {"file:///p/logo.png", "file:///p/"}, Kind::NONE, "", ""},
        {DropTarget::FAV, "", {}, Kind::NONE, "", ""},
    };
    for (const auto& c : cases) {
        const auto plan = plan_drop(c.target, c.text, c.uris);
        EXPECT_EQ(plan.kind, c.kind) << c.text;
        EXPECT_EQ(plan.path, c.path) << c.text;
        EXPECT_EQ(plan.folder, c.folder) << c.text;
    }
}

// Services dropped on a bouquet go after the drop row; its own rows move before it.
TEST(Drop, RowsOntoTheFavList) {
    Document document = small_document();
    const RecordId e = id_of(document, "E");
    const RecordId d = id_of(document, "D");
    EXPECT_EQ(drop_services(document, "empty:tv", {e, d}, std::nullopt), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(texts(document, "empty:tv"), "E D");
    EXPECT_EQ(drop_services(document, "empty:tv", {id_of(document, "A")}, 0), (std::vector<size_t>{1}));
    EXPECT_EQ(texts(document, "empty:tv"), "E A D");

    EXPECT_EQ(drop_entries(document, "a:tv", {4, 5}, 1), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(texts(document, "a:tv"), "A E F B C D");
    EXPECT_EQ(drop_entries(document, "a:tv", {0}, std::nullopt), (std::vector<size_t>{5}));
    EXPECT_EQ(texts(document, "a:tv"), "E F B C D A");
    expect_in_step(document);
}

// Bouquets dropped within their group follow the drop row; into another group they go before it
// and take its type; a group row or garbage among the rows changes nothing past it.
TEST(Drop, BouquetsWithinAndBetweenGroups) {
    struct Case {
        std::vector<RowPath> dragged;
        RowPath target;
        const char* tv;
        const char* radio;
        std::vector<RowPath> rows;
    };
    const Case cases[] = {
        // 1 and 2 of the group onto 5: ..., 5, 1, 2.
        {{{0, 0}, {0, 1}}, {0, 4}, "empty c d a b", "r1 r2", {{0, 3}, {0, 4}}},
        {{{0, 3}, {0, 4}}, {0, 0}, "a c d b empty", "r1 r2", {{0, 1}, {0, 2}}},
        {{{0, 1}}, {0, 1}, "a b empty c d", "r1 r2", {{0, 1}}},
        // A TV bouquet onto the radio group's first: before it, a radio bouquet now.
        {{{0, 2}}, {1, 0}, "a b c d", "empty r1 r2", {{1, 0}}},
        {{{0, 3}, {0, 4}}, {1, 1}, "a b empty", "r1 c d r2", {{1, 1}, {1, 2}}},
        // Rows before a group row are taken, the rest are not.
        {{{0, 3}, {1}, {0, 4}}, {1, 0}, "a b empty d", "c r1 r2", {{1, 0}}},
        {{{0}, {0, 4}}, {1, 0}, "a b empty c d", "r1 r2", {}},
        // Onto a group with bouquets: nothing; rows that are not the tree's: nothing.
        {{{0, 0}}, {1}, "a b empty c d", "r1 r2", {}},
        {{{0, 9}}, {1, 0}, "a b empty c d", "r1 r2", {}},
        {{{0, 0}}, {5, 0}, "a b empty c d", "r1 r2", {}},
        {{{0, 0}}, {}, "a b empty c d", "r1 r2", {}},
    };
    for (const auto& c : cases) {
        Document document = seven_bouquets();
        const std::string a = texts(document, "a:tv");
        EXPECT_EQ(drop_bouquets(document, c.dragged, c.target), c.rows) << c.tv << " | " << c.radio;
        EXPECT_EQ(bouquet_names(document, 0), c.tv);
        EXPECT_EQ(bouquet_names(document, 1), c.radio);
        expect_in_step(document);
        const auto* moved = document.bouquet("a:tv");
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(texts(document, "a:tv"), a);
    }
}

// Into a group without bouquets the rows become its bouquets, with its type; a name the type
// already has is numbered, and the moved bouquet keeps its entries and file.
TEST(Drop, BouquetsIntoAnEmptyGroupAndNameClashes) {
    Document document = small_document();
    const std::string a = texts(document, "a:tv");
    EXPECT_EQ(drop_bouquets(document, {{0, 0}, {0, 1}}, {1}), (std::vector<RowPath>{{1, 0}, {1, 1}}));
    EXPECT_EQ(bouquet_names(document, 0), "empty");
    EXPECT_EQ(bouquet_names(document, 1), "a b");
    EXPECT_EQ(texts(document, "a:radio"), a);
    EXPECT_EQ(bouquet_of(document, "a:radio").bouquet.file, "a");
    EXPECT_EQ(bouquet_of(document, "a:radio").bouquet.type, "radio");

    document.add_bouquet(0, 1, "a");
    EXPECT_EQ(drop_bouquets(document, {{0, 1}}, {1, 0}), (std::vector<RowPath>{{1, 0}}));
    EXPECT_EQ(bouquet_names(document, 1), "a1 a b");
    EXPECT_EQ(bouquet_of(document, "a:radio").bouquet.file, "a");
    expect_in_step(document);
}

// A move the target group cannot take is refused whole: Neutrino web TV holds one list.
TEST(Drop, RefusedMoveLeavesTheTree) {
    Document document = new_configuration(SettingsType::NEUTRINO_MP, 0);
    document.add_bouquet(1, 0, "one");
    document.add_bouquet(1, 1, "two");
    EXPECT_THROW(drop_bouquets(document, {{1, 0}, {1, 1}}, {2}), EditError);
    EXPECT_EQ(bouquet_names(document, 1), "one two");
    EXPECT_EQ(bouquet_names(document, 2), "");
    expect_in_step(document);
}

// A folder dropped and combined: its bouquets come after the list's own under free names, and
// the services they name that the list lacks come once each; the rest of the list is untouched.
TEST(Drop, ImportCombinesAnotherFolder) {
    Document into = small_document();
    const RecordId a = id_of(into, "A");
    into.delete_services({a, id_of(into, "D")});
    const std::string b_before = texts(into, "b:tv");
    const size_t rows = into.service_rows().size();
    std::vector<Change> changes;
    into.set_change_listener([&](const Change& change) { changes.push_back(change); });

    const auto counts = into.import_data(small_document());
    EXPECT_EQ(counts.services, 2u);  // A (named by a and b) and D
    EXPECT_EQ(counts.bouquets, 3u);
    EXPECT_EQ(counts.skipped, 0u);
    EXPECT_EQ(into.service_rows().size(), rows + 2);
    EXPECT_EQ(bouquet_names(into, 0), "a b empty a1 b1 empty1");
    EXPECT_EQ(texts(into, "a1:tv"), "A B C D E F");
    EXPECT_EQ(texts(into, "b:tv"), b_before) << "the list's own bouquets keep what they had";
    EXPECT_EQ(bouquet_of(into, "a1:tv").bouquet.file, std::nullopt);
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.front().services);
    expect_in_step(into);

    EXPECT_THROW(into.import_data(new_configuration(SettingsType::NEUTRINO_MP, 0)), EditError);
}

// A dropped bouquet file of the group's type comes in under its own name; a file of another
// type, or whose entries name nothing of the list, is refused.
TEST(Drop, ImportBouquetFile) {
    Document document = small_document();
    const std::string folder = test::temp_folder("drop");
    test::write_text(folder + "userbouquet.mine.tv",
                     "#NAME Mine\n#SERVICE 1:0:1:6:2:3:C00000:0:0:0:\n#SERVICE 1:0:1:77:7:7:C00000:0:0:0:\n");
    test::write_text(folder + "userbouquet.gone.tv", "#NAME Gone\n#SERVICE 1:0:1:77:7:7:C00000:0:0:0:\n");
    test::write_text(folder + "userbouquet.mine.radio", "#NAME Mine\n#SERVICE 1:0:2:5:1:2:820000:0:0:0:\n");

    EXPECT_EQ(document.import_bouquet_file(0, folder + "userbouquet.mine.tv"), "Mine:tv");
    EXPECT_EQ(bouquet_names(document, 0), "a b empty Mine");
    EXPECT_EQ(bouquet_of(document, "Mine:tv").records.size(), 2u);
    EXPECT_EQ(bouquet_of(document, "Mine:tv").records[1], NO_RECORD);
    const std::pair<size_t, const char*> refused[] = {{0, "userbouquet.gone.tv"},
                                                      {0, "userbouquet.mine.radio"},
                                                      {0, "bouquets.tv"},
                                                      {7, "userbouquet.mine.tv"}};
    for (const auto& [group, name] : refused) {
        EXPECT_THROW(document.import_bouquet_file(group, folder + name), EditError) << name;
    }
    EXPECT_EQ(document.import_bouquet_file(1, folder + "userbouquet.mine.radio"), "Mine:radio");
    expect_in_step(document);
}

// A dropped picon is copied under each service's picon name; names that would leave the folder,
// the image itself and a source that is no png are passed over or refused.
TEST(Drop, AssignPicon) {
    const std::string folder = test::temp_folder("picons");
    test::write_text(folder + "logo.png", "PNG bytes");
    const std::string target = folder + "picon/";
    const auto written = assign_picon(folder + "logo.png", target,
                                      {"1_0_1_A.png", "../escape.png", "1_0_1_A.png", "1_0_1_B.png", ""});
    EXPECT_EQ(written, (std::vector<std::string>{target + "1_0_1_A.png", target + "1_0_1_B.png"}));
    EXPECT_EQ(read_file(target + "1_0_1_B.png"), "PNG bytes");
    EXPECT_FALSE(std::filesystem::exists(folder + "escape.png"));
    EXPECT_TRUE(assign_picon(folder + "logo.png", folder, {"logo.png"}).empty());
    EXPECT_EQ(read_file(folder + "logo.png"), "PNG bytes");

    test::write_text(folder + "logo.jpg", "JPEG");
    EXPECT_THROW(assign_picon(folder + "logo.jpg", target, {"x.png"}), EditError);
    EXPECT_THROW(assign_picon(folder + "missing.png", target, {"x.png"}), EditError);
}

}  // namespace
}  // namespace brenvik::document
