#include "base/archive.h"

#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>

#include "archive_writer.h"
#include "base/files.h"
#include "test_env.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;

using Kind = test::ArchiveKind;
using Member = test::ArchiveMember;
using test::write_archive;

// Every entry of a folder: a regular file's content, or what else it is.
std::map<std::string, std::string> listing(const std::string& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto status = entry.symlink_status();
        found[entry.path().filename()] =
            fs::is_regular_file(status) ? read_file(entry.path()) : "<not a regular file>";
    }
    return found;
}

const char* name_of(Kind kind) {
    return kind == Kind::ZIP ? "zip" : kind == Kind::TAR ? "tar" : "tar.gz";
}

// Sub-folders flatten into one, a later member of the same base name wins, and names that would
// leave the folder land inside it or are skipped.
TEST(ExtractFlat, MembersLandFlatUnderTheirBaseNames) {
    const std::vector<Member> members = {
        {"etc/enigma2/", "", AE_IFDIR},
        {"etc/enigma2/lamedb", "services"},
        {"bouquets.tv", "first"},
        {"backup/old/bouquets.tv", "second"},
        {"../evil", "climbs up"},
        {"/etc/x", "absolute"},
        {"..", "dots"},
        {".", "dot"},
        {"sub/..", "dots below"},
        {"empty", ""},
    };
    const std::map<std::string, std::string> expected = {{"lamedb", "services"},
                                                         {"bouquets.tv", "second"},
                                                         {"evil", "climbs up"},
                                                         {"x", "absolute"},
                                                         {"empty", ""}};
    // The suffix does not decide the format: a gzip-compressed tar named ".gz" is one too.
    for (const auto& [kind, file] : {std::pair{Kind::ZIP, "s.zip"}, std::pair{Kind::TAR, "s.tar"},
                                     std::pair{Kind::TAR_GZ, "s.tgz"}, std::pair{Kind::TAR_GZ, "s.gz"}}) {
        SCOPED_TRACE(file);
        const std::string source = test::temp_folder("in") + file;
        write_archive(source, kind, members);
        const std::string parent = test::temp_folder(std::string("out-") + file);
        std::string path;
        {
            const TempFolder folder = extract_flat(source, {.parent = parent});
            path = folder.path();
            EXPECT_EQ(listing(path), expected);
            EXPECT_EQ(listing(parent).size(), 1u) << "nothing beside the temporary folder";
            struct stat info {};
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
        EXPECT_FALSE(fs::exists(path));
    }
}

// A link in the archive is never made, so a later file of its name is written in the folder and
// not where the link pointed; hard links, devices and FIFOs are skipped too.
TEST(ExtractFlat, LinksAndSpecialFilesAreSkipped) {
    const std::string outside = test::temp_folder("victim") + "victim";
    test::write_text(outside, "untouched");
    for (const Kind kind : {Kind::ZIP, Kind::TAR}) {
        SCOPED_TRACE(name_of(kind));
        std::vector<Member> members = {
            {"lamedb", "services"},
            {"victim", "", AE_IFLNK, outside},
            {"folder/victim", "payload"},
            {"link", "", AE_IFLNK, outside},
        };
        if (kind == Kind::TAR) {
            members.push_back({"hard", "", AE_IFREG, "lamedb"});
            members.push_back({"pipe", "", AE_IFIFO});
            members.push_back({"device", "", AE_IFCHR});
        }
        const std::string source = test::temp_folder("in") + "links." + name_of(kind);
        write_archive(source, kind, members);
        const TempFolder folder = extract_flat(source, {.parent = test::temp_folder("out")});
        EXPECT_EQ(listing(folder.path()),
                  (std::map<std::string, std::string>{{"lamedb", "services"}, {"victim", "payload"}}));
        EXPECT_EQ(read_file(outside), "untouched");
    }
}

// The caps count what is unpacked; reaching one stops the extraction and removes the folder.
TEST(ExtractFlat, SizeCapsStopTheExtraction) {
    const std::string k(1000, 'k');
    struct Case {
        const char* what;
        std::vector<Member> members;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"members at both caps", {{"a", k}, {"b", k}, {"c", k}}, true},
        {"one member over its cap", {{"a", k + "!"}}, false},
        {"members over the total", {{"a", k}, {"b", k}, {"c", k}, {"a", "!"}}, false},
    };
    for (const Kind kind : {Kind::ZIP, Kind::TAR_GZ}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name_of(kind)) + ": " + c.what);
            const std::string source = test::temp_folder("in") + "caps." + name_of(kind);
            write_archive(source, kind, c.members);
            const std::string parent = test::temp_folder(std::string("out-") + name_of(kind) + c.what);
            const ExtractOptions options{.max_member_size = 1000, .max_total_size = 3000, .parent = parent};
            if (c.fits) {
                EXPECT_EQ(listing(extract_flat(source, options).path()).size(), c.members.size());
            } else {
                EXPECT_THROW(extract_flat(source, options), FileError);
            }
            EXPECT_TRUE(fs::is_empty(parent));
        }
    }
}

// The message of the FileError that `call` throws; empty (and a failure) when it throws none.
template <class Call>
std::string error_of(Call call) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        return e.what();
    }
    return {};
}

// Every member read counts towards the bound, unpacked or skipped, so a flood of folders or links
// stops as early as one of files; an archive of as many members as the bound is read whole.
TEST(ExtractFlat, MemberBoundStopsTheExtractionAndTheListing) {
    constexpr size_t BOUND = 40;
    struct Case {
        const char* what;
        unsigned type;
        size_t count;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"files up to the bound", AE_IFREG, BOUND, true},
        {"files past the bound", AE_IFREG, BOUND + 1, false},
        {"folders past the bound", AE_IFDIR, BOUND + 1, false},
        {"links past the bound", AE_IFLNK, BOUND + 1, false},
    };
    for (const Kind kind : {Kind::ZIP, Kind::TAR_GZ}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name_of(kind)) + ": " + c.what);
            std::vector<Member> members;
            for (size_t i = 0; i < c.count; ++i) {
                const std::string name = "m" + std::to_string(i);
                members.push_back(c.type == AE_IFDIR   ? Member{name + "/", "", AE_IFDIR}
                                  : c.type == AE_IFLNK ? Member{name, "", AE_IFLNK, "lamedb"}
                                                       : Member{name, "x"});
            }
            const std::string source = test::temp_folder("in") + "many." + name_of(kind);
            write_archive(source, kind, members);
            const std::string parent = test::temp_folder(std::string("out-") + name_of(kind) + c.what);
            const ExtractOptions options{.max_members = BOUND, .parent = parent};
            if (c.fits) {
                EXPECT_EQ(listing(extract_flat(source, options).path()).size(), c.count);
                EXPECT_EQ(list_members(source, BOUND).size(), c.count);
            } else {
                for (const auto& message : {error_of([&] { extract_flat(source, options); }),
                                            error_of([&] { list_members(source, BOUND); })}) {
                    EXPECT_NE(message.find(source), std::string::npos) << message;
                    EXPECT_NE(message.find("more than " + std::to_string(BOUND) + " members"),
                              std::string::npos)
                        << message;
                }
            }
            EXPECT_TRUE(fs::is_empty(parent));
        }
    }
}

// With the default bounds a flood of empty members fails after the bound's worth of them instead
// of unpacking them all, and a bomb stops before it has written a gigabyte.
TEST(ExtractFlat, DefaultBoundsStopAFloodAndABomb) {
    std::vector<Member> flood;
    flood.reserve(300000);
    for (size_t i = 0; i < 300000; ++i) {
        flood.push_back({"m" + std::to_string(i), ""});
    }
    const std::string source = test::temp_folder("in") + "flood.zip";
    write_archive(source, Kind::ZIP_STORED, flood);
    const std::string parent = test::temp_folder("out");
    const std::string bound = "more than " + std::to_string(MAX_MEMBER_COUNT) + " members";
    const std::string message = error_of([&] { extract_flat(source, {.parent = parent}); });
    EXPECT_NE(message.find(bound), std::string::npos) << message;
    EXPECT_TRUE(fs::is_empty(parent));
    EXPECT_THROW(list_members(source), FileError);

    EXPECT_LT(ExtractOptions{}.max_total_size, size_t{1} << 30);
}

// Anything but a zip or a tar is one error the caller can tell apart; a damaged archive is
// another. Either way no folder is left behind.
TEST(ExtractFlat, OtherFilesAndDamagedArchivesAreErrors) {
    const std::string in = test::temp_folder("in");
    std::string big;
    for (int i = 0; big.size() < 200000; ++i) {
        big += std::to_string(i * 7919) + "\n";
    }
    write_archive(in + "text.gz", Kind::GZIP_RAW, {{"lamedb", "eDVB services /4/\n"}});
    test::write_text(in + "text.zip", "eDVB services /4/\n");
    test::write_text(in + "empty.tar", "");
    for (const Kind kind : {Kind::ZIP, Kind::TAR_GZ, Kind::TAR}) {
        const std::string path = in + "cut." + name_of(kind);
        write_archive(path, kind, {{"lamedb", big}, {"bouquets.tv", "x"}});
        fs::resize_file(path, fs::file_size(path) / 2);
    }
    struct Case {
        std::string file;
        bool unsupported;
    };
    const std::vector<Case> cases = {
        {"text.gz", true},     {"text.zip", true}, {"empty.tar", true},    {"cut.zip", false},
        {"cut.tar.gz", false}, {"cut.tar", false}, {"missing.zip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string parent = test::temp_folder("out-" + c.file);
        try {
            extract_flat(in + c.file, {.parent = parent});
            ADD_FAILURE() << "extracted";
        } catch (const UnsupportedFormatError& e) {
            EXPECT_TRUE(c.unsupported);
            EXPECT_STREQ(e.what(), "Unsupported format!");
        } catch (const FileError& e) {
            EXPECT_FALSE(c.unsupported) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
        }
        EXPECT_TRUE(fs::is_empty(parent));
    }
}

// The names as the archive stores them, folders and links included, for every kind it reads.
TEST(ListMembers, GivesTheStoredNamesInOrder) {
    const std::vector<Member> members = {{"etc/", "", AE_IFDIR},
                                         {"etc/lamedb", "services"},
                                         {"bouquets.tv", "index"},
                                         {"link", "", AE_IFLNK, "x"}};
    for (const Kind kind : {Kind::ZIP, Kind::TAR, Kind::TAR_GZ}) {
        SCOPED_TRACE(name_of(kind));
        const std::string source = test::temp_folder("in") + "list." + name_of(kind);
        write_archive(source, kind, members);
        EXPECT_EQ(list_members(source),
                  (std::vector<std::string>{"etc/", "etc/lamedb", "bouquets.tv", "link"}));
    }
    const std::string in = test::temp_folder("in");
    test::write_text(in + "text.zip", "eDVB services /4/\n");
    EXPECT_THROW(list_members(in + "text.zip"), UnsupportedFormatError);
    EXPECT_THROW(list_members(in + "missing.zip"), FileError);
}

// Files from any folders land at the root under their base names, deflated, and read back as
// they were; the folder holds the archive and nothing else.
TEST(WriteZip, PacksFilesAtTheRootDeflated) {
    const std::string a = test::temp_folder("a");
    const std::string b = test::temp_folder("b");
    std::string services;
    while (services.size() < 200000) {
        services += "0001:00c00000:0001:0001:1:0\nAstra\np:A\n";
    }
    test::write_text(a + "lamedb", services);
    test::write_text(b + "deep/userbouquet.a.tv", "#NAME A\n");
    test::write_text(b + "empty", "");
    const std::string out = test::temp_folder("out");
    write_zip(out + "set.zip", {a + "lamedb", b + "deep/userbouquet.a.tv", b + "empty"});

    EXPECT_EQ(list_members(out + "set.zip"),
              (std::vector<std::string>{"lamedb", "userbouquet.a.tv", "empty"}));
    EXPECT_EQ(listing(extract_flat(out + "set.zip", {.parent = test::temp_folder("x")}).path()),
              (std::map<std::string, std::string>{
                  {"lamedb", services}, {"userbouquet.a.tv", "#NAME A\n"}, {"empty", ""}}));
    const std::string bytes = read_file(out + "set.zip");
    ASSERT_GT(bytes.size(), 10u);
    EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 8) << "the first member's method is deflate";
    EXPECT_LT(bytes.size(), services.size() / 10);
    EXPECT_EQ(listing(out).size(), 1u);
}

// A failed write leaves the archive that stood there, and no half archive beside it; a new
// archive never replaces one.
TEST(WriteZip, FailureOrAnExistingArchiveLeavesItAsItWas) {
    const std::string in = test::temp_folder("in");
    test::write_text(in + "lamedb", "services");
    const std::string out = test::temp_folder("out");
    write_zip(out + "set.zip", {in + "lamedb"});
    const std::string before = read_file(out + "set.zip");
    test::write_text(in + "bouquets.tv", "index");

    EXPECT_THROW(write_zip(out + "set.zip", {in + "bouquets.tv", in + "missing"}), FileError);
    EXPECT_THROW(write_zip(out + "set.zip", {in + "bouquets.tv", in}), FileError) << "a folder is no file";
    EXPECT_THROW(write_new_zip(out + "set.zip", {in + "bouquets.tv"}), FileExistsError);
    EXPECT_THROW(write_zip(out + "missing/set.zip", {in + "lamedb"}), FileError);
    EXPECT_EQ(read_file(out + "set.zip"), before);
    EXPECT_EQ(listing(out).size(), 1u);

    write_new_zip(out + "new.zip", {in + "bouquets.tv"});
    EXPECT_EQ(list_members(out + "new.zip"), std::vector<std::string>{"bouquets.tv"});
}

// The folder goes with what was put in it, but a link inside is removed without being followed.
TEST(TempFolder, RemovalDoesNotFollowLinks) {
    const std::string kept = test::temp_folder("kept");
    test::write_text(kept + "file", "kept");
    std::string path;
    {
        TempFolder folder(test::temp_folder("parent"));
        path = folder.path();
        test::write_text(path + "sub/file", "gone");
        fs::create_directory_symlink(kept, path + "sub/link");
        TempFolder moved = std::move(folder);
        EXPECT_TRUE(folder.path().empty());
        EXPECT_EQ(moved.path(), path);
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(read_file(kept + "file"), "kept");
}

}  // namespace
}  // namespace brenvik
