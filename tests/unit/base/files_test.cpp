#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/errors.h"
#include "test_env.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;

size_t entries_in(const std::string& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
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
