#include "base/theme_archive.h"

#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "archive_writer.h"
#include "base/files.h"
#include "test_env.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;

using Kind = test::ArchiveKind;
using Member = test::ArchiveMember;

// Everything below a folder by relative path: a file's content, "/" for a folder, and a mark
// for anything else.
std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto status = entry.symlink_status();
        const std::string name = fs::relative(entry.path(), folder).string();
        found[name] = fs::is_directory(status)      ? "/"
                      : fs::is_regular_file(status) ? read_file(entry.path())
                                                    : "<other>";
    }
    return found;
}

class ThemeArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        root = test::temp_folder("themes-test");
        target = root + "/themes";
        test::write_text(target + "/Old/gtk-3.0/gtk.css", "old");
    }
    std::string archive(Kind kind, const std::vector<Member>& members, const std::string& name = "theme") {
        const std::string path = root + "/" + name + (kind == Kind::ZIP ? ".zip" : ".tar.xz");
        test::write_archive(path, kind, members);
        return path;
    }
    std::string root;
    std::string target;
};

// Both kinds the chooser offers unpack: the theme folders come in under their names ("./"
// prefixes and folder members or not), a theme of a taken name replaces the old one whole, and
// a file at the top level is left out.
TEST_F(ThemeArchiveTest, UnpacksThemeFoldersOfZipAndTarXz) {
    for (const Kind kind : {Kind::ZIP, Kind::TAR_XZ}) {
        SCOPED_TRACE(kind == Kind::ZIP ? "zip" : "tar.xz");
        fs::remove_all(target);
        test::write_text(target + "/Old/gtk-3.0/gone.css", "replaced");
        const std::vector<Member> members = {
            {"Nice/", "", AE_IFDIR},
            {"Nice/gtk-3.0/gtk.css", "window {}"},
            {"Nice/gtk-3.0/thumbnail.png", "png"},
            {"./Old/gtk-3.0/gtk.css", "new"},
            {"README", "top-level file"},
        };
        const auto names = unpack_theme_archive(archive(kind, members), target);
        EXPECT_EQ(names, (std::vector<std::string>{"Nice", "Old"}));
        const std::map<std::string, std::string> expected = {
            {"Nice", "/"},
            {"Nice/gtk-3.0", "/"},
            {"Nice/gtk-3.0/gtk.css", "window {}"},
            {"Nice/gtk-3.0/thumbnail.png", "png"},
            {"Old", "/"},
            {"Old/gtk-3.0", "/"},
            {"Old/gtk-3.0/gtk.css", "new"},
        };
        EXPECT_EQ(tree(target), expected);
    }
}

// A missing themes folder is made.
TEST_F(ThemeArchiveTest, MakesTheThemesFolder) {
    const std::string fresh = root + "/icons";
    const auto names =
        unpack_theme_archive(archive(Kind::TAR_XZ, {{"Icons/index.theme", "[Icon Theme]"}}), fresh);
    EXPECT_EQ(names, std::vector<std::string>{"Icons"});
    EXPECT_EQ(read_file(fresh + "/Icons/index.theme"), "[Icon Theme]");
}

// Any member that is not a plain file or folder inside the themes folder, or an archive over
// the limits, refuses the whole archive: the themes folder keeps exactly what it held (no half
// theme, no staging folder) and nothing appears beside it.
TEST_F(ThemeArchiveTest, RefusesUnsafeOrOversizedArchivesWhole) {
    const Member good = {"Good/gtk-3.0/gtk.css", "fine"};
    struct Case {
        const char* what;
        std::vector<Member> members;
        ThemeArchiveLimits limits;
        bool tar_only = false;  // a zip holds neither hard links nor FIFOs
    };
    const std::vector<Case> cases = {
        {"parent folder", {good, {"../evil", "x"}}, {}},
        {"parent inside a path", {good, {"Good/../../evil", "x"}}, {}},
        {"absolute path", {good, {"/tmp/abs-evil", "x"}}, {}},
        {"symlink out", {good, {"Good/out", "", AE_IFLNK, "../../evil"}}, {}},
        {"symlink inside", {good, {"Good/in", "", AE_IFLNK, "gtk-3.0"}}, {}},
        {"hard link", {good, {"Good/copy", "", AE_IFREG, "Good/gtk-3.0/gtk.css"}}, {}, true},
        {"fifo", {good, {"Good/pipe", "", AE_IFIFO}}, {}, true},
        {"too large", {good, {"Good/big", std::string(64, 'x')}}, {.max_total_size = 32}},
        {"too many members", {good, {"Good/a", "1"}, {"Good/b", "2"}, {"Good/c", "3"}}, {.max_entries = 3}},
    };
    const auto before = tree(target);
    for (const auto& c : cases) {
        for (const Kind kind : {Kind::ZIP, Kind::TAR_XZ}) {
            if (c.tar_only && kind == Kind::ZIP) {
                continue;
            }
            SCOPED_TRACE(std::string(c.what) + (kind == Kind::ZIP ? " zip" : " tar.xz"));
            const std::string path = archive(kind, c.members, "bad");
            EXPECT_THROW(unpack_theme_archive(path, target, c.limits), FileError);
            EXPECT_EQ(tree(target), before);
            EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/evil")));
            EXPECT_FALSE(fs::exists(fs::symlink_status("/tmp/abs-evil")));
        }
    }
}

TEST_F(ThemeArchiveTest, RefusesAFileThatIsNoArchive) {
    test::write_text(root + "/notes.zip", "not an archive at all");
    const auto before = tree(target);
    EXPECT_THROW(unpack_theme_archive(root + "/notes.zip", target), FileError);
    EXPECT_THROW(unpack_theme_archive(root + "/missing.tar.xz", target), FileError);
    EXPECT_EQ(tree(target), before);
}

}  // namespace
}  // namespace brenvik
