/*
 * Tests FileSetUpdate, which stages a new set of files and puts it into a folder on commit, and
 * recover_file_set, which finishes or rolls back an update that was cut short. Each test builds an
 * old set in a temporary folder, writes the new set into staging(), commits or not, and then
 * compares the folder's regular files, entry names, modes and inodes. A member test such as
 * is_receiver_file chooses which old files belong to the set. Members the new set lacks are
 * removed, and files outside the set, such as notes.txt, stay. The update tests run once for a
 * folder of plain files and once for a folder that also holds a subfolder.
 */
#include "base/file_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "base/errors.h"
#include "base/files.h"
#include "test_env.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// The regular files directly in a folder with their contents.
Files files_in(const std::string& folder) {
    // Only regular files count, so a subfolder such as picons is checked separately through
    // names_in.
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().filename().string()] = read_file(entry.path().string());
        }
    }
    return files;
}

// Every entry, including folders and hidden ones, sorted so it compares with a fixed list; a
// left-over staging folder or journal shows up here.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void write_all(const std::string& folder, const Files& files) {
    for (const auto& [name, data] : files) {
        test::write_text(folder + name, data);
    }
}

// Keeps only the permission bits (07777) and drops the file type bits, so the result compares with
// modes like 0600.
mode_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

bool is_receiver_file(std::string_view name) {
    return name == "lamedb" || name == "lamedb5" || name.ends_with(".tv") || name.ends_with(".radio");
}

const Files OLD_SET = {{"lamedb", "old services"},
                       {"bouquets.tv", "old index"},
                       {"userbouquet.gone.tv", "a bouquet the new set lacks"},
                       {"notes.txt", "the user's own file"}};
const Files NEW_SET = {{"lamedb", "new services"}, {"bouquets.tv", "new index"}};
// NEW_SET plus notes.txt: userbouquet.gone.tv is a member the new set lacks, so it goes.
const Files RESULT = {
    {"lamedb", "new services"}, {"bouquets.tv", "new index"}, {"notes.txt", "the user's own file"}};

// The folder kinds that take each way of putting a set in place.
enum class Layout { FILES_ONLY, WITH_SUBFOLDER };

const char* layout_name(Layout layout) {
    return layout == Layout::FILES_ONLY ? "FilesOnly" : "WithSubfolder";
}

// Lets gtest print the parameter by its name in failure messages.
void PrintTo(Layout layout, std::ostream* out) {
    *out << layout_name(layout);
}

class FileSetUpdateTest : public ::testing::TestWithParam<Layout> {};

TEST_P(FileSetUpdateTest, ReplacesTheOldSetKeepsOtherFilesAndLeavesNoDebris) {
    const auto parent = test::temp_folder("parent");
    // The folder gets a parent of its own, so names_in(parent) can show anything left beside it.
    const auto folder = parent + "data/";
    write_all(folder, OLD_SET);
    // A mode other than the default, to see that the file replacing lamedb takes over its
    // permissions.
    ASSERT_EQ(chmod((folder + "lamedb").c_str(), 0600), 0);
    if (GetParam() == Layout::WITH_SUBFOLDER) {
        test::write_text(folder + "picons/1_0_1.png", "picture");
    }

    FileSetUpdate update(folder, is_receiver_file);
    write_all(update.staging(), NEW_SET);
    // Writing into staging alters none of the folder's own regular files.
    EXPECT_EQ(files_in(folder), OLD_SET) << "nothing changes before the commit";
    update.commit();

    EXPECT_EQ(files_in(folder), RESULT);
    EXPECT_EQ(mode_of(folder + "lamedb"), 0600u) << "a replaced file keeps its permissions";
    // Only data remains in the parent, so no staging folder is left beside it.
    EXPECT_EQ(names_in(parent), std::vector<std::string>{"data"});
    if (GetParam() == Layout::WITH_SUBFOLDER) {
        EXPECT_EQ(read_file(folder + "picons/1_0_1.png"), "picture");
        // The subfolder survives the commit, and nothing hidden, such as a journal or staging
        // folder, is left inside.
        EXPECT_EQ(names_in(folder),
                  (std::vector<std::string>{"bouquets.tv", "lamedb", "notes.txt", "picons"}));
    }
}

TEST_P(FileSetUpdateTest, WithoutACommitNothingChanges) {
    const auto parent = test::temp_folder("parent");
    const auto folder = parent + "data/";
    write_all(folder, OLD_SET);
    if (GetParam() == Layout::WITH_SUBFOLDER) {
        fs::create_directories(folder + "backup");
    }
    const auto before = names_in(folder);
    {
        FileSetUpdate update(folder, is_receiver_file);
        write_all(update.staging(), NEW_SET);
    }
    EXPECT_EQ(files_in(folder), OLD_SET);
    // Comparing all names, not just regular files, shows that the staging folder is gone as well.
    EXPECT_EQ(names_in(folder), before);
    EXPECT_EQ(names_in(parent), std::vector<std::string>{"data"});
}

// A file the new set holds unchanged is not written again: its inode, and with it its time,
// stays; a changed one is a new file.
TEST_P(FileSetUpdateTest, AnUnchangedFileStaysTheSameFile) {
    const auto folder = test::temp_folder("parent") + "data/";
    write_all(folder, OLD_SET);
    if (GetParam() == Layout::WITH_SUBFOLDER) {
        fs::create_directories(folder + "backup");
    }
    const auto inode = [&](const std::string& name) {
        struct stat info {};
        EXPECT_EQ(stat((folder + name).c_str(), &info), 0);
        return info.st_ino;
    };
    // Inodes are taken before the update: a file put in place of another gets a new inode, while
    // an untouched one keeps its own.
    const auto kept = inode("bouquets.tv");
    const auto replaced = inode("lamedb");
    FileSetUpdate update(folder, is_receiver_file);
    // bouquets.tv gets back exactly the content it had; only lamedb changes.
    write_all(update.staging(), {{"lamedb", "new services"}, {"bouquets.tv", "old index"}});
    update.commit();
    EXPECT_EQ(files_in(folder), (Files{{"lamedb", "new services"},
                                       {"bouquets.tv", "old index"},
                                       {"notes.txt", "the user's own file"}}));
    EXPECT_EQ(inode("bouquets.tv"), kept);
    EXPECT_NE(inode("lamedb"), replaced);
    // The folder path ends in a slash, so the first parent_path only drops the slash and the
    // second one reaches the temporary parent.
    EXPECT_EQ(names_in(fs::path(folder).parent_path().parent_path().string()),
              std::vector<std::string>{"data"});
}

// The name generator makes the test names end in FilesOnly or WithSubfolder.
INSTANTIATE_TEST_SUITE_P(Layouts, FileSetUpdateTest,
                         ::testing::Values(Layout::FILES_ONLY, Layout::WITH_SUBFOLDER),
                         [](const auto& info) { return std::string(layout_name(info.param)); });

TEST(FileSetUpdate, ANewFolderGetsTheUsualModeAndOnlyTheNewSet) {
    const auto parent = test::temp_folder("parent");
    // With umask 027 a folder made with the usual mode 0777 comes out 0750; the old mask is kept
    // so it can be restored.
    const mode_t mask = umask(027);
    {
        // Neither new nor deeper exists yet, so the update must create both.
        FileSetUpdate update(parent + "new/deeper", is_receiver_file);
        write_all(update.staging(), NEW_SET);
        update.commit();
    }
    umask(mask);
    EXPECT_EQ(files_in(parent + "new/deeper"), NEW_SET);
    EXPECT_EQ(mode_of(parent + "new/deeper"), 0750u) << "the umask applies, not a temporary folder's 0700";
    // Only deeper is in new, so nothing made for staging beside it remains.
    EXPECT_EQ(names_in(parent + "new"), std::vector<std::string>{"deeper"});
}

TEST(FileSetUpdate, AFolderReachedThroughALinkIsUpdatedWhereItLives) {
    const auto parent = test::temp_folder("parent");
    write_all(parent + "real/", OLD_SET);
    // The update must follow this link into real and not replace the link with a folder of its
    // own.
    fs::create_directory_symlink(parent + "real", parent + "link");
    FileSetUpdate update(parent + "link/", is_receiver_file);
    write_all(update.staging(), NEW_SET);
    update.commit();
    EXPECT_TRUE(fs::is_symlink(parent + "link"));
    EXPECT_EQ(files_in(parent + "real/"), RESULT);
    // The link is still a link, and no staging folder is left beside either entry.
    EXPECT_EQ(names_in(parent), (std::vector<std::string>{"link", "real"}));
}

TEST(FileSetUpdate, WithoutAMemberTestEveryOtherFileStays) {
    const auto folder = test::temp_folder("data");
    write_all(folder, OLD_SET);
    // Without a member test no old file counts as part of the set, so only the files the new set
    // names are replaced and userbouquet.gone.tv stays.
    FileSetUpdate update(folder);
    write_all(update.staging(), NEW_SET);
    update.commit();
    Files expected = OLD_SET;
    expected["lamedb"] = "new services";
    expected["bouquets.tv"] = "new index";
    EXPECT_EQ(files_in(folder), expected);
}

// What a killed update leaves: recovery finishes one whose journal was written and rolls back one
// that had not got so far; either way no temporary folder stays.
TEST(RecoverFileSet, FinishesAJournalledUpdateAndRemovesLeftOvers) {
    const auto parent = test::temp_folder("parent");
    const auto folder = parent + "data/";
    write_all(folder, OLD_SET);
    fs::create_directories(folder + "picons");
    // Killed after the journal and the first move: lamedb is already new, bouquets.tv not yet.
    const auto staging = folder + ".brenvik-set-abcd1234/";
    test::write_text(staging + "bouquets.tv", "new index");
    test::write_text(folder + "lamedb", "new services");
    // lamedb has already left staging, so recovery must get past its put with nothing left to
    // move, then put bouquets.tv in place and carry out the remove.
    test::write_text(folder + ".brenvik-journal",
                     "brenvik file set 1\nstaging .brenvik-set-abcd1234\nput lamedb\nput bouquets.tv\n"
                     "remove userbouquet.gone.tv\n");
    // An update of the same folder killed before its journal, and one of another folder.
    test::write_text(parent + ".data.brenvik-set-zzzz9999/lamedb", "never committed");
    test::write_text(parent + ".other.brenvik-set-zzzz9999/lamedb", "not ours");
    // The side file of a later journal whose writing was cut off.
    test::write_text(folder + ".brenvik-journal.Ab12Cd", "brenvik file");

    recover_file_set(folder);

    // bouquets.tv is now new, userbouquet.gone.tv is removed, and the journal and its side file
    // are gone.
    EXPECT_EQ(files_in(folder), RESULT);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"bouquets.tv", "lamedb", "notes.txt", "picons"}));
    // Only the other folder's staging folder stays in the parent.
    EXPECT_EQ(names_in(parent), (std::vector<std::string>{".other.brenvik-set-zzzz9999", "data"}));
}

TEST(RecoverFileSet, AJournalThatLeadsOutOfTheFolderIsIgnored) {
    const auto parent = test::temp_folder("parent");
    const auto folder = parent + "data/";
    write_all(folder, OLD_SET);
    test::write_text(parent + "secret", "outside");
    // A remove that climbs out of the folder, a staging path that climbs out, a staging name
    // shorter than the usual one, and text that is no journal at all: none of them may change
    // anything.
    for (const std::string journal : {"brenvik file set 1\nstaging .brenvik-set-abcd1234\nremove ../secret\n",
                                      "brenvik file set 1\nstaging ../../\nput secret\n",
                                      "brenvik file set 1\nstaging .brenvik-set-ab\n", "something else\n"}) {
        test::write_text(folder + ".brenvik-journal", journal);
        recover_file_set(folder);
        EXPECT_EQ(read_file(parent + "secret"), "outside") << journal;
        EXPECT_EQ(files_in(folder), OLD_SET) << journal;
    }
}

}  // namespace
}  // namespace brenvik
