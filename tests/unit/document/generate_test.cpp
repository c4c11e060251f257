/*
 * Tests the two ways of making bouquets from a list of shown service records, make_bouquets_by
 * (one bouquet per value) and make_bouquet_of (one named value), grouped by position, type or
 * package. Most tests start from small_document(), whose group 0 already holds the bouquets "a b
 * empty"; the last loads a Neutrino fixture folder. Results are read back through the fixture
 * helpers bouquet_names and texts, and expect_in_step and expect_written_as_held check the
 * document stays consistent and writable. Refusals are EditError throws that leave the groups as
 * they were.
 */
#include <gtest/gtest.h>

#include "base/errors.h"
#include "document/document.h"
#include "edit_fixtures.h"

namespace brenvik::document {
namespace {

// Keeps the order of names, so the shown order reaches the document as given; a repeated name
// gives a repeated id.
std::vector<RecordId> ids_of(const Document& document, const std::vector<std::string>& names) {
    std::vector<RecordId> ids;
    for (const auto& name : names) {
        ids.push_back(id_of(document, name));
    }
    return ids;
}

// Bouquets for each value of the services shown, in ascending order of the value, each holding
// its services in the order shown; a filter that shows one position makes one bouquet.
TEST(Generate, EachValueOfTheServicesShown) {
    struct Case {
        std::vector<std::string> shown;
        GroupBy by;
        const char* names;
        const char* first_entries;
    };
    // New bouquets are appended after the existing "a b empty". The first key's entries follow the
    // shown order, not the record order: shown F..A gives "E B", while shown A, C, F gives "A C
    // F".
    const Case cases[] = {
        {{"F", "E", "D", "C", "B", "A"}, GroupBy::POSITION, "a b empty 13.0E 19.2E 5.0W", "E B"},
        {{"A", "C", "F"}, GroupBy::POSITION, "a b empty 19.2E", "A C F"},
        {{"A", "E", "B"}, GroupBy::TYPE, "a b empty Radio TV", "E"},
        {{"B", "A"}, GroupBy::PACKAGE, "a b empty Test", "B A"},
        {{}, GroupBy::POSITION, "a b empty", ""},
    };
    for (const auto& c : cases) {
        Document document = small_document();
        const auto keys = document.make_bouquets_by(ids_of(document, c.shown), c.by);
        EXPECT_EQ(bouquet_names(document, 0), c.names);
        // The empty-filter case returns no keys, and front() on an empty vector is undefined.
        if (!keys.empty()) {
            EXPECT_EQ(texts(document, keys.front()), c.first_entries);
        }
        expect_in_step(document);
    }
}

// A value some bouquet is named already makes no second one: skipped among many, refused alone.
TEST(Generate, NamesTakenAreLeftAlone) {
    Document document = small_document();
    const auto all = ids_of(document, {"A", "B", "C", "D", "E", "F"});
    // The returned key is the name with ":tv" appended; that key is what texts and the bulk call's
    // result use.
    EXPECT_EQ(document.make_bouquet_of(all, GroupBy::POSITION, "13.0E"), "13.0E:tv");
    EXPECT_EQ(texts(document, "13.0E:tv"), "B E");
    try {
        document.make_bouquet_of(all, GroupBy::POSITION, "13.0E");
        ADD_FAILURE() << "a second bouquet of the name";
    } catch (const EditError& e) {
        EXPECT_STREQ(e.what(), "A bouquet with that name exists!");
    }
    // Only the two positions still free come back; 13.0E is skipped silently.
    const auto keys = document.make_bouquets_by(all, GroupBy::POSITION);
    EXPECT_EQ(keys, (std::vector<std::string>{"19.2E:tv", "5.0W:tv"}));
    EXPECT_EQ(bouquet_names(document, 0), "a b empty 13.0E 19.2E 5.0W");
    expect_written_as_held(document);
}

// Lists without the group new bouquets go into refuse, and change nothing.
TEST(Generate, WithoutTheGroupItIsRefused) {
    // A document made by the constructor alone is refused even with nothing shown.
    Document empty(SettingsType::ENIGMA_2, 4);
    EXPECT_THROW(empty.make_bouquets_by({}, GroupBy::POSITION), EditError);
    Document neutrino = new_configuration(SettingsType::NEUTRINO_MP, 0);
    auto groups = neutrino.groups();
    // Keeps only the first group of a fresh Neutrino configuration, so the group the bouquet would
    // go into is missing.
    groups.resize(1);
    neutrino.set_groups(groups, false);
    EXPECT_THROW(neutrino.make_bouquet_of({}, GroupBy::TYPE, "TV"), EditError);
    EXPECT_EQ(neutrino.groups().size(), 1U);
}

TEST(Generate, NeutrinoBouquetsGoIntoTheSecondGroup) {
    Document document = load_folder(FIXTURES + "neutrino-pathauf-astra192/", SettingsType::NEUTRINO_MP, 0);
    const size_t before = document.groups()[1].bouquets.size();
    const auto& rows = document.service_rows();
    // Takes at most 50 rows; std::min keeps the iterator in range if the fixture has fewer.
    const std::vector<RecordId> shown(rows.begin(), rows.begin() + std::min<size_t>(rows.size(), 50));
    const auto keys = document.make_bouquets_by(shown, GroupBy::TYPE);
    ASSERT_FALSE(keys.empty());
    // Every new bouquet lands in groups()[1], so its count grows by exactly the number of keys.
    EXPECT_EQ(document.groups()[1].bouquets.size(), before + keys.size());
    for (const auto& key : keys) {
        EXPECT_FALSE(bouquet_of(document, key).records.empty()) << key;
    }
    expect_in_step(document);
    expect_written_as_held(document, keys.front());
}

}  // namespace
}  // namespace brenvik::document
