#include "document/backups.h"

#include <linux/fs.h>
// The kernel's header names a macro that the project uses as a constant's name.
#undef BLOCK_SIZE

#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <regex>

#include "archive_writer.h"
#include "base/archive.h"
#include "base/errors.h"
#include "base/files.h"
#include "process_state.h"
#include "test_env.h"

namespace brenvik::document {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Every entry of a folder: a regular file's content, or what else it is.
Files listing(const std::string& folder) {
    Files found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto status = entry.symlink_status();
        found[entry.path().filename()] = fs::is_regular_file(status) ? read_file(entry.path())
                                         : fs::is_directory(status)  ? "<folder>"
                                                                     : "<other>";
    }
    return found;
}

// A new empty folder below the test's HOME for each call.
std::string fresh_folder(const std::string& name) {
    static int made = 0;
    return test::temp_folder(name + "-" + std::to_string(++made));
}

void write_files(const std::string& folder, const Files& files) {
    for (const auto& [name, data] : files) {
        if (data == "<folder>") {
            fs::create_directories(folder + name);
        } else {
            test::write_text(folder + name, data);
        }
    }
}

// The archive's files as they unpack.
Files unpacked(const std::string& archive) {
    return listing(extract_flat(archive, {.parent = fresh_folder("unpacked")}).path());
}

std::string file_name(const std::string& path) {
    return fs::path(path).filename().string();
}

// The archive name of a backup made `ahead` seconds from now.
std::string stamp(int ahead) {
    const std::time_t time = std::time(nullptr) + ahead;
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

// A backup packs the plain files but satellites.xml into a dated archive at its root; with
// move they leave the folder, which keeps satellites.xml and its sub-folders. The backup folder
// may lie inside the data folder, and both are made when missing.
TEST(BackupData, PacksThePlainFilesAndMovesThemOut) {
    const Files settings = {{"lamedb", "services"}, {"bouquets.tv", "index"}};
    const Files kept = {{"satellites.xml", "<satellites/>"}, {"picons", "<folder>"}};
    for (const bool move : {true, false}) {
        for (const bool inside : {false, true}) {
            SCOPED_TRACE(std::string(move ? "move" : "copy") +
                         (inside ? ", backups inside" : ", backups beside"));
            const std::string data = fresh_folder("data");
            write_files(data, settings);
            write_files(data, kept);
            fs::create_symlink(data + "lamedb", data + "link");
            const std::string backups = inside ? data + "backup/" : fresh_folder("parent") + "new/backup";

            const std::string archive = backup_data(data, backups, move);

            EXPECT_EQ(archive.rfind(as_folder(backups), 0), 0u) << archive;
            EXPECT_TRUE(
                std::regex_match(file_name(archive), std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.zip)")))
                << archive;
            EXPECT_EQ(list_members(archive), (std::vector<std::string>{"bouquets.tv", "lamedb"}));
            EXPECT_EQ(unpacked(archive), settings);
            Files left = kept;
            left["link"] = "<other>";
            if (!move) {
                left.insert(settings.begin(), settings.end());
            }
            if (inside) {
                left["backup"] = "<folder>";
            }
            EXPECT_EQ(listing(data), left);
            EXPECT_EQ(listing(backups), (Files{{file_name(archive), read_file(archive)}}));
        }
    }
}

// Backups of the same second never overwrite each other: each takes the next free "_N".
TEST(BackupData, BackupsOfOneSecondEachGetTheirOwnArchive) {
    const std::string data = fresh_folder("data");
    write_files(data, {{"lamedb", "services"}});
    const std::string backups = fresh_folder("backup");
    // Archives of this second and the next ones are there already.
    for (int ahead = 0; ahead < 5; ++ahead) {
        test::write_text(backups + stamp(ahead) + ".zip", "earlier");
    }
    std::vector<std::string> archives;
    for (int i = 0; i < 3; ++i) {
        archives.push_back(backup_data(data, backups, false));
    }
    for (size_t i = 0; i < archives.size(); ++i) {
        EXPECT_TRUE(std::regex_match(file_name(archives[i]), std::regex(R"(.*_\d\d-\d\d-\d\d_\d+\.zip)")))
            << archives[i];
        EXPECT_EQ(unpacked(archives[i]), (Files{{"lamedb", "services"}}));
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(archives[i], archives[j]);
        }
    }
    size_t earlier = 0;
    for (const auto& [name, text] : listing(backups)) {
        earlier += text == "earlier";
    }
    EXPECT_EQ(earlier, 5u);
}

// Sets the immutable attribute, which even root cannot unlink past; cleared when the guard goes.
class ImmutableFile {
public:
    explicit ImmutableFile(const std::string& path) : path_(path) { set = change(FS_IMMUTABLE_FL); }
    ~ImmutableFile() {
        if (set) {
            change(0);
        }
    }
    bool set = false;

private:
    bool change(int flags) {
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) {
            close(fd);
        }
        return ok;
    }
    std::string path_;
};

// A backup that fails leaves the data folder as it was and no archive: when the archive cannot
// be written, and when a packed file cannot leave the folder after others did.
TEST(BackupData, AFailureLeavesTheFolderAsItWasAndNoArchive) {
    const Files settings = {{"bouquets.tv", "index"}, {"lamedb", "services"}, {"satellites.xml", "<s/>"}};
    {
        SCOPED_TRACE("backup folder blocked by a file");
        const std::string data = fresh_folder("data");
        write_files(data, settings);
        const std::string parent = fresh_folder("blocked");
        test::write_text(parent + "backup", "a file");
        EXPECT_THROW(backup_data(data, parent + "backup/"), FileError);
        EXPECT_THROW(backup_data(data, parent + "backup/inner/"), FileError);
        EXPECT_EQ(listing(data), settings);
        EXPECT_EQ(listing(parent), (Files{{"backup", "a file"}}));
    }
    {
        SCOPED_TRACE("lamedb cannot be removed after bouquets.tv was");
        const std::string data = fresh_folder("data");
        write_files(data, settings);
        const ImmutableFile stuck(data + "lamedb");
        if (!stuck.set) {
            GTEST_SKIP() << "no immutable files here";
        }
        const std::string backups = fresh_folder("backup");
        EXPECT_THROW(backup_data(data, backups), FileError);
        EXPECT_EQ(listing(data), settings);
        EXPECT_TRUE(fs::is_empty(backups));
    }
}

// Clearing removes the plain files but satellites.xml; a missing folder is nothing to clear.
TEST(ClearDataPath, RemovesThePlainFilesButSatellites) {
    const std::string data = fresh_folder("data");
    write_files(data, {{"lamedb", "services"}, {"satellites.xml", "<s/>"}, {"backup", "<folder>"}});
    clear_data_path(data);
    EXPECT_EQ(listing(data), (Files{{"satellites.xml", "<s/>"}, {"backup", "<folder>"}}));
    EXPECT_NO_THROW(clear_data_path(data + "missing/"));
}

struct RestoreCase {
    const char* what;
    SettingsType kind;
    RestoreType type;
    Files folder;
    Files archive;
    Files result;
};

// The folder of the current settings, the archive of older ones, and what a restore leaves: all
// the archive's files, or only its bouquet files with the rest of the folder as it was. Never
// satellites.xml, neither way.
const std::vector<RestoreCase> RESTORE_CASES = {
    {"enigma2 all",
     SettingsType::ENIGMA_2,
     RestoreType::ALL,
     {{"lamedb", "new services"},
      {"bouquets.tv", "new index"},
      {"userbouquet.new.tv", "new"},
      {"satellites.xml", "current"}},
     {{"lamedb", "old services"},
      {"bouquets.tv", "old index"},
      {"bouquets.radio", "old radio"},
      {"userbouquet.old.tv", "old"},
      {"blacklist", "old list"},
      {"satellites.xml", "archived"}},
     {{"lamedb", "old services"},
      {"bouquets.tv", "old index"},
      {"bouquets.radio", "old radio"},
      {"userbouquet.old.tv", "old"},
      {"blacklist", "old list"},
      {"satellites.xml", "current"}}},
    {"enigma2 bouquets",
     SettingsType::ENIGMA_2,
     RestoreType::BOUQUETS,
     {{"lamedb", "new services"},
      {"bouquets.tv", "new index"},
      {"userbouquet.new.tv", "new"},
      {"satellites.xml", "current"}},
     {{"lamedb", "old services"},
      {"bouquets.tv", "old index"},
      {"bouquets.radio", "old radio"},
      {"userbouquet.old.tv", "old"},
      {"blacklist", "old list"},
      {"satellites.xml", "archived"}},
     {{"lamedb", "new services"},
      {"bouquets.tv", "old index"},
      {"bouquets.radio", "old radio"},
      {"userbouquet.old.tv", "old"},
      {"satellites.xml", "current"}}},
    {"neutrino all",
     SettingsType::NEUTRINO_MP,
     RestoreType::ALL,
     {{"services.xml", "new services"}, {"bouquets.xml", "new"}, {"satellites.xml", "current"}},
     {{"services.xml", "old services"},
      {"bouquets.xml", "old"},
      {"ubouquets.xml", "old user"},
      {"satellites.xml", "archived"}},
     {{"services.xml", "old services"},
      {"bouquets.xml", "old"},
      {"ubouquets.xml", "old user"},
      {"satellites.xml", "current"}}},
    {"neutrino bouquets",
     SettingsType::NEUTRINO_MP,
     RestoreType::BOUQUETS,
     {{"services.xml", "new services"},
      {"bouquets.xml", "new"},
      {"ubouquets.xml", "new user"},
      {"satellites.xml", "current"}},
     {{"services.xml", "old services"}, {"bouquets.xml", "old"}, {"satellites.xml", "archived"}},
     {{"services.xml", "new services"}, {"bouquets.xml", "old"}, {"satellites.xml", "current"}}},
};

// Each case in a folder of files only and in one with sub-folders (as the backups inside it),
// which are put in place two different ways.
TEST(RestoreData, TakesAllFilesOrTheBouquetsOnly) {
    for (const auto& c : RESTORE_CASES) {
        for (const bool sub_folder : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (sub_folder ? ", with a sub-folder" : ""));
            const std::string parent = fresh_folder("profile");
            const std::string data = parent + "data/";
            write_files(data, c.folder);
            Files result = c.result;
            if (sub_folder) {
                write_files(data, {{"backup", "<folder>"}});
                result["backup"] = "<folder>";
            }
            const std::string archive = fresh_folder("archives") + "old.zip";
            std::vector<test::ArchiveMember> members;
            for (const auto& [name, text] : c.archive) {
                members.push_back({name, text});
            }
            test::write_archive(archive, test::ArchiveKind::ZIP, members);

            restore_data(archive, data, c.type, c.kind);
            EXPECT_EQ(listing(data), result);
            EXPECT_EQ(listing(parent), (Files{{"data", "<folder>"}})) << "nothing left beside the folder";
        }
    }
}

// An archive made by hand may hold folders, links and names that climb out: only its regular
// files are restored, each under its base name inside the folder.
TEST(RestoreData, TakesOnlyRegularFilesUnderTheirBaseNames) {
    const std::string parent = fresh_folder("profile");
    const std::string data = parent + "data/";
    write_files(data, {{"lamedb", "new"}, {"satellites.xml", "current"}});
    const std::string archive = fresh_folder("archives") + "myzip.zip";
    test::write_archive(archive, test::ArchiveKind::ZIP,
                        {{"etc/", "", AE_IFDIR},
                         {"etc/enigma2/lamedb", "old services"},
                         {"etc/enigma2/bouquets.tv", "old index"},
                         {"../evil", "climbs"},
                         {"bouquets.radio", "", AE_IFLNK, "/etc/passwd"}});
    restore_data(archive, data, RestoreType::ALL, SettingsType::ENIGMA_2);
    EXPECT_EQ(listing(data), (Files{{"lamedb", "old services"},
                                    {"bouquets.tv", "old index"},
                                    {"evil", "climbs"},
                                    {"satellites.xml", "current"}}));
    EXPECT_EQ(listing(parent), (Files{{"data", "<folder>"}}));
}

// A restore that cannot be made changes nothing: a damaged archive, a file of another kind, a
// missing one, and one without the files asked for.
TEST(RestoreData, AFailureLeavesTheFolderAsItWas) {
    const std::string archives = fresh_folder("archives");
    std::string services;
    while (services.size() < 200000) {
        services += std::to_string(services.size() * 7919) + "\n";
    }
    test::write_archive(archives + "cut.zip", test::ArchiveKind::ZIP,
                        {{"bouquets.tv", "old index"}, {"lamedb", services}});
    fs::resize_file(archives + "cut.zip", fs::file_size(archives + "cut.zip") / 2);
    test::write_text(archives + "text.zip", "not an archive");
    test::write_archive(archives + "folders.zip", test::ArchiveKind::ZIP, {{"etc/", "", AE_IFDIR}});
    test::write_archive(archives + "services.zip", test::ArchiveKind::ZIP,
                        {{"lamedb", "old"}, {"satellites.xml", "archived"}});
    const Files folder = {{"lamedb", "new"}, {"bouquets.tv", "new index"}, {"satellites.xml", "current"}};
    const struct {
        const char* archive;
        RestoreType type;
    } cases[] = {
        {"cut.zip", RestoreType::ALL},     {"cut.zip", RestoreType::BOUQUETS},
        {"text.zip", RestoreType::ALL},    {"missing.zip", RestoreType::ALL},
        {"folders.zip", RestoreType::ALL}, {"services.zip", RestoreType::BOUQUETS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string parent = fresh_folder("profile");
        const std::string data = parent + "data/";
        write_files(data, folder);
        EXPECT_THROW(restore_data(archives + c.archive, data, c.type, SettingsType::ENIGMA_2), Error);
        EXPECT_EQ(listing(data), folder);
        EXPECT_EQ(listing(parent), (Files{{"data", "<folder>"}}));
    }
}

// The files of a real set, as a backup of it holds them.
Files real_set(const std::string& name) {
    Files files = listing(std::string(BRENVIK_FIXTURES) + "/" + name + "/");
    files.erase("SOURCE.txt");
    return files;
}

void write_zip_of(const std::string& archive, const Files& files) {
    std::vector<test::ArchiveMember> members;
    for (const auto& [name, text] : files) {
        members.push_back({name, text});
    }
    test::write_archive(archive, test::ArchiveKind::ZIP, members);
}

// An archive that holds no settings set of the profile's kind is refused before anything is
// touched: no file goes, none comes, and no backup is made of a folder left alone.
TEST(RestoreBackup, RefusesAnArchiveThatHoldsNoSetOfTheKind) {
    const Files current = real_set("e2-vhannibal-hotbird-dtt-lombardia");
    const Files neutrino = real_set("neutrino-pathauf-astra192");
    const struct {
        const char* what;
        std::vector<test::ArchiveMember> members;
        RestoreType type;
    } cases[] = {
        {"a name that climbs out", {{"../evil", "climbs"}}, RestoreType::ALL},
        {"an absolute name", {{"/etc/evil", "absolute"}}, RestoreType::ALL},
        {"a readme", {{"readme.txt", "hello"}}, RestoreType::ALL},
        {"a readme, bouquets only", {{"readme.txt", "hello"}}, RestoreType::BOUQUETS},
        {"one junk bouquet file", {{"userbouquet.junk.tv", "junk"}}, RestoreType::BOUQUETS},
        {"an index naming no bouquet", {{"bouquets.tv", "#NAME junk\n"}}, RestoreType::BOUQUETS},
        {"a services file of the other kind",
         {{"services.xml", neutrino.at("services.xml")}, {"bouquets.xml", neutrino.at("bouquets.xml")}},
         RestoreType::ALL},
        {"a services file that does not read", {{"lamedb", std::string("\0\1\2junk", 7)}}, RestoreType::ALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = fresh_folder("profile") + "data/";
        const std::string backups = fresh_folder("backup");
        write_files(data, current);
        const std::string archive = fresh_folder("archives") + "junk.zip";
        test::write_archive(archive, test::ArchiveKind::ZIP, c.members);
        EXPECT_THROW(restore_backup(archive, data, backups, c.type, SettingsType::ENIGMA_2), Error);
        EXPECT_EQ(listing(data), current);
        EXPECT_TRUE(listing(backups).empty());
    }
}

// A restore keeps the files it replaces in a new backup and says what it put in place.
TEST(RestoreBackup, BacksUpTheCurrentSetAndNamesWhatItRestored) {
    const Files old_set = real_set("e2-vhannibal-hotbird-dtt-lombardia");
    const Files current = {{"lamedb", old_set.at("lamedb")},
                           {"bouquets.tv", "#NAME User - Bouquets (TV)\n"},
                           {"userbouquet.mine.tv", "#NAME Mine\n"},
                           {"satellites.xml", "current"}};
    for (const RestoreType type : {RestoreType::ALL, RestoreType::BOUQUETS}) {
        SCOPED_TRACE(type == RestoreType::ALL ? "all" : "bouquets");
        const std::string data = fresh_folder("profile") + "data/";
        const std::string backups = fresh_folder("backup");
        write_files(data, current);
        const std::string archive = fresh_folder("archives") + "old.zip";
        write_zip_of(archive, old_set);

        const RestoreOutcome outcome = restore_backup(archive, data, backups, type, SettingsType::ENIGMA_2);

        Files expected = type == RestoreType::ALL ? old_set : Files{{"lamedb", old_set.at("lamedb")}};
        std::vector<std::string> restored;
        for (const auto& [name, text] : old_set) {
            if (type == RestoreType::ALL || name.ends_with(".tv") || name.ends_with(".radio")) {
                expected[name] = text;
                restored.push_back(name);
            }
        }
        expected["satellites.xml"] = "current";
        EXPECT_EQ(listing(data), expected);
        EXPECT_EQ(outcome.restored, restored);
        ASSERT_FALSE(outcome.backup.empty());
        EXPECT_EQ(file_name(outcome.backup).substr(0, 4), stamp(0).substr(0, 4));
        Files kept = current;
        kept.erase("satellites.xml");
        EXPECT_EQ(unpacked(outcome.backup), kept);
    }
}

// Archives by name, newest first; other files, folders and a bare ".zip" are no archives.
TEST(ListBackups, NamesTheArchivesNewestFirst) {
    const std::string backups = fresh_folder("backup");
    write_files(backups, {{"2024-01-01_10-00-00.zip", ""},
                          {"2024-01-02_09-00-00.zip", ""},
                          {"2024-01-02_09-00-00_1.zip", ""},
                          {"myzip.zip", ""},
                          {"notes.txt", ""},
                          {".zip", ""},
                          {"folder.zip", "<folder>"}});
    EXPECT_EQ(list_backups(backups),
              (std::vector<std::string>{"myzip", "2024-01-02_09-00-00_1", "2024-01-02_09-00-00",
                                        "2024-01-01_10-00-00"}));
    EXPECT_TRUE(list_backups(backups + "missing").empty());
}

// A backup killed while it wrote its archive leaves a temporary beside the archive's name:
// listing the backups or making one removes it, and it is never listed.
TEST(RemovePartialBackups, ListingOrMakingABackupRemovesWhatAKilledOneLeft) {
    for (const bool make : {false, true}) {
        SCOPED_TRACE(make ? "backup_data" : "list_backups");
        const std::string backups = fresh_folder("backup");
        const Files before = {{"2024-01-01_10-00-00.zip", "archive"}, {"notes.zip.txt", "notes"}};
        write_files(backups, before);
        write_files(backups, {{"2024-01-02_09-00-00.zip.AbC123", "killed while written"}});
        Files after = before;
        if (make) {
            const std::string data = fresh_folder("data");
            write_files(data, {{"lamedb", "services"}});
            const std::string archive = backup_data(data, backups, false);
            after[file_name(archive)] = read_file(archive);
        } else {
            EXPECT_EQ(list_backups(backups), std::vector<std::string>{"2024-01-01_10-00-00"});
        }
        EXPECT_EQ(listing(backups), after);
    }
}

// The details name when the archive was written and every member it stores.
TEST(BackupDetails, DateThenEveryMember) {
    const test::ScopedTimeZone zone("UTC");
    const std::string archive = fresh_folder("backup") + "2024-01-01_10-00-00.zip";
    test::write_archive(archive, test::ArchiveKind::ZIP,
                        {{"etc/", "", AE_IFDIR}, {"etc/lamedb", "services"}, {"bouquets.tv", "index"}});
    const timespec times[2] = {{1704103200, 0}, {1704103200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
    EXPECT_EQ(
        backup_details(archive),
        "Created: Mon Jan  1 10:00:00 2024\n********** Files: **********\netc/\netc/lamedb\nbouquets.tv\n");
    try {
        backup_details(archive + ".gone");
        ADD_FAILURE() << "a missing archive has details";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace brenvik::document
