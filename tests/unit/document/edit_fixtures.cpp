/*
 * Builds a small Enigma2 settings folder on disk, loads it as a Document, and gives the document
 * tests shared helpers built on it. The helpers render a bouquet's entries or a group's bouquet
 * names as blank-joined text, and look up bouquets and services, throwing when one is absent. Two
 * checkers compare the document with itself: expect_in_step walks every bouquet to see its entries
 * agree with its records and its key finds it. expect_written_as_held writes the groups through
 * the receiver format into a fresh temp folder, reads them back and compares them entry by entry.
 */
#include "edit_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "formats/facade.h"
#include "test_env.h"

namespace brenvik::document {
namespace {

// Three transponder blocks, then six services A to F, each as a reference line and a name line,
// all ending in "end" lines.
std::string lamedb() {
    std::string text =
        "eDVB services /4/\ntransponders\n"
        "00c00000:0002:0003\n\ts 11720000:27500000:0:2:192:2:0\n/\n"
        "00820000:0001:0002\n\ts 10832000:22000000:1:3:130:2:0\n/\n"
        "0dde0000:0004:0005\n\ts 11000000:27500000:0:2:-50:2:0\n/\n"
        "end\nservices\n";
    const char* services[] = {"0001:00c00000:0002:0003:1:0\nA\n", "0002:00820000:0001:0002:1:0\nB\n",
                              "0003:00c00000:0002:0003:1:0\nC\n", "0004:0dde0000:0004:0005:1:0\nD\n",
                              "0005:00820000:0001:0002:2:0\nE\n", "0006:00c00000:0002:0003:1:0\nF\n"};
    for (const char* service : services) {
        // Every service gets the same "p:Test" tail line, so a test can find any service's tail by
        // the text "\nX\np:Test\n" with X its name.
        text += std::string(service) + "p:Test\n";
    }
    return text + "end\n";
}

// The references of A and C, shared so that "b" holds the very services that "a" holds at rows 0
// and 2.
constexpr const char* REF_A = "#SERVICE 1:0:1:1:2:3:C00000:0:0:0:\n";
constexpr const char* REF_C = "#SERVICE 1:0:1:3:2:3:C00000:0:0:0:\n";

// The entry's texts with the marker and space numbers left out: the writer numbers them anew.
std::string comparable_data(const BouquetService& entry) {
    std::string data(entry.data());
    if (entry.type == BqServiceType::MARKER || entry.type == BqServiceType::SPACE) {
        // Needs at least four colons; the third and fourth fields are swapped for N. For
        // "1:64:1:0:0:0:0:0:0:0::News", first is 4 and last is 8, so ":1:0" becomes ":N:N", giving
        // "1:64:N:N:0:0:0:0:0:0::News".
        const auto first = data.find(':', data.find(':') + 1);
        const auto last = data.find(':', data.find(':', first + 1) + 1);
        data.replace(first, last - first, ":N:N");
    }
    return data;
}

}  // namespace

// The key order in the TV index gives the TV group the bouquet order "a b empty". The reference
// with 99 in "b" has no service in lamedb, so it loads as a missing service.
std::string small_set() {
    const std::string folder = test::temp_folder("set");
    test::write_text(folder + "lamedb", lamedb());
    std::string index = "#NAME Bouquets (TV)\n";
    for (const char* key : {"a", "b", "empty"}) {
        index += std::string("#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.") + key +
                 ".tv\" ORDER BY bouquet\n";
    }
    test::write_text(folder + "bouquets.tv", index);
    test::write_text(folder + "bouquets.radio", "#NAME Bouquets (Radio)\n");
    test::write_text(folder + "userbouquet.a.tv",
                     std::string("#NAME a\n") + REF_A + "#SERVICE 1:0:1:2:1:2:820000:0:0:0:\n" + REF_C +
                         "#SERVICE 1:0:1:4:4:5:DDE0000:0:0:0:\n#SERVICE 1:0:2:5:1:2:820000:0:0:0:\n"
                         "#SERVICE 1:0:1:6:2:3:C00000:0:0:0:\n");
    test::write_text(folder + "userbouquet.b.tv",
                     std::string("#NAME b\n") + REF_C + "#SERVICE " + STREAM +
                         "\n#SERVICE 1:64:1:0:0:0:0:0:0:0::News\n#DESCRIPTION News\n"
                         "#SERVICE 1:0:1:99:9:9:C00000:0:0:0:\n" +
                         REF_A);
    test::write_text(folder + "userbouquet.empty.tv", "#NAME empty\n");
    return folder;
}

Document small_document() {
    return load_folder(small_set(), SettingsType::ENIGMA_2, 4);
}

std::string bouquet_names(const Document& document, size_t group) {
    std::string out;
    for (const auto& bouquet : document.groups().at(group).bouquets) {
        // A blank goes only between names, so a group without bouquets gives an empty string.
        out += (out.empty() ? "" : " ") + bouquet.bouquet.name;
    }
    return out;
}

const DocBouquet& bouquet_of(const Document& document, const std::string& key) {
    const DocBouquet* bouquet = document.bouquet(key);
    if (!bouquet) {
        throw std::runtime_error("no bouquet " + key);
    }
    return *bouquet;
}

// Loops over the records while indexing the entries, so the two lists must be the same length;
// expect_in_step checks that. For "b" this gives "C Old News 1:0:1:99:9:9:C00000:0:0:0: A".
std::string texts(const Document& document, const std::string& key) {
    const DocBouquet& bouquet = bouquet_of(document, key);
    std::string out;
    for (size_t i = 0; i < bouquet.records.size(); ++i) {
        const auto& entry = bouquet.bouquet.services[i];
        std::string_view text;
        // A custom name wins over the service's name; an entry without a record falls back to its
        // own stored text.
        if (const auto custom = document.custom_name(bouquet, i)) {
            text = *custom;
        } else if (bouquet.records[i] != NO_RECORD) {
            text = document.record(bouquet.records[i]).service();
        } else {
            // Keeps the first line only, dropping any "#DESCRIPTION" line; with no newline, find
            // gives npos and substr takes the whole text.
            text = entry.raw().substr(0, entry.raw().find('\n'));
        }
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

void expect_in_step(const Document& document) {
    for (const auto& group : document.groups()) {
        for (const auto& bouquet : group.bouquets) {
            EXPECT_EQ(entry_mismatch(document, bouquet), "") << bouquet.key();
            // Comparing addresses catches a key index that still points at a moved, renamed or
            // removed bouquet.
            EXPECT_EQ(document.bouquet(bouquet.key()), &bouquet);
        }
    }
}

// A linear search of the services rows; the first row with that name wins, and a name absent from
// every row throws.
RecordId id_of(const Document& document, std::string_view name) {
    for (const RecordId id : document.service_rows()) {
        if (document.record(id).service() == name) {
            return id;
        }
    }
    throw std::runtime_error("no service " + std::string(name));
}

void expect_written_as_held(const Document& document, std::optional<std::string> made) {
    const ReceiverFormat& format = format_for(document.kind());
    const std::string folder = test::temp_folder("saved");
    // Writes from the groups and services as the document holds them, after the format's own save
    // preparation, the same path a save takes.
    format.write_bouquets(
        folder, format.groups_for_save(document.groups_as_read(), document.services_as_read()), false);
    const auto read = get_bouquets(folder, document.kind());
    // Group counts must match first, because the loops below index both sides by group.
    ASSERT_EQ(read.size(), document.groups().size());
    for (size_t g = 0; g < read.size(); ++g) {
        const auto& held = document.groups()[g].bouquets;
        if (held.empty() && read[g].type == "webtv") {
            // Neutrino reads an empty web TV file as one empty list.
            ASSERT_LE(read[g].bouquets.size(), 1u);
            EXPECT_TRUE(read[g].bouquets.empty() || read[g].bouquets[0].services.empty());
            continue;
        }
        ASSERT_EQ(read[g].bouquets.size(), held.size()) << read[g].name;
        for (size_t b = 0; b < held.size(); ++b) {
            const auto& written = read[g].bouquets[b];
            EXPECT_EQ(written.name, held[b].bouquet.name);
            ASSERT_EQ(written.services.size(), held[b].bouquet.services.size()) << written.name;
            for (size_t i = 0; i < written.services.size(); ++i) {
                const auto& back = written.services[i];
                const auto& entry = held[b].bouquet.services[i];
                EXPECT_EQ(back.type, entry.type) << written.name << " " << i;
                // Marker and space numbers are normalised on both sides, since the writer
                // renumbers them.
                EXPECT_EQ(comparable_data(back), comparable_data(entry)) << written.name << " " << i;
                EXPECT_EQ(back.name().value_or(""), entry.name().value_or("")) << written.name << " " << i;
                if ((!made || *made == written.name) &&
                    (entry.type == BqServiceType::DEFAULT || entry.type == BqServiceType::IPTV)) {
                    // What a later save keeps of an entry whose service is gone.
                    EXPECT_EQ(back.raw(), entry.raw()) << written.name << " " << i;
                }
            }
        }
    }
}

}  // namespace brenvik::document
