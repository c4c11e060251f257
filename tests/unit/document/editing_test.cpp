/*
 * Tests the editing operations of Document on the small set from edit_fixtures: pasting, cutting,
 * inserting and appending services, moving and sorting entries, deleting services, naming
 * bouquets, markers and spaces, renames, custom names, duplicate names and saving. Most cases load
 * a fresh document so one edit cannot leak into the next. Each compares texts() output with an
 * expected string and ends with expect_in_step, so the entries and their records still line up
 * after the edit. Refused edits must throw EditError, leave the entries as they were and tell the
 * change listener nothing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/errors.h"
#include "document/document.h"
#include "document/entry_texts.h"
#include "edit_fixtures.h"

namespace brenvik::document {
namespace {

// Pasted entries land after the first selected row; after the first row when none is selected;
// at the top of an empty bouquet.
TEST(Editing, PastePositions) {
    struct Case {
        const char* key;
        std::optional<size_t> first_selected;
        const char* expected;
    };
    // Rows 2 and 5 paste after C and after F; without a selection the copies go after A; an empty
    // bouquet gets them at the top.
    const Case cases[] = {
        {"a:tv", 2, "A B C B D D E F"},
        {"a:tv", std::nullopt, "A B D B C D E F"},
        {"a:tv", 5, "A B C D E F B D"},
        {"empty:tv", std::nullopt, "B D"},
        {"b:tv", 0, "C B D Old News 1:0:1:99:9:9:C00000:0:0:0: A"},
    };
    for (const auto& c : cases) {
        Document document = small_document();
        // Rows are given as 3 then 1 (D, B), yet every case shows "B D": copies keep the bouquet's
        // row order, not the order of the request.
        const auto copied = document.copy_entries("a:tv", {3, 1});
        document.paste_entries(c.key, c.first_selected, copied);
        EXPECT_EQ(texts(document, c.key), c.expected) << c.key;
        expect_in_step(document);
    }
}

// Streams and markers pasted twice get records of their own: renaming one copy leaves the other.
TEST(Editing, CutAndPasteOwnEntries) {
    Document document = small_document();
    // The row list is unordered and repeats 1, yet only rows 0 to 2 go (C, Old, News). The cut
    // comes back in row order.
    const auto cut = document.remove_entries("b:tv", {2, 0, 1, 1});
    EXPECT_EQ(texts(document, "b:tv"), "1:0:1:99:9:9:C00000:0:0:0: A");
    document.paste_entries("a:tv", std::nullopt, cut);
    // Both pastes land after row 0, so the second set of copies ends up above the first.
    document.paste_entries("a:tv", std::nullopt, cut);
    EXPECT_EQ(texts(document, "a:tv"), "A C Old News C Old News B C D E F");
    // Row 3 is the News of the second paste; row 6 keeps "News", so each pasted copy has its own
    // record.
    document.rename_entry("a:tv", 3, "Radio News");
    EXPECT_EQ(texts(document, "a:tv"), "A C Old Radio News C Old News B C D E F");
    expect_in_step(document);
}

// Services copied in keep their order: after the given row, at the top without one, at the end.
TEST(Editing, InsertServices) {
    struct Case {
        std::optional<size_t> after;
        bool at_end;
        const char* expected;
    };
    // F and A are given in that order and stay so: at the top, after row 1 (B), or after the last
    // row.
    const Case cases[] = {
        {std::nullopt, false, "F A A B C D E F"},
        {1, false, "A B F A C D E F"},
        {std::nullopt, true, "A B C D E F F A"},
    };
    for (const auto& c : cases) {
        Document document = small_document();
        const std::vector<RecordId> ids = {id_of(document, "F"), id_of(document, "A")};
        if (c.at_end) {
            document.append_services("a:tv", ids);
        } else {
            document.insert_services("a:tv", c.after, ids);
        }
        EXPECT_EQ(texts(document, "a:tv"), c.expected);
        expect_in_step(document);
    }
    Document document = small_document();
    document.append_services("empty:tv", {id_of(document, "E")});
    const auto& entry = bouquet_of(document, "empty:tv").bouquet.services.at(0);
    EXPECT_EQ(entry.data(), "5:1:2:820000");
    EXPECT_EQ(entry.raw(), "1:0:2:5:1:2:820000:0:0:0:");  // the radio type, as the writer writes it
}

// Moves take the selection as one block; a move with nowhere to go changes nothing.
TEST(Editing, MoveEntries) {
    struct Case {
        std::vector<size_t> selected;
        Move move;
        size_t cursor;
        const char* expected;
        std::vector<size_t> moved;
    };
    // Selected rows gather into one block. {3, 1} UP puts B and D at rows 0 and 1, and {1, 3} DOWN
    // puts them at 3 and 4. The returned rows are where the block ends up; a move that cannot go
    // anywhere returns the selection unchanged. PAGE_DOWN with cursor 99 stops at the last row.
    const Case cases[] = {
        {{0}, Move::UP, 0, "A B C D E F", {0}},
        {{5}, Move::DOWN, 5, "A B C D E F", {5}},
        {{4, 5}, Move::DOWN, 5, "A B C D E F", {4, 5}},
        {{0, 1, 2, 3, 4, 5}, Move::UP, 0, "A B C D E F", {0, 1, 2, 3, 4, 5}},
        {{3, 1}, Move::UP, 0, "B D A C E F", {0, 1}},
        {{1, 3}, Move::DOWN, 0, "A C E B D F", {3, 4}},
        {{0, 1}, Move::END, 4, "C D E A B F", {3, 4}},
        {{4, 5}, Move::HOME, 0, "E F A B C D", {0, 1}},
        {{1, 4}, Move::PAGE_UP, 3, "A C B E D F", {2, 3}},
        {{2}, Move::PAGE_DOWN, 99, "A B D E F C", {5}},
    };
    for (const auto& c : cases) {
        Document document = small_document();
        std::vector<Change> changes;
        document.set_change_listener([&](const Change& change) { changes.push_back(change); });
        EXPECT_EQ(document.move_entries("a:tv", c.selected, c.move, c.cursor), c.moved) << c.expected;
        EXPECT_EQ(texts(document, "a:tv"), c.expected);
        // Derived from the expected text: the listener must fire exactly once when the order
        // changes, and never otherwise.
        const bool moved = std::string(c.expected) != "A B C D E F";
        ASSERT_EQ(changes.size(), moved ? 1u : 0u) << c.expected;
        if (moved) {
            EXPECT_EQ(changes[0].bouquets, std::vector<std::string>{"a:tv"});
        }
        expect_in_step(document);
    }
}

// Only the given rows are sorted, among their own places; equal keys keep their order both ways.
TEST(Editing, SortEntries) {
    struct Case {
        std::vector<size_t> rows;
        SortBy by;
        bool descending;
        const char* expected;
    };
    // By position D comes first, then B and E, then A, C and F. Ties keep their row order even in
    // descending order, so the descending case is "A C F B E D" and not a reversal. With rows {1,
    // 3, 5}, only B, D and F trade places. With {3}, the whole bouquet is reversed, the same as
    // passing no rows.
    const Case cases[] = {
        {{}, SortBy::POSITION, false, "D B E A C F"},
        {{}, SortBy::POSITION, true, "A C F B E D"},
        {{1, 3, 5}, SortBy::POSITION, false, "A D C B E F"},
        {{0, 2, 5}, SortBy::POSITION, true, "A B C D E F"},
        {{0, 2, 4}, SortBy::NAME, true, "E B C D A F"},
        {{3}, SortBy::NAME, true, "F E D C B A"},
        {{}, SortBy::TYPE, false, "E A B C D F"},
        {{}, SortBy::NUMBER, true, "F E D C B A"},
    };
    for (const auto& c : cases) {
        Document document = small_document();
        document.sort_entries("a:tv", c.rows, c.by, c.descending);
        EXPECT_EQ(texts(document, "a:tv"), c.expected);
        expect_in_step(document);
    }

    // A custom name sorts by itself; a stream without a position, and a missing service by its
    // own text, come before every satellite.
    Document document = small_document();
    // "0 first" sorts before every letter, so F, holding that name, goes to the top.
    document.set_custom_name("a:tv", 5, "0 first");
    document.sort_entries("a:tv", {}, SortBy::NAME, false);
    EXPECT_EQ(texts(document, "a:tv"), "0 first A B C D E");
    document.sort_entries("b:tv", {}, SortBy::NAME, false);
    // The missing service sorts by its reference text, whose leading "1" comes before every
    // letter.
    EXPECT_EQ(texts(document, "b:tv"), "1:0:1:99:9:9:C00000:0:0:0: A C News Old");
    document.sort_entries("b:tv", {}, SortBy::POSITION, true);
    // Descending puts the entries without a satellite after A and C, and they keep the order the
    // name sort gave them.
    EXPECT_EQ(texts(document, "b:tv"), "A C 1:0:1:99:9:9:C00000:0:0:0: News Old");
}

TEST(Editing, PositionNumbers) {
    // East is positive and West negative; empty and unreadable text share -183, the lowest value
    // here, just below "C" and "T".
    const std::pair<const char*, double> cases[] = {{"", -183},      {"T", -181},    {"C", -182},
                                                    {"19.2E", 19.2}, {"5.0W", -5.0}, {"?E", -183}};
    for (const auto& [text, number] : cases) {
        EXPECT_DOUBLE_EQ(position_number(text), number) << text;
    }
}

// A deleted service leaves the services list and every bouquet; entries of other services stay.
TEST(Editing, DeleteServices) {
    Document document = small_document();
    const RecordId a = id_of(document, "A");
    // Taken before the delete, so the paste further down brings back an entry whose service no
    // longer exists.
    const auto copied = document.copy_entries("b:tv", {4});
    const Change change = document.delete_services({a});
    EXPECT_TRUE(change.services);
    EXPECT_EQ(change.bouquets, (std::vector<std::string>{"a:tv", "b:tv"}));
    EXPECT_EQ(texts(document, "a:tv"), "B C D E F");
    EXPECT_EQ(texts(document, "b:tv"), "C Old News 1:0:1:99:9:9:C00000:0:0:0:");
    EXPECT_EQ(document.service_rows().size(), 5u);
    // After the delete, the key that found A finds nothing.
    EXPECT_FALSE(document.find("1:2:3:C00000"));
    EXPECT_THROW(document.insert_services("a:tv", std::nullopt, {a}), EditError);
    EXPECT_THROW(document.rename_service(a, "Again"), EditError);
    // An entry of it pasted later shows the service as missing.
    document.paste_entries("empty:tv", std::nullopt, copied);
    EXPECT_EQ(bouquet_of(document, "empty:tv").records, std::vector<RecordId>{NO_RECORD});
    expect_in_step(document);
}

// New bouquet names, and names that are taken.
TEST(Editing, BouquetNames) {
    Document document = small_document();
    // Proposals are checked per group type: after "bouquet" is taken in TV, radio is still offered
    // "bouquet".
    EXPECT_EQ(document.propose_bouquet_name("tv"), "bouquet");
    EXPECT_EQ(document.add_bouquet(0, 0, document.propose_bouquet_name("tv")), "bouquet:tv");
    EXPECT_EQ(document.propose_bouquet_name("radio"), "bouquet");
    // The second proposal is "bouquet1", added at index 4, the end; the next free one is then
    // "bouquet2".
    document.add_bouquet(0, 4, document.propose_bouquet_name("tv"));
    EXPECT_EQ(document.propose_bouquet_name("tv"), "bouquet2");
    std::vector<std::string> names;
    for (const auto& bouquet : document.groups()[0].bouquets) {
        names.push_back(bouquet.bouquet.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"bouquet", "a", "b", "empty", "bouquet1"}));

    // " a " is trimmed before the check, so it collides with "a"; a name of blanks and newlines
    // counts as empty. Group keys are refused as bouquets. A removal with one bad key is refused
    // whole.
    const std::pair<std::function<void()>, const char*> refused[] = {
        {[&] { document.add_bouquet(0, 0, " a "); }, "A bouquet with that name exists!"},
        {[&] { document.rename_bouquet("b:tv", "a"); }, "A bouquet with that name exists!"},
        {[&] { document.add_bouquet(0, 0, " \n "); }, "The name is empty, please try again!"},
        {[&] { document.rename_bouquet("Bouquets (TV):tv", "x"); },
         "\"Bouquets (TV)\" is a group of bouquets, not a bouquet."},
        {[&] {
             document.remove_bouquets({"b:tv", "Bouquets (TV):tv"});
         },
         "\"Bouquets (TV)\" is a group of bouquets, not a bouquet."},
        {[&] {
             document.remove_bouquets({"b:tv", "none:tv"});
         },
         "There is no bouquet \"none:tv\"."},
    };
    for (const auto& [edit, text] : refused) {
        try {
            edit();
            ADD_FAILURE() << "accepted, expected: " << text;
        } catch (const EditError& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
    // Still five: the refused removals took neither "b" nor anything else.
    EXPECT_EQ(document.bouquet_count(), 5u);

    // A renamed bouquet keeps its entries and its file.
    document.rename_bouquet("a:tv", "Re\nnamed");
    EXPECT_EQ(document.bouquet("a:tv"), nullptr);
    EXPECT_EQ(bouquet_of(document, "Renamed:tv").bouquet.file, "a");
    EXPECT_EQ(texts(document, "Renamed:tv"), "A B C D E F");
    document.remove_bouquets({"bouquet:tv", "Renamed:tv"});
    EXPECT_EQ(document.bouquet_count(), 3u);
    expect_in_step(document);
}

// Every refused edit leaves the document as it was.
TEST(Editing, RefusedEditsChangeNothing) {
    Document document = small_document();
    int changes = 0;
    document.set_change_listener([&](const Change&) { ++changes; });
    // Each edit holds one bad part: row 6 or 9 in a bouquet of six rows, a group key, an unknown
    // bouquet, id 999, NO_RECORD, or a blank marker. Renames and custom names are refused on a
    // missing service, on row 6 and on a stream.
    const std::function<void()> edits[] = {
        [&] {
            document.remove_entries("a:tv", {0, 6});
        },
        [&] { document.move_entries("Bouquets (TV):tv", {0}, Move::DOWN, 0); },
        [&] {
            document.sort_entries("a:tv", {1, 9}, SortBy::NAME, false);
        },
        [&] { document.paste_entries("none:tv", std::nullopt, {}); },
        [&] { document.insert_services("a:tv", 6, {0}); },
        [&] {
            document.insert_services("a:tv", 0, {0, 999});
        },
        [&] { document.insert_marker("a:tv", std::nullopt, " \t "); },
        [&] { document.insert_space("a:tv", 6); },
        [&] { document.rename_entry("b:tv", 3, "x"); },  // a missing service
        [&] { document.rename_entry("a:tv", 6, "x"); },
        [&] { document.set_custom_name("b:tv", 1, "x"); },  // a stream
        [&] {
            document.delete_services({0, NO_RECORD});
        },
    };
    for (const auto& edit : edits) {
        EXPECT_THROW(edit(), EditError);
    }
    // No listener call at all: a refused edit tells nothing, even if part of its input was good.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(texts(document, "a:tv"), "A B C D E F");
    EXPECT_EQ(texts(document, "b:tv"), "C Old News 1:0:1:99:9:9:C00000:0:0:0: A");
    EXPECT_EQ(document.service_rows().size(), 6u);
    // Checks the message text as well, which the throw loop above does not.
    try {
        document.insert_marker("a:tv", std::nullopt, "   ");
        ADD_FAILURE() << "a marker of blanks was inserted";
    } catch (const EditError& e) {
        EXPECT_STREQ(e.what(), "The text of marker is empty, please try again!");
    }
}

// Markers and spaces go before the first selected row, at the top without one.
TEST(Editing, MarkersAndSpaces) {
    Document document = small_document();
    // The marker text is trimmed and loses its CR and LF, so "  Films\r\nand more " becomes
    // "Filmsand more"; it goes before C at row 2.
    document.insert_marker("a:tv", 2, "  Films\r\nand more ");
    document.insert_marker("a:tv", std::nullopt, "News");
    // The space shows as an empty text, hence the double blank after "News".
    document.insert_space("a:tv", 1);
    EXPECT_EQ(texts(document, "a:tv"), "News  A B Filmsand more C D E F");
    const auto& entries = bouquet_of(document, "a:tv").bouquet.services;
    // Markers are numbered in the order they were inserted in this run: "Films" got 1 and "News"
    // 2, though "News" now sits above it.
    EXPECT_EQ(entries[4].data(), "1:64:1:0:0:0:0:0:0:0::Filmsand more\n#DESCRIPTION Filmsand more");
    EXPECT_EQ(entries[0].data(), "1:64:2:0:0:0:0:0:0:0::News\n#DESCRIPTION News");
    EXPECT_EQ(entries[1].data(), "1:832:D:0:0:0:0:0:0:0:");
    expect_in_step(document);
}

// Renaming a stream or marker changes only the name in its reference.
TEST(Editing, RenamedReferences) {
    struct Case {
        const char* text;
        bool describe;
        const char* expected;
    };
    // Only the name field after the URL changes, and a "#DESCRIPTION" line changes along with it.
    // A reference without a name field gains ":New"; one without the field's colon gains "::New".
    // For a marker with describe set, everything after "::" is replaced, "Old:er" included, and a
    // description line is added.
    const Case cases[] = {
        {STREAM, false, "4097:0:1:0:0:0:0:0:0:0:http%3a//example.org%3a8080/Old/live:New"},
        {"4097:0:1:0:0:0:0:0:0:0:http%3a//host/Old:Old\n#DESCRIPTION Old", false,
         "4097:0:1:0:0:0:0:0:0:0:http%3a//host/Old:New\n#DESCRIPTION New"},
        {"4097:0:1:0:0:0:0:0:0:0:http%3a//host/Old\n#DESCRIPTION Old", false,
         "4097:0:1:0:0:0:0:0:0:0:http%3a//host/Old\n#DESCRIPTION New"},
        {"4097:0:1:0:0:0:0:0:0:0:http%3a//host/Old", false, "4097:0:1:0:0:0:0:0:0:0:http%3a//host/Old:New"},
        {"4097:0:1:0:0:0:0:0:0:0", false, "4097:0:1:0:0:0:0:0:0:0::New"},
        {"1:64:3:0:0:0:0:0:0:0::Old:er", true, "1:64:3:0:0:0:0:0:0:0::New\n#DESCRIPTION New"},
        {"1:64:0:0:0:0:0:0:0:0:\n#DESCRIPTION Old", true, "1:64:0:0:0:0:0:0:0:0:\n#DESCRIPTION New"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(renamed_reference(c.text, "New", c.describe), c.expected) << c.text;
    }

    Document document = small_document();
    // The trailing newline is dropped, leaving "New" in the reference.
    document.rename_entry("b:tv", 1, "New\n");
    document.rename_entry("b:tv", 2, "Sport");
    const DocBouquet& b = bouquet_of(document, "b:tv");
    EXPECT_EQ(b.bouquet.services[1].data(),
              "4097:0:1:0:0:0:0:0:0:0:http%3a//example.org%3a8080/Old/live:New");
    // The record's key is the reference without the name, so the stream's record survives the
    // rename.
    EXPECT_EQ(document.record(b.records[1]).data_id(),
              "4097:0:1:0:0:0:0:0:0:0:http%3a//example.org%3a8080/Old/live");
    EXPECT_EQ(texts(document, "b:tv"), "C New Sport 1:0:1:99:9:9:C00000:0:0:0: A");
    // A DVB entry renames its service, which every list shows.
    document.rename_entry("b:tv", 0, "Charlie");
    EXPECT_EQ(texts(document, "a:tv"), "A B Charlie D E F");
    EXPECT_EQ(document.record(*document.find("3:2:3:C00000")).service(), "Charlie");
    expect_in_step(document);
}

// A DVB entry's own name; the service's own name, or none, drops it.
TEST(Editing, CustomNames) {
    Document document = small_document();
    // "B" is the service's own name, so setting it drops the custom name just as nullopt does;
    // "Other" replaces "Mine" in place.
    const std::pair<std::optional<std::string_view>, const char*> cases[] = {
        {"Mine", "1:0:1:2:1:2:820000:0:0:0::Mine\n#DESCRIPTION Mine"},
        {"B", "1:0:1:2:1:2:820000:0:0:0:"},
        {"Other", "1:0:1:2:1:2:820000:0:0:0::Other\n#DESCRIPTION Other"},
        {std::nullopt, "1:0:1:2:1:2:820000:0:0:0:"},
    };
    for (const auto& [name, raw] : cases) {
        document.set_custom_name("a:tv", 1, name);
        const auto& bouquet = bouquet_of(document, "a:tv");
        EXPECT_EQ(bouquet.bouquet.services[1].raw(), raw);
        // A custom name is reported exactly when the raw text carries a "#DESCRIPTION" line.
        EXPECT_EQ(document.custom_name(bouquet, 1).has_value(),
                  std::string_view(raw).find("#") != std::string::npos);
    }
    expect_in_step(document);
}

// On a real set: deleting a service empties every bouquet of it; a block moves to the end.
TEST(Editing, RealSetDeleteAndMove) {
    Document document =
        load_folder(FIXTURES + "e2-vhannibal-hotbird-dtt-lombardia/", SettingsType::ENIGMA_2, 4);
    const auto& bouquets = document.groups().at(0).bouquets;
    // Takes the first TV bouquet with at least four entries whose first entry is a DVB service
    // with a record, so deleting it has something to count and the move has room.
    const auto found = std::find_if(bouquets.begin(), bouquets.end(), [](const DocBouquet& bouquet) {
        return bouquet.records.size() >= 4 && bouquet.bouquet.services[0].type == BqServiceType::DEFAULT &&
               bouquet.records[0] != NO_RECORD;
    });
    ASSERT_NE(found, bouquets.end());
    const DocBouquet& first = *found;
    const std::string key = first.key();
    const RecordId shown = first.records[0];
    const auto shows = [&](RecordId id) {
        size_t count = 0;
        for (const auto& group : document.groups()) {
            for (const auto& bouquet : group.bouquets) {
                count += static_cast<size_t>(std::count(bouquet.records.begin(), bouquet.records.end(), id));
            }
        }
        return count;
    };
    const size_t entries = first.records.size();
    const size_t rows = document.service_rows().size();
    ASSERT_GE(shows(shown), 1u);
    document.delete_services({shown});
    EXPECT_EQ(shows(shown), 0u);
    EXPECT_EQ(document.service_rows().size(), rows - 1);

    const DocBouquet& after = bouquet_of(document, key);
    // Rows 0 and 2 are not next to each other, so the move also has to close a gap; `after` is
    // read again after the move, so the move must change the bouquet in place.
    const std::vector<RecordId> block = {after.records[0], after.records[2]};
    const size_t size = after.records.size();
    EXPECT_EQ(size, entries - 1);
    EXPECT_EQ(document.move_entries(key, {0, 2}, Move::END, size - 1),
              (std::vector<size_t>{size - 2, size - 1}));
    EXPECT_EQ(std::vector<RecordId>(after.records.end() - 2, after.records.end()), block);
    expect_in_step(document);
}

// Edited bouquets are saved as the document holds them: new entries, markers, spaces, own names
// and renamed streams read back the same.
TEST(Editing, SavedAsEdited) {
    Document document = small_document();
    // Colons inside a marker name and a stream name check that the written references still read
    // back the same.
    document.insert_marker("a:tv", 1, "Films: new");
    document.insert_space("a:tv", std::nullopt);
    document.set_custom_name("a:tv", 3, "Mine");
    document.rename_entry("b:tv", 1, "New: name");
    document.rename_entry("b:tv", 2, "Sport");
    document.append_services("b:tv", {id_of(document, "E"), id_of(document, "B")});
    document.paste_entries("empty:tv", std::nullopt, document.copy_entries("b:tv", {1, 2, 3}));
    // Group 1 is radio, so the new bouquet's key is "Added:radio".
    document.add_bouquet(1, 0, "Added");
    document.insert_services("Added:radio", std::nullopt, {id_of(document, "E")});
    expect_written_as_held(document);

    Document neutrino = load_folder(FIXTURES + "neutrino-pathauf-astra192/", SettingsType::NEUTRINO_MP, 0);
    const size_t fav = 1;
    ASSERT_EQ(neutrino.groups()[fav].type, "tv");
    const auto key = neutrino.add_bouquet(fav, 0, neutrino.propose_bouquet_name("tv"));
    const auto& rows = neutrino.service_rows();
    // Rows 3 and 0 are given in that order, so the read-back also checks the order of inserted
    // services.
    neutrino.insert_services(key, std::nullopt, {rows[3], rows[0]});
    expect_written_as_held(neutrino, "bouquet");
}

// Names shown twice or more, own names counted as shown; markers, spaces and entries without a
// record are not names.
TEST(Editing, DuplicateNames) {
    Document document = small_document();
    EXPECT_TRUE(document.duplicate_names("a:tv").empty());
    // Pasting a copy of A above row 0 shows A twice; in "b", two more copies of the marker are
    // pasted.
    document.paste_entries("a:tv", 0, document.copy_entries("a:tv", {0}));
    document.paste_entries("b:tv", 0, document.copy_entries("b:tv", {2, 2}));
    EXPECT_EQ(document.duplicate_names("a:tv"), std::set<std::string>{"A"});
    EXPECT_TRUE(document.duplicate_names("b:tv").empty()) << "markers are not names";
    // An own name that another entry's service has.
    document.set_custom_name("a:tv", 2, "C");
    EXPECT_EQ(document.duplicate_names("a:tv"), (std::set<std::string>{"A", "C"}));
    // An unknown bouquet key gives an empty set instead of throwing.
    EXPECT_TRUE(document.duplicate_names("no such:tv").empty());
}

}  // namespace
}  // namespace brenvik::document
