// Saving a document: what is written, what stays, and what a failed save leaves.
#include "document/save.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <ostream>
#include <tuple>

#include "base/archive.h"
#include "base/files.h"
#include "base/text.h"
#include "document/backups.h"
#include "document/document.h"
#include "edit_fixtures.h"
#include "test_env.h"

namespace brenvik::document {
namespace {

namespace fs = std::filesystem;

// A copy of a fixture folder to edit and save into.
std::string copy_of(const std::string& set) {
    static int copies = 0;
    const std::string folder = test::temp_folder("save-" + std::to_string(++copies));
    for (const auto& entry : fs::directory_iterator(FIXTURES + set)) {
        if (entry.path().filename() != "SOURCE.txt") {
            fs::copy_file(entry.path(), folder + entry.path().filename().string());
        }
    }
    return folder;
}

SaveResult save(const Document& document, const std::string& folder,
                std::optional<std::string> backup_folder = std::nullopt) {
    return run_save_job(make_save_job(
        document, SaveTarget{folder, std::move(backup_folder), document.format_version(), false}));
}

// What a reader gets of the services and the bouquets, in order.
struct Shown {
    std::vector<std::string> services;
    std::vector<std::string> entries;
    bool operator==(const Shown&) const = default;
};

// The first difference, for a readable failure.
[[maybe_unused]] void PrintTo(const Shown& shown, std::ostream* out) {
    *out << shown.services.size() << " services, " << shown.entries.size() << " entry lines";
}

std::string first_difference(const Shown& a, const Shown& b) {
    for (const auto& [x, y, what] :
         {std::tuple(&a.services, &b.services, "service"), std::tuple(&a.entries, &b.entries, "entry")}) {
        std::string within;
        for (size_t i = 0; i < std::max(x->size(), y->size()); ++i) {
            const std::string left = i < x->size() ? (*x)[i] : "(none)";
            const std::string right = i < y->size() ? (*y)[i] : "(none)";
            if (left != right) {
                return std::string(what) + " " + std::to_string(i) + within + ": " + left + " / " + right;
            }
            if (left.starts_with("[")) {
                within = " in " + left;
            }
        }
    }
    return {};
}

Shown shown(const Document& document) {
    Shown result;
    for (const RecordId id : document.service_rows()) {
        const auto& service = document.record(id);
        result.services.push_back(std::string(service.fav_id()) + "|" + std::string(service.service()));
    }
    for (const auto& group : document.groups()) {
        for (const auto& bouquet : group.bouquets) {
            result.entries.push_back("[" + bouquet.key() + "]");
            for (const auto& entry : bouquet.bouquet.services) {
                result.entries.push_back(std::string(entry.data()) + "|" +
                                         std::string(entry.name().value_or("")));
            }
        }
    }
    return result;
}

struct SetCase {
    const char* set;
    SettingsType kind;
    int version;
};

const SetCase REAL_SETS[] = {
    {"e2-adil820-nilesat-motor", SettingsType::ENIGMA_2, 4},
    {"e2-mtcnl-ziggo-cable", SettingsType::ENIGMA_2, 4},
    {"e2-vhannibal-hotbird-dtt-lombardia", SettingsType::ENIGMA_2, 4},
    {"e2v5-khaledali65-motor", SettingsType::ENIGMA_2, 5},
    {"neutrino-pathauf-astra192", SettingsType::NEUTRINO_MP, 0},
};

// A set loaded and saved without edits reads back with the same services and entries, in their
// order; the saved document is no longer modified, and the transponder list is left alone.
TEST(Save, EveryRealSetReadsBackAsItWasRead) {
    for (const auto& c : REAL_SETS) {
        SCOPED_TRACE(c.set);
        const std::string folder = copy_of(c.set);
        const bool has_satellites = fs::exists(folder + "satellites.xml");
        const std::string satellites = has_satellites ? read_file(folder + "satellites.xml") : "";
        Document document = load_folder(folder, c.kind, c.version);
        EXPECT_FALSE(document.modified());
        const Shown before = shown(document);
        save(document, folder);
        const Document again = load_folder(folder, c.kind, c.version);
        EXPECT_EQ(first_difference(shown(again), before), "");
        if (has_satellites) {
            EXPECT_EQ(read_file(folder + "satellites.xml"), satellites);
        }
    }
}

// Edits written and read back: a renamed service, an own name in one bouquet only, a deleted
// service gone from every bouquet file, a marker and a new bouquet; for lamedb, lamedb5 and
// Neutrino.
TEST(Save, EditsReadBackAsEdited) {
    for (const auto& c : REAL_SETS) {
        SCOPED_TRACE(c.set);
        const std::string folder = copy_of(c.set);
        Document document = load_folder(folder, c.kind, c.version);
        // Two bouquets with DVB entries that exist, and a service of each.
        std::vector<std::pair<std::string, size_t>> found;
        for (const auto& group : document.groups()) {
            for (const auto& bouquet : group.bouquets) {
                for (size_t i = 0; i < bouquet.records.size() && found.size() < 2; ++i) {
                    if (bouquet.bouquet.services[i].type == BqServiceType::DEFAULT &&
                        bouquet.records[i] != NO_RECORD && !bouquet.bouquet.kept_line &&
                        (found.empty() || found[0].first != bouquet.key())) {
                        found.emplace_back(bouquet.key(), i);
                        break;
                    }
                }
            }
        }
        ASSERT_EQ(found.size(), 2u);
        const auto [first_key, first_at] = found[0];
        const auto [second_key, second_at] = found[1];
        const RecordId renamed = document.bouquet(first_key)->records[first_at];
        const RecordId deleted = document.bouquet(second_key)->records[second_at];
        ASSERT_NE(renamed, deleted);
        document.rename_service(renamed, "Renamed on purpose");
        document.delete_services({deleted});
        if (c.kind == SettingsType::ENIGMA_2) {
            document.set_custom_name(first_key, first_at, std::string("Own name here"));
            document.insert_marker(first_key, 0, "Marker text");
        }
        const auto& group = document.groups().front();
        const std::string added = document.add_bouquet(0, group.bouquets.size(), "Added by test");
        document.insert_services(added, std::nullopt, {renamed});
        EXPECT_TRUE(document.modified());
        const Shown edited = shown(document);

        save(document, folder);
        const Document again = load_folder(folder, c.kind, c.version);
        EXPECT_EQ(first_difference(shown(again), edited), "");
        const auto deleted_key = std::string(document.record(deleted).fav_id());
        EXPECT_FALSE(again.find(deleted_key).has_value());
        for (const auto& g : again.groups()) {
            for (const auto& bouquet : g.bouquets) {
                for (const auto& entry : bouquet.bouquet.services) {
                    EXPECT_FALSE(entry.type == BqServiceType::DEFAULT && entry.data() == deleted_key)
                        << bouquet.key();
                }
            }
        }
        if (c.kind == SettingsType::ENIGMA_2) {
            // The own name is written only in its bouquet's file.
            size_t files_with_name = 0;
            for (const auto& [name, bytes] : test::regular_files(folder)) {
                files_with_name += bytes.find("Own name here") != std::string::npos;
            }
            EXPECT_EQ(files_with_name, 1u);
        }
    }
}

// With a backup, the folder's old files (an unrelated one too) are packed into an archive first;
// the unrelated file and the transponder list stay in the folder, a bouquet the user removed
// leaves it.
TEST(Save, BackupHoldsTheOldFilesAndOtherFilesStay) {
    const std::string folder = copy_of("e2-adil820-nilesat-motor");
    test::write_text(folder + "notes.txt", "mine");
    const auto old_files = test::regular_files(folder);
    Document document = load_folder(folder, SettingsType::ENIGMA_2, 4);
    const auto& first = document.groups().front().bouquets.front();
    const std::string removed_file = "userbouquet." + first.bouquet.file.value_or("") + ".tv";
    ASSERT_TRUE(old_files.contains(removed_file)) << removed_file;
    document.remove_bouquets({first.key()});
    const std::string backups = test::temp_folder("backups-kept");
    const auto result = save(document, folder, backups);

    ASSERT_TRUE(result.backup.has_value());
    const TempFolder unpacked = extract_flat(*result.backup);
    auto packed = test::regular_files(unpacked.path());
    auto expected = old_files;
    expected.erase("satellites.xml");
    EXPECT_EQ(packed, expected);
    const auto now = test::regular_files(folder);
    EXPECT_EQ(now.at("notes.txt"), "mine");
    EXPECT_EQ(now.at("satellites.xml"), old_files.at("satellites.xml"));
    EXPECT_FALSE(now.contains(removed_file));
}

// Runs `body` in a child process whose files may grow to `limit` bytes at most; returns whether
// the body ended without an exception.
bool with_file_size_limit(rlim_t limit, const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        rlimit limits{limit, limit};
        setrlimit(RLIMIT_FSIZE, &limits);
        try {
            body();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A save that cannot write (a full disk, a folder it may not write into) throws, leaves every file
// of the folder as it was and makes no archive; the document stays modified.
TEST(Save, AFailedSaveLeavesTheFolderAsItWas) {
    const std::string folder = copy_of("e2-vhannibal-hotbird-dtt-lombardia");
    const auto before = test::regular_files(folder);
    Document document = load_folder(folder, SettingsType::ENIGMA_2, 4);
    document.rename_service(document.service_rows().front(), "Not to be written");
    const std::string backups = test::temp_folder("backups");

    // A full disk: files may not grow past 4 KiB.
    EXPECT_FALSE(with_file_size_limit(4096, [&] { save(document, folder, backups); }));
    EXPECT_EQ(test::regular_files(folder), before);
    EXPECT_TRUE(list_backups(backups).empty());

    // A folder nobody may write into.
    test::ReadOnlyFolder read_only(folder);
    if (!read_only.locked()) {
        GTEST_SKIP() << "cannot make the folder read-only here";
    }
    EXPECT_THROW(save(document, folder, backups), Error);
    ASSERT_TRUE(read_only.unlock());
    EXPECT_EQ(test::regular_files(folder), before);
    EXPECT_TRUE(list_backups(backups).empty()) << "the archive of a failed save is removed";
    EXPECT_TRUE(document.modified());
}

// A revision names one state of one document: the lists keep what they made of a document
// (filter texts, sort orders) while its revision stays, also across a new document.
TEST(Save, RevisionsOfTwoDocumentsNeverMeet) {
    Document first = small_document();
    Document second = small_document();
    EXPECT_NE(first.revision(), second.revision());
    EXPECT_FALSE(second.modified()) << "a new document is its own reference";
    first.rename_service(first.service_rows().front(), "Other");
    EXPECT_NE(first.revision(), second.revision());
}

// The reference value follows what a save writes, including what only the bouquets' order, own
// names and lock marks change; an edit undone leaves nothing to save.
TEST(Save, ModifiedFollowsWhatASaveWouldWrite) {
    Document document = small_document();
    document.set_saved(document.content_hash(), document.revision());
    EXPECT_FALSE(document.modified());
    const std::vector<std::pair<const char*, std::function<void(Document&)>>> edits = {
        {"bouquets reordered", [](Document& d) { d.move_bouquets(0, {1}, Move::UP, 0); }},
        {"own name", [](Document& d) { d.set_custom_name("a:tv", 0, std::string("Mine")); }},
        {"entries reordered", [](Document& d) { d.move_entries("a:tv", {0}, Move::DOWN, 0); }},
        {"service renamed", [](Document& d) { d.rename_service(d.service_rows().front(), "Other"); }},
    };
    for (const auto& [what, edit] : edits) {
        Document copy = small_document();
        copy.set_saved(copy.content_hash(), copy.revision());
        edit(copy);
        EXPECT_TRUE(copy.modified()) << what;
    }
    document.move_entries("a:tv", {0}, Move::DOWN, 0);
    document.move_entries("a:tv", {1}, Move::UP, 0);
    EXPECT_FALSE(document.modified()) << "moved down and back up";
}

using test::encoded;

// A userbouquet and the sub-bouquet file it names, written by a PC program in WINDOWS-1252, are
// told about on loading and saved in UTF-8 with the same letters; the sub-bouquet file, kept as
// read, keeps its line ends.
TEST(Save, FilesInAnotherCharacterSetAreSavedInUtf8) {
    const std::string folder = small_set();
    const std::string bouquet =
        "#NAME Télé Café\n"
        "#SERVICE 1:0:1:1:2:3:C00000:0:0:0::Chaîne Découverte\n#DESCRIPTION Chaîne Découverte\n"
        "#SERVICE 1:64:1:0:0:0:0:0:0:0::Ñ ß €\n#DESCRIPTION Ñ ß €\n"
        "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userSubBouquet.sub.tv\" ORDER BY bouquet\n";
    const std::string sub =
        "#NAME Ciné Frisson €\r\n"
        "#SERVICE 1:0:1:3:2:3:C00000:0:0:0::Télétoon+ Découverte\r\n#DESCRIPTION Télétoon+ Découverte\r\n";
    test::write_text(folder + "userbouquet.a.tv", encoded(bouquet, "CP1252"));
    test::write_text(folder + "userSubBouquet.sub.tv", encoded(sub, "CP1252"));

    const Document document = load_folder(folder, SettingsType::ENIGMA_2, 4);
    EXPECT_EQ(document.charset_notes(),
              (std::vector<CharsetNote>{{"userbouquet.a.tv", "WINDOWS-1252"},
                                        {"userSubBouquet.sub.tv", "WINDOWS-1252"}}));
    const Shown before = shown(document);
    save(document, folder);

    const std::string saved = read_file(folder + "userbouquet.a.tv");
    EXPECT_TRUE(is_valid_utf8(saved));
    EXPECT_EQ(saved.find("\xEF\xBF\xBD"), std::string::npos) << "no letter replaced";
    for (const char* text : {"#NAME Télé Café\n", "::Chaîne Découverte\n", "#DESCRIPTION Ñ ß €\n"}) {
        EXPECT_NE(saved.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(read_file(folder + "userSubBouquet.sub.tv"), sub);

    const Document again = load_folder(folder, SettingsType::ENIGMA_2, 4);
    EXPECT_TRUE(again.charset_notes().empty());
    EXPECT_EQ(first_difference(shown(again), before), "");
}

}  // namespace
}  // namespace brenvik::document
