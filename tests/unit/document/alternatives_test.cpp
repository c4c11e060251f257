#include "document/alternatives.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/errors.h"
#include "document/document.h"
#include "edit_fixtures.h"
#include "formats/facade.h"
#include "test_env.h"

namespace brenvik::document {
namespace {

std::string alt_line(const char* part) {
    return std::string("#SERVICE 1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.") + part +
           ".tv\" ORDER BY bouquet\n";
}

// The small set, its bouquet "empty" holding two alternatives entries read from files: de01 (A, C)
// and de02 (B), then the service F.
std::string alternatives_set() {
    const std::string folder = small_set();
    test::write_text(folder + "userbouquet.empty.tv", "#NAME empty\n" + alt_line("de01") + alt_line("de02") +
                                                          "#SERVICE 1:0:1:6:2:3:C00000:0:0:0:\n");
    test::write_text(folder + "alternatives.de01.tv",
                     "#NAME A alt\n#SERVICE 1:0:1:1:2:3:C00000:0:0:0:\n#SERVICE 1:0:1:3:2:3:C00000:0:0:0:\n");
    test::write_text(folder + "alternatives.de02.tv", "#NAME B alt\n#SERVICE 1:0:1:2:1:2:820000:0:0:0:\n");
    return folder;
}

Document alternatives_document() {
    return load_folder(alternatives_set(), SettingsType::ENIGMA_2, 4);
}

// The names of the services of an entry's alternatives, as its record holds them.
std::string alternatives_of(const Document& document, const std::string& key, size_t position) {
    const Service& record = document.record(bouquet_of(document, key).records.at(position));
    std::string out;
    for (const auto& alternative : record.alternatives) {
        const auto id = document.find(alternative.fav_id());
        out += (out.empty() ? "" : " ") + std::string(id ? document.record(*id).service() : "?");
    }
    return out;
}

std::string part_of(const Document& document, const std::string& key, size_t position) {
    return std::string(bouquet_of(document, key).bouquet.services.at(position).data());
}

// The file parts of a bouquet's alternatives entries, joined with blanks.
std::string parts_of(const Document& document, const std::string& key) {
    std::string out;
    for (const auto& entry : bouquet_of(document, key).bouquet.services) {
        if (entry.type == BqServiceType::ALT) {
            out += (out.empty() ? "" : " ") + std::string(entry.data());
        }
    }
    return out;
}

// Saves the document's bouquets into a new folder, returns it.
std::string saved(const Document& document) {
    const ReceiverFormat& format = format_for(document.kind());
    const std::string folder = test::temp_folder("saved");
    format.write_bouquets(
        folder, format.groups_for_save(document.groups_as_read(), document.services_as_read()), false);
    return folder;
}

// A new alternatives entry takes the first part of "deNN" that no alternatives entry of its
// bouquet's type uses; the other type's parts are free. The entry becomes the kind ALT with the
// service as its one alternative, the record named after the bouquet and the service.
TEST(Alternatives, AddTakesTheFirstFreePartOfTheType) {
    struct Case {
        bool radio;  // in a radio bouquet holding the service E
        const char* key;
        size_t position;
        const char* part;
        const char* name;
    };
    const Case cases[] = {
        {false, "a:tv", 0, "de03", "A"},
        {false, "empty:tv", 2, "de03", "F"},
        {true, "r:radio", 0, "de01", "E"},
    };
    for (const auto& c : cases) {
        Document document = alternatives_document();
        if (c.radio) {
            document.add_bouquet(1, 0, "r");
            document.append_services("r:radio", {id_of(document, "E")});
        }
        const std::string service_key(document.record(id_of(document, c.name)).fav_id());
        const std::string id = document.add_alternatives(c.key, c.position);
        EXPECT_EQ(id, "alternatives_" + std::string(c.key) + "_" + service_key);
        EXPECT_EQ(part_of(document, c.key, c.position), c.part) << c.key;
        const Service& record = document.record(bouquet_of(document, c.key).records[c.position]);
        EXPECT_EQ(record.service_type(), "ALT");
        EXPECT_EQ(record.fav_id(), id);
        EXPECT_EQ(record.service(), c.name);
        EXPECT_EQ(alternatives_of(document, c.key, c.position), c.name);
        EXPECT_TRUE(document.modified());
        expect_in_step(document);
    }
}

// Only a DVB entry of a service becomes alternatives, and a bouquet holds one of each service.
TEST(Alternatives, AddRefused) {
    struct Case {
        const char* key;
        size_t position;
        const char* error;
    };
    const Case cases[] = {
        {"b:tv", 1, "Operation not allowed in this context!"},  // a stream
        {"b:tv", 2, "Operation not allowed in this context!"},  // a marker
        {"empty:tv", 0, "Operation not allowed in this context!"},
        {"b:tv", 3, "The service of this entry is missing from the services list."},
        {"a:tv", 9, "The selected row is no longer in the bouquet."},
    };
    for (const auto& c : cases) {
        Document document = alternatives_document();
        const std::string before = texts(document, c.key);
        try {
            document.add_alternatives(c.key, c.position);
            ADD_FAILURE() << c.key << " " << c.position << " was not refused";
        } catch (const EditError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_EQ(texts(document, c.key), before);
        EXPECT_FALSE(document.modified());
    }
}

TEST(Alternatives, SecondEntryOfTheSameServiceRefused) {
    Document document = small_document();
    document.append_services("empty:tv", {id_of(document, "C"), id_of(document, "C")});
    document.add_alternatives("empty:tv", 0);
    try {
        document.add_alternatives("empty:tv", 1);
        ADD_FAILURE() << "a second entry of C";
    } catch (const EditError& error) {
        EXPECT_STREQ(error.what(), "A similar service is already in this list!");
    }
    EXPECT_EQ(bouquet_of(document, "empty:tv").bouquet.services[1].type, BqServiceType::DEFAULT);
    // The same service in another bouquet is another entry.
    document.add_alternatives("b:tv", 0);
    EXPECT_EQ(parts_of(document, "empty:tv") + " " + parts_of(document, "b:tv"), "de01 de02");
    expect_in_step(document);
}

// Appending skips what is no service (markers, spaces, alternatives entries, a missing service);
// streams and services come in the order given. What is appended changes what a save writes.
TEST(Alternatives, AppendSkipsWhatIsNoService) {
    Document document = alternatives_document();
    const auto& b = bouquet_of(document, "b:tv");
    const RecordId stream = b.records[1];
    const RecordId marker = b.records[2];
    const RecordId alt = bouquet_of(document, "empty:tv").records[1];
    document.insert_space("b:tv", 0);
    const RecordId space = bouquet_of(document, "b:tv").records[0];
    document.set_saved(document.content_hash(), document.revision());

    const size_t added = document.append_alternatives(
        "empty:tv", 1, {marker, id_of(document, "D"), space, NO_RECORD, stream, alt, id_of(document, "A")});
    EXPECT_EQ(added, 3u);
    EXPECT_EQ(alternatives_of(document, "empty:tv", 1), "B D Old A");
    EXPECT_EQ(bouquet_of(document, "empty:tv").bouquet.services[1].alternatives[2].type, BqServiceType::IPTV);
    EXPECT_TRUE(document.modified());
    EXPECT_EQ(document.append_alternatives("empty:tv", 1, {marker, space}), 0u);
    EXPECT_THROW(document.append_alternatives("empty:tv", 2, {id_of(document, "A")}), EditError);
    expect_in_step(document);

    // Written to its own file and read back in order, the stream with its reference.
    const std::string folder = saved(document);
    const auto read = get_bouquets(folder, SettingsType::ENIGMA_2);
    const auto& entry = read[0].bouquets[2].services[1];
    ASSERT_EQ(entry.type, BqServiceType::ALT);
    ASSERT_EQ(entry.alternatives.size(), 4u);
    EXPECT_EQ(entry.alternatives[2].type, BqServiceType::IPTV);
    EXPECT_EQ(entry.alternatives[2].data(), STREAM);
}

// Moved alternatives go before the drop row in the order dragged, to the end without one; the
// entry's record follows (the fav list shows the first alternative's picon).
TEST(Alternatives, Move) {
    struct Case {
        std::vector<size_t> moved;
        std::optional<size_t> before;
        const char* order;
        std::vector<size_t> placed;
    };
    const Case cases[] = {
        {{1}, 0, "C A B D", {0}},       {{0, 1}, std::nullopt, "B D A C", {2, 3}},
        {{3, 0}, 2, "C D A B", {1, 2}}, {{1, 2}, 1, "A C B D", {1, 2}},  // onto one of its own rows: in place
        {{3}, 3, "A C B D", {3}},
    };
    for (const auto& c : cases) {
        Document document = alternatives_document();
        document.append_alternatives("empty:tv", 0, {id_of(document, "B"), id_of(document, "D")});
        ASSERT_EQ(alternatives_of(document, "empty:tv", 0), "A C B D");
        const uint64_t revision = document.revision();
        EXPECT_EQ(document.move_alternatives("empty:tv", 0, c.moved, c.before), c.placed);
        EXPECT_EQ(alternatives_of(document, "empty:tv", 0), c.order);
        EXPECT_EQ(document.revision() != revision, std::string(c.order) != "A C B D");
        EXPECT_EQ(bouquet_of(document, "empty:tv").bouquet.services[0].alternatives.size(), 4u);
        expect_in_step(document);
    }
    Document document = alternatives_document();
    EXPECT_THROW(document.move_alternatives("empty:tv", 0, {2}, std::nullopt), EditError);
    EXPECT_THROW(document.move_alternatives("empty:tv", 0, {0}, 5), EditError);
}

// Removing some alternatives keeps the rest in order; removing every one makes the entry the
// plain entry of the first removed service again, saved as such.
TEST(Alternatives, Remove) {
    Document document = alternatives_document();
    document.append_alternatives("empty:tv", 0, {id_of(document, "B"), id_of(document, "D")});
    document.remove_alternatives("empty:tv", 0, {2, 0});
    EXPECT_EQ(alternatives_of(document, "empty:tv", 0), "C D");
    expect_in_step(document);

    document.remove_alternatives("empty:tv", 0, {1, 0});
    const auto& bouquet = bouquet_of(document, "empty:tv");
    EXPECT_EQ(bouquet.bouquet.services[0].type, BqServiceType::DEFAULT);
    EXPECT_EQ(bouquet.records[0], id_of(document, "C"));
    EXPECT_EQ(texts(document, "empty:tv"), "C B alt F");
    expect_in_step(document);
    expect_written_as_held(document);
    EXPECT_THROW(document.remove_alternatives("empty:tv", 0, {0}), EditError);

    // A new entry turned back restores its service, and a new one may take its key again.
    Document made = small_document();
    made.add_alternatives("a:tv", 2);
    made.remove_alternatives("a:tv", 2, {0});
    EXPECT_EQ(texts(made, "a:tv"), "A B C D E F");
    EXPECT_EQ(bouquet_of(made, "a:tv").records[2], id_of(made, "C"));
    made.add_alternatives("a:tv", 2);
    expect_in_step(made);
}

// A copy of an alternatives entry (pasted, in a pasted bouquet, imported) takes a part of its
// own: sharing one, both would be written to one file and one list lost. A cut entry keeps its
// part, which is free again.
TEST(Alternatives, CopiesTakeTheirOwnPart) {
    Document document = alternatives_document();
    document.paste_entries("a:tv", 0, document.copy_entries("empty:tv", {0, 1}));
    EXPECT_EQ(parts_of(document, "a:tv"), "de03 de04");
    EXPECT_EQ(parts_of(document, "empty:tv"), "de01 de02");
    expect_in_step(document);

    const auto cut = document.remove_entries("empty:tv", {0});
    document.paste_entries("b:tv", std::nullopt, cut);
    EXPECT_EQ(parts_of(document, "b:tv"), "de01");

    document.paste_bouquets(0, std::nullopt, document.copy_bouquets({"a:tv"}));
    EXPECT_EQ(parts_of(document, "a1:tv"), "de05 de06");
    expect_in_step(document);

    // Every list saved and read back.
    const auto read = get_bouquets(saved(document), SettingsType::ENIGMA_2);
    std::set<std::string> files;
    size_t entries = 0;
    for (const auto& bouquet : read[0].bouquets) {
        for (const auto& entry : bouquet.services) {
            if (entry.type == BqServiceType::ALT) {
                ++entries;
                files.emplace(entry.data());
                EXPECT_FALSE(entry.alternatives.empty()) << bouquet.name << " " << entry.data();
            }
        }
    }
    EXPECT_EQ(entries, 6u);
    EXPECT_EQ(files.size(), 6u);

    Document imported = alternatives_document();
    imported.import_data(alternatives_document());
    std::set<std::string> parts;
    for (const auto& bouquet : imported.groups()[0].bouquets) {
        for (const auto& entry : bouquet.bouquet.services) {
            if (entry.type == BqServiceType::ALT) {
                EXPECT_TRUE(parts.emplace(entry.data()).second) << bouquet.key() << " " << entry.data();
            }
        }
    }
    EXPECT_EQ(parts.size(), 4u);
    expect_in_step(imported);
}

// A deleted service leaves the alternatives it was in; an entry of deleted services only goes.
TEST(Alternatives, DeletedServicesLeaveAlternatives) {
    Document document = alternatives_document();
    const auto change = document.delete_services({id_of(document, "A"), id_of(document, "B")});
    EXPECT_EQ(alternatives_of(document, "empty:tv", 0), "C");
    EXPECT_EQ(texts(document, "empty:tv"), "A alt F");
    EXPECT_NE(std::find(change.bouquets.begin(), change.bouquets.end(), "empty:tv"), change.bouquets.end());
    expect_in_step(document);
    expect_written_as_held(document);
}

}  // namespace
}  // namespace brenvik::document
