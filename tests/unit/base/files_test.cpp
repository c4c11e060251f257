#include "base/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "base/errors.h"
#include "test_env.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;

size_t entries_in(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::set<std::string> entry_names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename());
    }
    return names;
}

TEST(WriteFileAtomic, CreatesAndReplacesKeepingPermissions) {
    const auto folder = test::temp_folder("out");
    const auto path = folder + "lamedb";
    write_file_atomic(path, "first");
    EXPECT_EQ(read_file(path), "first");

    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    write_file_atomic(path, std::string("second\0with NUL", 15));
    EXPECT_EQ(read_file(path), std::string("second\0with NUL", 15));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries_in(folder), 1u) << "no temporary file is left beside it";
}

TEST(WriteFileAtomic, FailureLeavesTheOldFileAndNoDebris) {
    const auto folder = test::temp_folder("out");
    EXPECT_THROW(write_file_atomic(folder + "missing/lamedb", "data"), FileError);

    // A folder in the way of the rename: the write fails after the data went to the side file.
    const auto blocked = folder + "blocked";
    fs::create_directories(blocked + "/inside");
    EXPECT_THROW(write_file_atomic(blocked, "data"), FileError);
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_EQ(entries_in(folder), 1u);
}

// A services file of megabytes goes out in pieces through the buffer: the file holds exactly the
// pieces, and it replaces the old one only on commit.
TEST(AtomicFile, WritesThePiecesOnCommitOnly) {
    const auto folder = test::temp_folder("out");
    const auto path = folder + "lamedb";
    write_file_atomic(path, "old");

    std::string expected;
    const auto write_pieces = [&](AtomicFile& file) {
        expected.clear();
        for (int i = 0; i < 20000; ++i) {
            const std::string line = std::to_string(i) + ":00c00000:0002:0003:1:0:0";
            file.append(line);
            file.push_back('\n');
            expected += line + '\n';
        }
        const std::string large(200000, 'x');  // more than the buffer holds, written directly
        file.append(large);
        file.append("end");
        expected += large + "end";
    };
    {
        AtomicFile file(path);
        write_pieces(file);
    }
    EXPECT_EQ(read_file(path), "old") << "dropped without a commit";
    EXPECT_EQ(entries_in(folder), 1u);

    AtomicFile file(path);
    write_pieces(file);
    EXPECT_EQ(read_file(path), "old") << "nothing replaced before the commit";
    file.commit();
    EXPECT_EQ(read_file(path), expected);
    EXPECT_THROW(file.append(std::string(100000, 'y')), FileError) << "a committed file takes no more";
    EXPECT_EQ(entries_in(folder), 1u);
}

// A file that must be new never replaces one, whatever is in its way, and leaves nothing beside.
TEST(AtomicFile, CommitNewNeverReplaces) {
    const auto folder = test::temp_folder("out");
    AtomicFile fresh(folder + "a.zip");
    fresh.append("new");
    fresh.commit_new();
    EXPECT_EQ(read_file(folder + "a.zip"), "new");

    fs::create_directories(folder + "dir.zip");
    for (const char* taken : {"a.zip", "dir.zip"}) {
        SCOPED_TRACE(taken);
        AtomicFile file(folder + taken);
        file.append("other");
        EXPECT_THROW(file.commit_new(), FileExistsError);
    }
    EXPECT_EQ(read_file(folder + "a.zip"), "new");
    EXPECT_TRUE(fs::is_directory(folder + "dir.zip"));
    EXPECT_EQ(entries_in(folder), 2u);
}

// A save of many bouquet files: all of them replaced, or, when one cannot be written, none.
TEST(WriteFilesAtomic, ReplacesAllOrNone) {
    const auto folder = test::temp_folder("out");
    write_file_atomic(folder + "bouquets.tv", "old index");
    ASSERT_EQ(chmod((folder + "bouquets.tv").c_str(), 0600), 0);

    write_files_atomic({{folder + "bouquets.tv", "new index"}, {folder + "userbouquet.a.tv", "a"}});
    EXPECT_EQ(read_file(folder + "bouquets.tv"), "new index");
    EXPECT_EQ(read_file(folder + "userbouquet.a.tv"), "a");
    struct stat st {};
    ASSERT_EQ(stat((folder + "bouquets.tv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    EXPECT_THROW(write_files_atomic({{folder + "bouquets.tv", "lost"},
                                     {folder + "userbouquet.a.tv", "lost"},
                                     {folder + "missing/userbouquet.b.tv", "b"}}),
                 FileError);
    EXPECT_EQ(read_file(folder + "bouquets.tv"), "new index") << "written before the failing one";
    EXPECT_EQ(read_file(folder + "userbouquet.a.tv"), "a");
    EXPECT_EQ(entries_in(folder), 2u) << "no temporary file is left behind";
}

// A temporary that a killed writer left beside its target goes; a live writer's stays and is
// committed as usual, and so do links, folders, FIFOs and names that only look alike.
TEST(RemoveAbandonedTemporaries, RemovesOnlyLeftOversThatNoWriterHolds) {
    const auto folder = test::temp_folder("backup");
    const auto outside = test::temp_folder("outside") + "file.zip.Out123";
    test::write_text(outside, "not a temporary");
    std::set<std::string> kept = {
        "2024-01-01_10-00-00.zip",
        "notes.zip.txt",
        "a.zip.ABCDEFG",
        "a.zip.ABCDE",
        "a.zip.AbC-12",
        ".zip.AbC123",
        "a.tar.AbC123",
    };
    for (const auto& name : kept) {
        test::write_text(folder + name, "kept");
    }
    for (const auto& name : {"2024-01-02_09-00-00.zip.AbC123", "old.zip.zz9900"}) {
        test::write_text(folder + name, "killed while written");
    }
    fs::create_symlink(outside, folder + "link.zip.Lnk123");
    fs::create_directory(folder + "dir.zip.Dir123");
    ASSERT_EQ(mkfifo((folder + "fifo.zip.Fif123").c_str(), 0600), 0);
    kept.insert({"link.zip.Lnk123", "dir.zip.Dir123", "fifo.zip.Fif123"});
    AtomicFile live(folder + "live.zip");
    live.append("written meanwhile");
    for (const auto& name : entry_names(folder)) {
        if (name.starts_with("live.zip.")) {
            kept.insert(name);
        }
    }
    ASSERT_EQ(entry_names(folder).size(), kept.size() + 2);

    remove_abandoned_temporaries(folder, ".zip");
    EXPECT_EQ(entry_names(folder), kept);
    EXPECT_EQ(read_file(outside), "not a temporary");

    live.commit();
    EXPECT_EQ(read_file(folder + "live.zip"), "written meanwhile");
}

// A missing folder, or a left-over that cannot be removed, never fails the caller.
TEST(RemoveAbandonedTemporaries, WhatCannotBeRemovedStaysQuietly) {
    EXPECT_NO_THROW(remove_abandoned_temporaries(test::temp_folder("gone") + "missing", ".zip"));
    const auto folder = test::temp_folder("read-only");
    test::write_text(folder + "a.zip.AbC123", "killed while written");
    const test::ReadOnlyFolder read_only(folder);
    if (!read_only.locked()) {
        GTEST_SKIP() << "no read-only folders here";
    }
    EXPECT_NO_THROW(remove_abandoned_temporaries(folder, ".zip"));
    EXPECT_EQ(entry_names(folder), std::set<std::string>{"a.zip.AbC123"});
}

// The message of the FileError that `read` throws; empty (and a failure) when it throws none.
template <class Read>
std::string read_error(Read read) {
    try {
        read();
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        return e.what();
    }
    return {};
}

// A file that would grow without end, block or fill the memory is refused at once, by name.
TEST(ReadFile, RefusesWhatIsNotARegularFileOfSaneSize) {
    const auto folder = test::temp_folder("in");
    const auto fifo = folder + "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto sparse = folder + "sparse";
    {
        const int fd = open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(MAX_READ_SIZE) + 1), 0);
        close(fd);
    }
    const struct {
        std::string path, says;
    } cases[] = {
        {"/dev/zero", "not a regular file"},  {fifo, "not a regular file"},
        {folder, "not a regular file"},       {sparse, "larger than 256 MB"},
        {folder + "missing", "No such file"},
    };
    for (const auto& c : cases) {
        const auto message = read_error([&] { read_file(c.path); });
        EXPECT_NE(message.find("'" + c.path + "'"), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

// The size a file reports is only a hint: one that gives more than it said (as files of /proc,
// which report none, or a file that grows while read) is cut off one byte past the limit.
TEST(ReadFile, StopsOneBytePastTheLimitWhateverTheFileSaid) {
    const std::string status = read_file("/proc/self/status");
    ASSERT_GT(status.size(), 64u);
    EXPECT_NE(read_error([] { read_file("/proc/self/status", 64); }).find("larger than 64 bytes"),
              std::string::npos);

    const auto path = test::temp_folder("in") + "lamedb";
    test::write_text(path, "12345");
    EXPECT_EQ(read_file(path, 5), "12345");
    EXPECT_NE(read_error([&] { read_file(path, 4); }).find("larger than 4 bytes"), std::string::npos);
}

// Receivers keep files as links beside them; a link out of the folder is refused, as is a file that
// is no regular file behind a link within it.
TEST(ReadSettingsFile, FollowsLinksWithinTheFolderOnly) {
    const auto outside = test::temp_folder("outside");
    test::write_text(outside + "secret", "secret");
    const auto folder = test::temp_folder("box");
    test::write_text(folder + "lamedb.real", "services");
    fs::create_directories(folder + "sub");
    test::write_text(folder + "sub/bouquets.tv", "#NAME TV");
    fs::create_symlink("lamedb.real", folder + "lamedb");
    fs::create_symlink(folder + "sub/bouquets.tv", folder + "bouquets.tv");
    fs::create_symlink(outside + "secret", folder + "userbouquet.out.tv");
    fs::create_symlink("../outside/secret", folder + "userbouquet.up.tv");
    fs::create_symlink("/dev/zero", folder + "userbouquet.zero.tv");
    ASSERT_EQ(mkfifo((folder + "fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", folder + "userbouquet.fifo.tv");

    EXPECT_EQ(read_settings_file(folder, "lamedb"), "services");
    EXPECT_EQ(read_settings_file(folder, "bouquets.tv"), "#NAME TV");
    EXPECT_EQ(read_settings_file(folder, "lamedb.real"), "services");
    for (const std::string name : {"userbouquet.out.tv", "userbouquet.up.tv", "userbouquet.zero.tv"}) {
        const auto message = read_error([&] { read_settings_file(folder, name); });
        EXPECT_NE(message.find("'" + folder + name + "'"), std::string::npos) << message;
        EXPECT_NE(message.find("leads out of its folder"), std::string::npos) << message;
    }
    EXPECT_NE(
        read_error([&] { read_settings_file(folder, "userbouquet.fifo.tv"); }).find("not a regular file"),
        std::string::npos);
    EXPECT_THROW(read_settings_file(folder, "../outside/secret"), UnsafePathError);
}

// A line longer than the limit is refused with its number, whichever of LF, CR LF and CR ends the
// lines; a text of many short lines passes however long it is.
TEST(RefuseLongLines, CountsLinesOfEveryEnding) {
    const struct {
        std::string text;
        int line;  // the refused line, 0 for none
    } cases[] = {
        {"1234567\n1234567\n1234567\n1234567", 0},
        {"1234567\r1234567\r1234567\r1234567\r", 0},
        {"1234567\r\n1234567\r\n1234567\r\n", 0},
        {"", 0},
        {"123456789", 1},
        {"1234567\n1234567\n123456789\n1", 3},
        {"1234567\r\n1234567\r\n123456789\r\n1", 3},
        {"1234567\r1234567\r1234567\r123456789\n1", 4},
        {"1\n2\r3\r\n" + std::string(100, 'x'), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.line == 0) {
            EXPECT_NO_THROW(refuse_long_lines(c.text, "/box/lamedb", 8));
        } else {
            EXPECT_EQ(
                read_error([&] { refuse_long_lines(c.text, "/box/lamedb", 8); }),
                "Cannot read '/box/lamedb': line " + std::to_string(c.line) + " is longer than 8 bytes.");
        }
    }

    const auto folder = test::temp_folder("box");
    test::write_text(folder + "userbouquet.x.tv",
                     "#NAME X\n#SERVICE " + std::string(MAX_LINE_SIZE, 'A') + "\n");
    EXPECT_EQ(read_error([&] { read_settings_lines(folder, "userbouquet.x.tv"); }),
              "Cannot read '" + folder + "userbouquet.x.tv': line 2 is longer than 1 MB.");
}

TEST(SafeJoin, AcceptsPlainNamesAndRefusesAnyThatLeaveTheFolder) {
    EXPECT_EQ(safe_join("/data/box/", "userbouquet.favourites.tv"), "/data/box/userbouquet.favourites.tv");
    EXPECT_EQ(safe_join("/data/box", "..hidden"), "/data/box/..hidden");
    EXPECT_EQ(safe_join("/data/box", "name with spaces"), "/data/box/name with spaces");

    const std::vector<std::string> refused = {
        "", ".", "..", "../etc/passwd", "/etc/passwd", "a/b", "a\\b", "..\\x", std::string("a\0b", 3), "sub/",
    };
    for (const auto& name : refused) {
        EXPECT_THROW(safe_join("/data/box/", name), UnsafePathError) << name;
        EXPECT_FALSE(is_safe_name(name)) << name;
    }
}

TEST(AsFolder, EndsWithExactlyOneSeparator) {
    EXPECT_EQ(as_folder("/a/b"), "/a/b/");
    EXPECT_EQ(as_folder("/a/b//"), "/a/b/");
    EXPECT_EQ(as_folder("/"), "/");
    EXPECT_EQ(as_folder(""), "");
}

}  // namespace
}  // namespace brenvik
