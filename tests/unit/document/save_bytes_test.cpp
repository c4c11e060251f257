// A save writes what nobody changed as it was read: the bytes of the real sets' files, and of one
// edit only the lines it concerns.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "base/files.h"
#include "base/text.h"
#include "document/save.h"
#include "edit_fixtures.h"
#include "test_env.h"

namespace brenvik::document {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// The files of a folder whose names `wanted` accepts.
Files files_of(const std::string& folder, const std::function<bool(const std::string&)>& wanted) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (wanted(name)) {
            files.emplace(name, read_file(entry.path().string()));
        }
    }
    return files;
}

// The files a save keeps byte for byte when nothing in them changed.
bool is_bouquet_file(const std::string& name) {
    return name.starts_with("userbouquet.") || name.starts_with("bouquets.") ||
           name.starts_with("alternatives.") || name == "blacklist";
}

Files saved_bouquets(const Document& document) {
    static int saves = 0;
    const std::string folder = test::temp_folder("bytes-" + std::to_string(++saves));
    run_save_job(make_save_job(document, SaveTarget{folder, std::nullopt, document.format_version(), false}));
    return files_of(folder, is_bouquet_file);
}

// The lines of `after` that differ from `before` between what both share at the start and at
// the end: {lines gone, lines come}.
std::pair<size_t, size_t> changed_lines(const std::string& before, const std::string& after) {
    const auto a = split(before, "\n");
    const auto b = split(after, "\n");
    size_t start = 0;
    while (start < a.size() && start < b.size() && a[start] == b[start]) {
        ++start;
    }
    size_t end = 0;
    while (end < a.size() - start && end < b.size() - start &&
           a[a.size() - 1 - end] == b[b.size() - 1 - end]) {
        ++end;
    }
    return {a.size() - start - end, b.size() - start - end};
}

// Opened and saved without an edit, every index, bouquet and alternatives file and lock list of
// every real Enigma2 set comes out byte for byte as it was read, line ends (CRLF files among them)
// and all.
TEST(SaveBytes, UnchangedBouquetFilesOfEveryRealSetKeepTheirBytes) {
    for (const auto& [set, version] : {std::pair{"e2-adil820-nilesat-motor", 4},
                                       {"e2-mtcnl-ziggo-cable", 4},
                                       {"e2-vhannibal-hotbird-dtt-lombardia", 4},
                                       {"e2v5-khaledali65-motor", 5}}) {
        SCOPED_TRACE(set);
        const std::string folder = FIXTURES + set + "/";
        const Document document = load_folder(folder, SettingsType::ENIGMA_2, version);
        const Files read = files_of(folder, is_bouquet_file);
        const Files written = saved_bouquets(document);
        ASSERT_GT(read.size(), 5u);
        size_t same = 0;
        for (const auto& [name, bytes] : read) {
            const auto found = written.find(name);
            ASSERT_NE(found, written.end()) << name;
            EXPECT_TRUE(found->second == bytes) << name;
            same += found->second == bytes ? 1 : 0;
        }
        EXPECT_EQ(same, read.size());
    }
}

// One edit of a bouquet's entries on a real set: the file of that bouquet changes in the lines of
// that entry alone, and every other bouquet file keeps its bytes.
TEST(SaveBytes, AnEditChangesOnlyItsLines) {
    const std::string folder = FIXTURES + "e2-vhannibal-hotbird-dtt-lombardia/";
    struct Edit {
        const char* name;
        std::function<void(Document&, const std::string&)> edit;
        size_t gone;
        size_t come;
    };
    const std::vector<Edit> edits = {
        {"a service copied into the bouquet",
         [](Document& d, const std::string& key) { d.insert_services(key, 2, {d.service_rows()[7]}); }, 0, 1},
        {"an entry removed", [](Document& d, const std::string& key) { d.remove_entries(key, {3}); }, 1, 0},
        {"an entry named in the bouquet",
         [](Document& d, const std::string& key) { d.set_custom_name(key, 4, "Own name"); }, 1, 2},
        {"two entries moved down",
         [](Document& d, const std::string& key) {
             d.move_entries(key, {1, 2}, Move::DOWN, 2);
         },
         3, 3},
        {"the bouquet renamed", [](Document& d, const std::string& key) { d.rename_bouquet(key, "Renamed"); },
         1, 1},
        {"an entry locked",
         [](Document& d, const std::string& key) { d.toggle_locked({d.bouquet(key)->records[5]}); }, 0, 1},
        {"the bouquet moved down",
         [](Document& d, const std::string&) { d.move_bouquets(0, {0}, Move::DOWN, 0); }, 2, 2},
    };
    const Document unchanged = load_folder(folder, SettingsType::ENIGMA_2, 4);
    const Files before = saved_bouquets(unchanged);
    for (const auto& [name, edit, gone, come] : edits) {
        SCOPED_TRACE(name);
        Document document = load_folder(folder, SettingsType::ENIGMA_2, 4);
        const DocBouquet& bouquet = document.groups().at(0).bouquets.at(0);
        const std::string file = "userbouquet." + *bouquet.bouquet.file + ".tv";
        edit(document, bouquet.key());
        const Files after = saved_bouquets(document);
        ASSERT_EQ(after.size(), before.size());
        // A lock changes the lock list alone, a move the index.
        const std::string what = name;
        const std::string changed = what == "an entry locked"          ? "blacklist"
                                    : what == "the bouquet moved down" ? "bouquets.tv"
                                                                       : file;
        for (const auto& [each, bytes] : before) {
            if (each == changed) {
                EXPECT_EQ(changed_lines(bytes, after.at(each)), std::pair(gone, come));
            } else {
                EXPECT_TRUE(after.at(each) == bytes) << each;
            }
        }
    }
}

// An alternative appended to the real set's alternatives entry: its file gains that line alone.
TEST(SaveBytes, AnAppendedAlternativeIsItsFilesOnlyNewLine) {
    Document document =
        load_folder(FIXTURES + "e2-vhannibal-hotbird-dtt-lombardia/", SettingsType::ENIGMA_2, 4);
    const Files before = saved_bouquets(document);
    std::string key;
    size_t position = 0;
    for (const auto& bouquet : document.groups().at(0).bouquets) {
        for (size_t i = 0; i < bouquet.bouquet.services.size() && key.empty(); ++i) {
            if (bouquet.bouquet.services[i].type == BqServiceType::ALT) {
                key = bouquet.key();
                position = i;
            }
        }
    }
    ASSERT_FALSE(key.empty());
    ASSERT_EQ(document.append_alternatives(key, position, {document.service_rows()[3]}), 1u);
    const Files after = saved_bouquets(document);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
        if (name == "alternatives.NovasportsNewsHD.tv") {
            EXPECT_EQ(changed_lines(bytes, after.at(name)), std::pair(size_t{0}, size_t{1}));
        } else {
            EXPECT_TRUE(after.at(name) == bytes) << name;
        }
    }
}

}  // namespace
}  // namespace brenvik::document
