#include <gtest/gtest.h>

#include <functional>

#include "base/errors.h"
#include "document/document.h"
#include "edit_fixtures.h"

namespace brenvik::document {
namespace {

// The names of the groups, joined with blanks.
std::string group_names(const Document& document) {
    std::string out;
    for (const auto& group : document.groups()) {
        out += (out.empty() ? "" : " ") + group.name;
    }
    return out;
}

// The small set with the TV group holding a, b, empty, c and d.
Document five_bouquets() {
    Document document = small_document();
    document.add_bouquet(0, 3, "c");
    document.add_bouquet(0, 4, "d");
    return document;
}

// Bouquet rows move within their group as one block, as entries do; at the edge nothing moves.
TEST(BouquetTree, MoveBouquets) {
    struct Case {
        std::vector<size_t> selected;
        Move move;
        size_t cursor;
        const char* expected;
        std::vector<size_t> moved;
    };
    const Case cases[] = {
        {{0}, Move::UP, 0, "a b empty c d", {0}},
        {{0, 2}, Move::UP, 0, "a b empty c d", {0, 2}},
        {{4}, Move::DOWN, 4, "a b empty c d", {4}},
        {{3, 4}, Move::DOWN, 0, "a b empty c d", {3, 4}},
        {{0, 1, 2, 3, 4}, Move::END, 4, "a b empty c d", {0, 1, 2, 3, 4}},
        {{}, Move::DOWN, 0, "a b empty c d", {}},
        {{3, 1}, Move::UP, 0, "b c a empty d", {0, 1}},
        {{1, 3}, Move::DOWN, 0, "a empty d b c", {3, 4}},
        {{0, 1}, Move::END, 4, "empty c d a b", {3, 4}},
        {{3, 4}, Move::HOME, 0, "c d a b empty", {0, 1}},
        {{1, 4}, Move::PAGE_UP, 3, "a empty b d c", {2, 3}},
        {{1}, Move::PAGE_DOWN, 99, "a empty c d b", {4}},
    };
    for (const auto& c : cases) {
        Document document = five_bouquets();
        std::vector<Change> changes;
        document.set_change_listener([&](const Change& change) { changes.push_back(change); });
        EXPECT_EQ(document.move_bouquets(0, c.selected, c.move, c.cursor), c.moved) << c.expected;
        EXPECT_EQ(bouquet_names(document, 0), c.expected);
        const bool moved = std::string(c.expected) != "a b empty c d";
        ASSERT_EQ(changes.size(), moved ? 1u : 0u) << c.expected;
        if (moved) {
            EXPECT_TRUE(changes[0].tree);
        }
        // Moved bouquets keep their entries and are found by their keys where they are now.
        EXPECT_EQ(texts(document, "a:tv"), "A B C D E F");
        expect_in_step(document);
    }
}

// Group rows move as one block; nothing moves when every group is selected.
TEST(BouquetTree, MoveGroups) {
    struct Case {
        std::vector<size_t> selected;
        Move move;
        size_t cursor;
        const char* expected;
        std::vector<size_t> moved;
    };
    const Case cases[] = {
        {{0}, Move::UP, 0, "Providers FAV WEBTV", {0}},
        {{2}, Move::DOWN, 2, "Providers FAV WEBTV", {2}},
        {{0, 2}, Move::DOWN, 0, "Providers FAV WEBTV", {0, 2}},
        {{2, 0, 1}, Move::HOME, 0, "Providers FAV WEBTV", {0, 1, 2}},
        {{1, 2}, Move::UP, 0, "FAV WEBTV Providers", {0, 1}},
        {{0}, Move::DOWN, 0, "FAV Providers WEBTV", {1}},
        {{0}, Move::END, 2, "FAV WEBTV Providers", {2}},
        {{2}, Move::PAGE_UP, 1, "Providers WEBTV FAV", {1}},
        {{0, 1}, Move::PAGE_DOWN, 5, "WEBTV Providers FAV", {1, 2}},
    };
    for (const auto& c : cases) {
        Document document = new_configuration(SettingsType::NEUTRINO_MP, 0);
        const auto key = document.add_bouquet(1, 0, "mine");
        std::vector<Change> changes;
        document.set_change_listener([&](const Change& change) { changes.push_back(change); });
        EXPECT_EQ(document.move_groups(c.selected, c.move, c.cursor), c.moved) << c.expected;
        EXPECT_EQ(group_names(document), c.expected);
        const bool moved = std::string(c.expected) != "Providers FAV WEBTV";
        ASSERT_EQ(changes.size(), moved ? 1u : 0u) << c.expected;
        if (moved) {
            EXPECT_TRUE(changes[0].tree);
        }
        expect_in_step(document);
        ASSERT_NE(document.bouquet(key), nullptr);
        EXPECT_EQ(document.bouquet(key)->bouquet.name, "mine");
    }
}

// A cut bouquet pasted back has its entries and their own names, and keeps its file.
TEST(BouquetTree, CutAndPasteRestores) {
    Document document = small_document();
    document.set_custom_name("a:tv", 1, "Mine");
    const std::string a = texts(document, "a:tv");
    const std::string b = texts(document, "b:tv");
    ASSERT_NE(a.find("Mine"), std::string::npos);
    std::vector<Change> changes;
    document.set_change_listener([&](const Change& change) { changes.push_back(change); });

    auto cut = document.take_bouquets({"b:tv", "a:tv", "b:tv"});
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].key(), "a:tv");  // in tree order
    EXPECT_EQ(bouquet_names(document, 0), "empty");
    EXPECT_EQ(document.bouquet("a:tv"), nullptr);
    expect_in_step(document);

    document.paste_bouquets(0, 0, std::move(cut));
    EXPECT_EQ(bouquet_names(document, 0), "empty a b");
    EXPECT_EQ(texts(document, "a:tv"), a);
    EXPECT_EQ(texts(document, "b:tv"), b);
    EXPECT_EQ(bouquet_of(document, "a:tv").bouquet.file, "a");
    EXPECT_EQ(bouquet_of(document, "b:tv").bouquet.file, "b");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].tree && changes[1].tree);
    expect_in_step(document);

    // A service deleted while its bouquet was cut shows as missing when the bouquet comes back.
    cut = document.take_bouquets({"a:tv"});
    const RecordId gone = id_of(document, "A");
    document.delete_services({gone});
    document.paste_bouquets(0, std::nullopt, std::move(cut));
    EXPECT_EQ(bouquet_of(document, "a:tv").records.at(0), NO_RECORD);
    expect_in_step(document);
}

// A copy pasted beside its original takes the first free name, a file of its own and records of
// its own: renaming the copy's stream leaves the original's.
TEST(BouquetTree, CopyBesideItsOriginal) {
    Document document = small_document();
    const std::string b = texts(document, "b:tv");
    const auto copies = document.copy_bouquets({"b:tv"});
    document.paste_bouquets(0, 1, copies);
    document.paste_bouquets(0, 1, copies);
    EXPECT_EQ(bouquet_names(document, 0), "a b b2 b1 empty");
    for (const char* key : {"b1:tv", "b2:tv"}) {
        EXPECT_EQ(texts(document, key), b) << key;
        EXPECT_EQ(bouquet_of(document, key).bouquet.file, std::nullopt) << key;
    }
    EXPECT_EQ(bouquet_of(document, "b:tv").bouquet.file, "b");

    document.rename_entry("b1:tv", 1, "Copied");
    EXPECT_NE(texts(document, "b1:tv"), b);
    EXPECT_EQ(texts(document, "b:tv"), b);
    EXPECT_EQ(texts(document, "b2:tv"), b);
    expect_in_step(document);
}

// A bouquet pasted into another group takes its type; a name the type has is numbered there.
TEST(BouquetTree, PastedBouquetsTakeTheGroupType) {
    Document document = small_document();
    const std::string a = texts(document, "a:tv");
    document.paste_bouquets(1, std::nullopt, document.take_bouquets({"a:tv"}));
    document.paste_bouquets(1, 0, document.copy_bouquets({"b:tv"}));
    document.paste_bouquets(1, std::nullopt, document.copy_bouquets({"b:tv"}));
    EXPECT_EQ(bouquet_names(document, 0), "b empty");
    EXPECT_EQ(bouquet_names(document, 1), "a b b1");
    EXPECT_EQ(document.bouquet("a:tv"), nullptr);
    const DocBouquet& moved = bouquet_of(document, "a:radio");
    EXPECT_EQ(moved.bouquet.type, "radio");
    EXPECT_EQ(moved.bouquet.file, "a");
    EXPECT_EQ(texts(document, "a:radio"), a);
    // The copy of the same name in the other group still saves to a file of its own.
    EXPECT_EQ(bouquet_of(document, "b:radio").bouquet.file, std::nullopt);
    EXPECT_EQ(bouquet_of(document, "b:radio").bouquet.type, "radio");
    expect_in_step(document);
}

// Neutrino groups take only what their file holds: web TV one list of streams, the others services.
TEST(BouquetTree, NeutrinoGroupsHoldWhatTheirFilesHold) {
    Document document = load_folder(FIXTURES + "neutrino-pathauf-astra192/", SettingsType::NEUTRINO_MP, 0);
    ASSERT_EQ(group_names(document), "Providers FAV WEBTV");
    ASSERT_TRUE(document.groups()[2].bouquets.empty());
    const std::string fav = document.groups()[1].bouquets.at(0).key();
    const std::string provider = document.groups()[0].bouquets.at(0).key();
    const auto empty = document.add_bouquet(1, 0, "empty");

    int changes = 0;
    document.set_change_listener([&](const Change&) { ++changes; });
    const std::pair<std::function<void()>, const char*> refused[] = {
        {[&] { document.paste_bouquets(2, std::nullopt, document.copy_bouquets({fav})); },
         "Web TV holds streams only."},
        {[&] {
             document.paste_bouquets(2, std::nullopt, document.copy_bouquets({empty, fav}));
         },
         "Web TV holds one list of streams."},
    };
    for (const auto& [edit, text] : refused) {
        try {
            edit();
            ADD_FAILURE() << "accepted, expected: " << text;
        } catch (const EditError& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(document.groups()[2].bouquets.empty());

    // An empty list fits web TV; a second one does not.
    document.paste_bouquets(2, std::nullopt, document.copy_bouquets({empty}));
    EXPECT_EQ(bouquet_names(document, 2), "empty");
    EXPECT_THROW(document.paste_bouquets(2, 0, document.copy_bouquets({empty})), EditError);
    // A provider's bouquet is services, which a favourites bouquet holds.
    const std::string services = texts(document, provider);
    document.paste_bouquets(1, 0, document.copy_bouquets({provider}));
    const DocBouquet& pasted = document.groups()[1].bouquets.at(1);
    EXPECT_EQ(pasted.bouquet.type, "tv");
    EXPECT_EQ(texts(document, pasted.key()), services);
    expect_in_step(document);
}

// Every refused edit leaves the tree as it was.
TEST(BouquetTree, RefusedEditsChangeNothing) {
    Document document = small_document();
    // An index marker, as an Enigma2 index holds them.
    auto groups = document.groups();
    DocBouquet marker;
    marker.bouquet.name = "Sport";
    marker.bouquet.type = "marker";
    groups[0].bouquets.push_back(marker);
    document.set_groups(std::move(groups), false);
    const auto copies = document.copy_bouquets({"a:tv"});
    int changes = 0;
    document.set_change_listener([&](const Change&) { ++changes; });

    const std::pair<std::function<void()>, const char*> refused[] = {
        {[&] {
             document.copy_bouquets({"a:tv", "Bouquets (TV):tv"});
         },
         "\"Bouquets (TV)\" is a group of bouquets, not a bouquet."},
        {[&] {
             document.take_bouquets({"a:tv", "none:tv"});
         },
         "There is no bouquet \"none:tv\"."},
        {[&] {
             document.take_bouquets({"a:tv", "Sport:marker"});
         },
         "The bouquet \"Sport\" is kept as it was read."},
        {[&] { document.copy_bouquets({"Sport:marker"}); }, "The bouquet \"Sport\" is kept as it was read."},
        {[&] { document.paste_bouquets(2, std::nullopt, copies); }, "There is no such group of bouquets."},
        {[&] { document.paste_bouquets(0, 4, copies); }, "The selected bouquet is no longer in the group."},
        {[&] {
             auto pasted = copies;
             pasted.push_back(marker);
             document.paste_bouquets(1, std::nullopt, pasted);
         },
         "The bouquet \"Sport\" is kept as it was read."},
        {[&] { document.move_bouquets(2, {0}, Move::UP, 0); }, "There is no such group of bouquets."},
        {[&] {
             document.move_bouquets(0, {1, 4}, Move::UP, 0);
         },
         "The selected bouquets are no longer in the group."},
        {[&] {
             document.move_groups({0, 2}, Move::DOWN, 0);
         },
         "The selected groups are no longer in the tree."},
    };
    for (const auto& [edit, text] : refused) {
        try {
            edit();
            ADD_FAILURE() << "accepted, expected: " << text;
        } catch (const EditError& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(group_names(document), "Bouquets (TV) Bouquets (Radio)");
    EXPECT_EQ(bouquet_names(document, 0), "a b empty Sport");
    EXPECT_EQ(bouquet_names(document, 1), "");
    expect_in_step(document);

    // The marker row itself moves among the bouquets, as the index lists it.
    document.move_bouquets(0, {3}, Move::HOME, 0);
    EXPECT_EQ(bouquet_names(document, 0), "Sport a b empty");
}

// Moved and pasted bouquets are saved in their new places with their entries.
TEST(BouquetTree, SavedInTheirNewPlaces) {
    Document document = small_document();
    document.set_custom_name("a:tv", 1, "Mine");
    document.move_bouquets(0, {1}, Move::UP, 0);
    document.paste_bouquets(0, 0, document.copy_bouquets({"a:tv"}));
    document.paste_bouquets(1, std::nullopt, document.take_bouquets({"b:tv"}));
    ASSERT_EQ(bouquet_names(document, 0), "a1 a empty");
    ASSERT_EQ(bouquet_names(document, 1), "b");
    expect_written_as_held(document);

    Document neutrino = load_folder(FIXTURES + "neutrino-pathauf-astra192/", SettingsType::NEUTRINO_MP, 0);
    const size_t last = neutrino.groups()[1].bouquets.size() - 1;
    neutrino.move_bouquets(1, {last}, Move::HOME, 0);
    const auto made = neutrino.add_bouquet(0, 0, "made");
    neutrino.insert_services(made, std::nullopt, {neutrino.service_rows()[3], neutrino.service_rows()[0]});
    neutrino.paste_bouquets(1, 0, neutrino.take_bouquets({made}));
    ASSERT_EQ(neutrino.groups()[1].bouquets.at(1).key(), "made:tv");
    expect_written_as_held(neutrino, "made");
}

}  // namespace
}  // namespace brenvik::document
