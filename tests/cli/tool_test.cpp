/*
 * Runs the brenvik-tool executable as a child process and checks its exit status, standard output
 * and standard error for the info, convert, download, upload and test commands. tool() builds a
 * quoted shell command, shell() collects its output through popen, and standard error comes back
 * through a file in the test's HOME. The convert tests check several things: saving is a fixed
 * point, a trip through format 5 reproduces the first save, and kills or refused sources leave the
 * target whole. The receiver tests first write a config.json profile that points at local FTP,
 * HTTP and telnet servers, then run the tool against them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "base/files.h"
#include "test_env.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// status stays -1 unless the child exits normally (see shell); out and err hold its two output
// streams whole.
struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// The standard output of a shell command and its exit status.
std::pair<int, std::string> shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    size_t n = 0;
    // Reads until fread returns 0, which happens at end of output or on error; the pipe must then
    // be closed so pclose can wait for the child.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    // pclose gives a wait status: only a normal exit yields its exit code, so a child ended by a
    // signal is reported as -1.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Runs brenvik-tool with the arguments, behind `launcher` (a shell prefix) when given; standard
// error goes to a file beside the test's HOME.
Run tool(const std::vector<std::string>& args, const std::string& launcher = {}) {
    const std::string err_file = test::home() + "/stderr.txt";
    // Each word is wrapped in single quotes so a path with spaces reaches the tool as one
    // argument. For example, {"info", "/a b/"} becomes '<tool>' 'info' '/a b/'
    // 2>'<home>/stderr.txt'.
    std::string command = launcher + "'" + std::string(BRENVIK_TOOL) + "'";
    for (const auto& arg : args) {
        command += " '" + arg + "'";
    }
    // The 2> redirection truncates the file, so each run's standard error replaces the previous
    // run's in the shared file.
    command += " 2>'" + err_file + "'";
    Run run;
    std::tie(run.status, run.out) = shell(command);
    // If the shell never created the file, err is empty instead of failing the read.
    run.err = fs::exists(err_file) ? read_file(err_file) : "";
    return run;
}

// Enigma2 fixture folders under BRENVIK_FIXTURES; each one goes through the fixed-point test and
// the format-5 round trip.
const std::vector<std::string> ENIGMA_SETS = {"e2-adil820-nilesat-motor", "e2-mtcnl-ziggo-cable",
                                              "e2-vhannibal-hotbird-dtt-lombardia", "e2v5-khaledali65-motor"};

// Neutrino fixtures take part only in the fixed-point test, not in the format-5 round trips.
const std::vector<std::string> NEUTRINO_SETS = {"neutrino-pathauf-astra192"};

// The trailing slash lets callers append a file name directly, as real_file_cut_at_a_third does.
std::string fixture(const std::string& name) {
    return std::string(BRENVIK_FIXTURES) + "/" + name + "/";
}

// A save is a fixed point: converting the converted folder again changes no byte, and what the
// folder holds is counted the same before and after.
void expect_fixed_point(const std::string& set) {
    // The -1 and -2 suffixes keep each set's two outputs apart inside the HOME shared by the loop.
    const auto first = test::home() + "/" + set + "-1";
    const auto second = test::home() + "/" + set + "-2";
    // info on the source is taken first so its counts can be compared with the converted folder's
    // at the end.
    const auto info_source = tool({"info", fixture(set)});
    ASSERT_EQ(info_source.status, 0) << set << ": " << info_source.err;
    ASSERT_EQ(tool({"convert", fixture(set), first}).status, 0) << set;
    // The second convert reads the first output rather than the fixture, so it only sees what the
    // tool itself wrote.
    ASSERT_EQ(tool({"convert", first, second}).status, 0) << set;

    const auto once = test::regular_files(first);
    const auto twice = test::regular_files(second);
    // Sizes are compared, then each file of the first save is looked up in the second, so a
    // missing, extra or changed file is reported by name.
    EXPECT_EQ(once.size(), twice.size()) << set;
    for (const auto& [name, content] : once) {
        ASSERT_TRUE(twice.contains(name)) << set << ": " << name;
        EXPECT_TRUE(twice.at(name) == content) << set << ": " << name << " changed on the second save";
    }

    const auto info_output = tool({"info", first});
    ASSERT_EQ(info_output.status, 0) << set;
    // Parsed JSON is compared rather than raw text, so spacing does not matter, while ordered_json
    // keeps key order part of the equality.
    EXPECT_EQ(Json::parse(info_output.out), Json::parse(info_source.out)) << set;
}

TEST(BrenvikTool, ConvertOfRealSetsIsAFixedPointAndKeepsTheCounts) {
    for (const auto& set : ENIGMA_SETS) {
        expect_fixed_point(set);
    }
    for (const auto& set : NEUTRINO_SETS) {
        expect_fixed_point(set);
    }
}

TEST(BrenvikTool, InfoCountsWhatTheFolderHolds) {
    const auto run = tool({"info", fixture("e2-mtcnl-ziggo-cable")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json info = Json::parse(run.out);
    EXPECT_EQ(info["kind"], "enigma2");
    EXPECT_EQ(info["format"], 4);
    EXPECT_EQ(info["services"], 557);
    EXPECT_EQ(info["transponders"], 33);
    EXPECT_EQ(info["entries"]["MARKER"], 13);
    // items() yields keys in the order the tool printed them, so this check fixes the layout of
    // the output, not only its values.
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "format", "services", "transponders", "bouquets",
                                              "bouquet_markers", "other_index_lines", "entries", "locked",
                                              "hidden"}));

    // The khaledali65 set has both services files; they hold the same services.
    const Json v4 = Json::parse(tool({"info", fixture("e2v5-khaledali65-motor")}).out);
    // --format 5 makes info read the other of the folder's two services files; equal service
    // counts show the two files agree.
    const Json v5 = Json::parse(tool({"info", fixture("e2v5-khaledali65-motor"), "--format", "5"}).out);
    EXPECT_EQ(v4["format"], 4);
    EXPECT_EQ(v5["format"], 5);
    EXPECT_EQ(v4["services"], v5["services"]);
    EXPECT_GT(v4["other_index_lines"].get<int>(), 0) << "userSubBouquet lines in bouquets.tv";
}

TEST(BrenvikTool, ConvertToFormat5AndBack) {
    const auto v5 = test::home() + "/v5";
    const auto back = test::home() + "/back";
    // A format-5 save must hold lamedb5 and no lamedb, not both files.
    ASSERT_EQ(tool({"convert", fixture("e2-mtcnl-ziggo-cable"), v5, "--format", "5"}).status, 0);
    EXPECT_TRUE(fs::exists(v5 + "/lamedb5"));
    EXPECT_FALSE(fs::exists(v5 + "/lamedb"));
    ASSERT_EQ(tool({"convert", v5, back, "--format", "4"}).status, 0);
    // This round trip is judged by info counts against the fixture; the byte-for-byte check is in
    // the next test.
    const Json a = Json::parse(tool({"info", fixture("e2-mtcnl-ziggo-cable")}).out);
    const Json b = Json::parse(tool({"info", back}).out);
    EXPECT_EQ(a, b);
}

// A trip through format 5 and back gives the folder of the first save, byte for byte; the khaledali65
// set holds empty provider entries ("p:,c:...") that format 5 must carry.
TEST(BrenvikTool, Format4ThroughFormat5AndBackIsTheFirstSave) {
    for (const auto& set : ENIGMA_SETS) {
        const auto first = test::home() + "/" + set + "-4";
        const auto v5 = test::home() + "/" + set + "-5";
        const auto back = test::home() + "/" + set + "-back";
        // first is the direct format-4 save and back is the same set taken through format 5; both
        // start from the fixture, so they can be compared file for file.
        ASSERT_EQ(tool({"convert", fixture(set), first}).status, 0) << set;
        ASSERT_EQ(tool({"convert", fixture(set), v5, "--format", "5"}).status, 0) << set;
        ASSERT_EQ(tool({"convert", v5, back, "--format", "4"}).status, 0) << set;
        EXPECT_TRUE(test::regular_files(back) == test::regular_files(first)) << set;
    }
}

TEST(BrenvikTool, FailuresSayOneLineAndWriteNothing) {
    // A folder with nothing in it is not a readable source: convert must exit 1 without creating
    // the target.
    const auto empty = test::temp_folder("empty");
    const auto target = test::home() + "/never";
    const auto run = tool({"convert", empty, target});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(target));
    // Exactly one newline in standard error means a one-line message.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

    // A target that cannot be a folder: nothing is left beside it either.
    const auto blocked = test::home() + "/blocked";
    // A regular file stands where the target folder should go; the convert must fail, keep the
    // file's content, and leave no .brenvik-named entry in HOME.
    test::write_text(blocked, "a file");
    const auto blocked_run = tool({"convert", fixture("e2-mtcnl-ziggo-cable"), blocked});
    EXPECT_EQ(blocked_run.status, 1);
    EXPECT_EQ(read_file(blocked), "a file");
    for (const auto& entry : fs::directory_iterator(test::home())) {
        EXPECT_EQ(entry.path().filename().string().find(".brenvik"), std::string::npos);
    }

    // A broken services file header.
    const auto broken = test::temp_folder("broken");
    // The header carries a format number the tool does not read, so info must fail with the
    // parser's message.
    test::write_text(broken + "lamedb", "eDVB services /9/\ntransponders\nend\nservices\nend\n");
    test::write_text(broken + "bouquets.tv", "#NAME TV\n");
    test::write_text(broken + "bouquets.radio", "#NAME Radio\n");
    const auto bad = tool({"info", broken});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("lamedb parsing error: unsupported format."), std::string::npos) << bad.err;

    // A missing folder argument and a format of 3 both end with status 1.
    EXPECT_EQ(tool({"info"}).status, 1);
    EXPECT_EQ(tool({"info", empty, "--format", "3"}).status, 1);
}

// The entries of a folder whose names say they are an update's temporary files.
std::vector<std::string> left_overs(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        // The substring may appear anywhere in the name, so any entry named with .brenvik counts,
        // whatever its prefix or suffix.
        if (name.find(".brenvik") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

// Starts brenvik-tool without waiting for it; its output goes nowhere.
pid_t start_tool(const std::vector<std::string>& args) {
    // The same path is argv[0] and the path given to posix_spawn, which does not search PATH.
    std::vector<std::string> all = {BRENVIK_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) {
        // The pointers point into the strings of all, which stay alive until posix_spawn returns.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error go to /dev/null, so the killed child writes nothing into the
    // test's own streams.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A convert killed at any moment leaves the target's settings entirely old or entirely new, and
// the next run leaves no temporary folder behind. A target that holds only files is swapped as a
// whole, so it is never seen mixed; one with a subfolder goes through the journal, which the next
// run finishes.
TEST(BrenvikTool, ConvertKilledAtAnyMomentLeavesTheOldOrTheNewSet) {
    const auto source = test::home() + "/generated";
    // A generated set of 20000 services and 2000 transponders, so a convert lasts long enough for
    // kills to land inside it.
    ASSERT_EQ(std::system(("'" + std::string(BRENVIK_GEN_SETTINGS) + "' '" + source +
                           "' --services 20000 --transponders 2000 >/dev/null")
                              .c_str()),
              0);
    fs::remove(source + "/lamedb5");  // the source reads as format 4 and is written as such

    const auto reference = test::home() + "/reference";
    const auto started = std::chrono::steady_clock::now();
    // The timed reference convert gives both the expected new files and the length of one full
    // run.
    ASSERT_EQ(tool({"convert", source, reference}).status, 0);
    const auto duration = std::chrono::steady_clock::now() - started;

    // A fixed seed makes the kill delays the same on every run of the test.
    std::mt19937 random(20261216);
    // false leaves the target holding only files; true adds a picons subfolder.
    for (const bool with_subfolder : {false, true}) {
        const auto parent = test::temp_folder(with_subfolder ? "journal" : "swap");
        const auto target = parent + "target";
        // The older set: another receiver's lists in format 5, and a file of the user's.
        ASSERT_EQ(tool({"convert", fixture("e2-mtcnl-ziggo-cable"), target, "--format", "5"}).status, 0);
        test::write_text(target + "/notes.txt", "mine");
        if (with_subfolder) {
            test::write_text(target + "/picons/1_0_1.png", "picture");
        }
        const auto old_files = test::regular_files(target);
        // The expected new files are the reference set plus notes.txt, since the user's own file
        // must survive the convert.
        auto new_files = test::regular_files(reference);
        new_files["notes.txt"] = "mine";
        const auto pristine = parent + "pristine";
        // pristine keeps the old target so each round starts from the same state.
        fs::copy(target, pristine, fs::copy_options::recursive);

        int seen_old = 0;
        int seen_new = 0;
        for (int round = 0; round < 12; ++round) {
            fs::remove_all(target);
            fs::copy(pristine, target, fs::copy_options::recursive);
            // Delays run from 0 to 6/5 of the measured convert time, so some kills land after the
            // run has finished; for example, a 500 ms convert gives delays up to 600000 µs.
            std::uniform_int_distribution<long> delay(
                0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 6 / 5);
            const pid_t pid = start_tool({"convert", source, target});
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            // SIGKILL cannot be caught, so the tool gets no chance to clean up; waitpid reaps the
            // child before the folder is inspected.
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);

            // Only the swapped target is checked right after the kill; a journaled one is checked
            // once the next run has finished it.
            if (!with_subfolder) {
                const auto now = test::regular_files(target);
                EXPECT_TRUE(now == old_files || now == new_files)
                    << "round " << round << ": a mix right after the kill";
            }
            // This info call is the next run, after which the target must be whole again.
            const auto next = tool({"info", target});
            EXPECT_EQ(next.status, 0) << next.err;
            const auto after = test::regular_files(target);
            EXPECT_TRUE(after == old_files || after == new_files)
                << "round " << round << ": a mix after the next run";
            // The counts only feed the note below and never fail the test.
            seen_old += after == old_files ? 1 : 0;
            seen_new += after == new_files ? 1 : 0;
            EXPECT_TRUE(left_overs(target).empty());
            EXPECT_TRUE(left_overs(parent).empty());
            if (with_subfolder) {
                EXPECT_EQ(read_file(target + "/picons/1_0_1.png"), "picture");
            }
        }
        // Not an assertion on timing: only a note when every kill fell on the same side.
        if (seen_old == 0 || seen_new == 0) {
            std::cout << "all kills fell on one side: " << seen_old << " old, " << seen_new << " new\n";
        }
    }
}

// A target where a file system is mounted cannot be swapped with a folder beside it: the set goes
// in through the journal, on the target's own file system. Needs a mount namespace of its own.
TEST(BrenvikTool, ConvertIntoTheRootOfAMountedFileSystem) {
    // unshare -m fails where no mount namespace can be made, and the test is then skipped.
    if (std::system("unshare -m true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no mount namespace here";
    }
    const auto old_set = test::home() + "/old";
    const auto reference = test::home() + "/reference";
    const auto target = test::temp_folder("mounted");
    // old_set is the format-5 set the mounted target starts with, and reference is the expected
    // result of converting the other fixture in format 4.
    ASSERT_EQ(tool({"convert", fixture("e2-mtcnl-ziggo-cable"), old_set, "--format", "5"}).status, 0);
    ASSERT_EQ(tool({"convert", fixture("e2-adil820-nilesat-motor"), reference}).status, 0);
    test::write_text(old_set + "/notes.txt", "mine");

    // Inside the namespace the script mounts a tmpfs on the target, copies the old set in,
    // converts, lists the target, checks it against the reference apart from notes.txt, and prints
    // notes.txt last; any failing step stops the chain.
    const std::string script =
        "mount -t tmpfs none \"$T\" && cp \"$OLD\"/* \"$T\"/ && \"$TOOL\" convert \"$SRC\" \"$T\" && "
        "ls -A \"$T\" && diff -r -x notes.txt \"$T\" \"$REF\" >/dev/null && cat \"$T/notes.txt\"";
    // The paths reach the script through environment variables, so the script, itself in single
    // quotes, needs no quoting of them.
    const std::string command = "T='" + target + "' OLD='" + old_set + "' REF='" + reference + "' SRC='" +
                                fixture("e2-adil820-nilesat-motor") + "' TOOL='" + BRENVIK_TOOL +
                                "' unshare -m sh -c '" + script + "' 2>&1";
    // Standard error is merged into out, so a failing step's message shows in the assertion.
    const auto [status, out] = shell(command);
    ASSERT_EQ(status, 0) << out;

    std::string expected;
    for (const auto& [name, content] : test::regular_files(reference)) {
        expected += name + "\n";
    }
    std::vector<std::string> listed;
    std::string rest = out;
    // Splits out on newlines; what follows the last newline stays in rest. Since cat prints
    // notes.txt last with no newline, rest is its content: "a\nb\nmine" gives listed {a, b} and
    // rest "mine".
    for (size_t end = 0; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1)) {
        listed.push_back(rest.substr(0, end));
    }
    EXPECT_EQ(rest, "mine") << "the user's file stays";
    // notes.txt is the user's file, not part of the new set, so it is dropped before comparing.
    listed.erase(std::remove(listed.begin(), listed.end(), "notes.txt"), listed.end());
    // Sorted so the ls order cannot matter.
    std::sort(listed.begin(), listed.end());
    std::string got;
    for (const auto& name : listed) {
        got += name + "\n";
    }
    EXPECT_EQ(got, expected) << "exactly the new set, no temporary folder or journal";
}

// An empty target is no folder to write into: the usage, not a save into the working folder.
TEST(BrenvikTool, EmptyFolderArgumentIsAUsageError) {
    const auto cwd = test::temp_folder("cwd");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"convert", fixture("e2-mtcnl-ziggo-cable"), ""}, {"convert", "", cwd + "out"}, {"info", ""}}) {
        // Each run starts in cwd through the launcher prefix, so a save into the working folder
        // would show up there.
        const auto run = tool(args, "cd '" + cwd + "' && ");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.starts_with("usage: brenvik-tool")) << run.err;
    }
    // cwd staying empty shows that no case wrote into the working folder.
    EXPECT_TRUE(fs::is_empty(cwd));
}

// ---- Hostile source folders ---------------------------------------------------------------------

// A small Enigma2 folder whose bouquets.tv names one bouquet file, userbouquet.x.tv, left for the
// case to make.
void enigma_folder(const std::string& folder) {
    // A format-4 lamedb with one transponder and one service, and a bouquets.tv that refers to
    // userbouquet.x.tv, which this function does not create.
    test::write_text(
        folder + "lamedb",
        "eDVB services /4/\ntransponders\n00c00000:0002:0003\n\ts 11720000:27500000:0:2:192:2:0\n/\n"
        "end\nservices\n0001:00c00000:0002:0003:1:0\nOne\np:A\nend\n");
    test::write_text(
        folder + "bouquets.tv",
        "#NAME TV\n#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.x.tv\" ORDER BY bouquet\n");
    test::write_text(folder + "bouquets.radio", "#NAME Radio\n");
}

void make_fifo(const std::string& path) {
    // An ASSERT in a void helper returns only from the helper; the calling test carries on.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// A file of `size` bytes that takes no room: all but `head` is a hole, one endless line of NULs.
void sparse_file(const std::string& path, const std::string& head, off_t size) {
    // The head is written normally; ftruncate then extends the file to size, and the extension
    // reads back as zero bytes.
    test::write_text(path, head);
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

std::string real_file_cut_at_a_third(const std::string& set, const std::string& file) {
    const std::string whole = read_file(fixture(set) + file);
    // Keeps the first third so a real list ends in the middle of its data; a 900-byte file, for
    // example, keeps bytes 0 to 299.
    return whole.substr(0, whole.size() / 3);
}

// One refused source: make fills the folder, and the tool's one-line error must contain both the
// source path joined with file and the text in says.
struct Hostile {
    std::string name;
    std::function<void(const std::string&)> make;  // fills the source folder
    std::string file;                              // the file the message must name
    std::string says;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const Hostile& c, std::ostream* out) {
    *out << c.name;
}

class BrenvikToolHostile : public testing::TestWithParam<Hostile> {};

// A source that would hang, fill the memory, leak a file from elsewhere or pass a damaged list for a
// smaller one: convert stops at once with one line naming the file, and the target stays as it was.
TEST_P(BrenvikToolHostile, ConvertRefusesNamingTheFileAndWritesNothing) {
    const auto& c = GetParam();
    const auto source = test::temp_folder("source");
    c.make(source);
    const auto target = test::temp_folder("target");
    // The target holds a single old lamedb, so any write by the refused convert would change or
    // add a file.
    test::write_text(target + "lamedb", "the old list");

    const auto run = tool({"convert", source, target});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // source ends with a slash, so source + c.file is the full path the message must name.
    EXPECT_NE(run.err.find(source + c.file), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    const auto files = test::regular_files(target);
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(read_file(target + "lamedb"), "the old list");
    // target ends with a slash, so its first parent_path is the folder itself and the second is
    // the folder around it, where a temporary .brenvik-convert entry would appear.
    for (const auto& entry : fs::directory_iterator(fs::path(target).parent_path().parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(".brenvik-convert"), std::string::npos);
    }
}

// The last lambda names each case after its name field, as in
// Sources/BrenvikToolHostile.ConvertRefusesNamingTheFileAndWritesNothing/LamedbIsAFifo.
INSTANTIATE_TEST_SUITE_P(
    Sources, BrenvikToolHostile,
    testing::Values(
        Hostile{"BouquetFileLinkedToDevZero",
                [](const std::string& folder) {
                    enigma_folder(folder);
                    // Reading /dev/zero never reaches an end, so the link must be refused before
                    // it is read.
                    fs::create_symlink("/dev/zero", folder + "userbouquet.x.tv");
                },
                "userbouquet.x.tv", "leads out of its folder"},
        Hostile{"BouquetFileIsAFifo",
                [](const std::string& folder) {
                    enigma_folder(folder);
                    // Opening a FIFO for reading with no writer blocks, so the file must be
                    // refused by its type.
                    make_fifo(folder + "userbouquet.x.tv");
                },
                "userbouquet.x.tv", "not a regular file"},
        Hostile{"LamedbIsAFifo",
                [](const std::string& folder) {
                    enigma_folder(folder);
                    fs::remove(folder + "lamedb");
                    make_fifo(folder + "lamedb");
                },
                "lamedb", "not a regular file"},
        Hostile{"BouquetFileLinkedOutOfTheFolder",
                [](const std::string& folder) {
                    enigma_folder(folder);
                    const auto outside = test::temp_folder("outside");
                    test::write_text(outside + "passwd", "root:x:0:0::/root:/bin/sh\n");
                    // The link points at a regular file outside the folder, so only where it leads
                    // can get it refused.
                    fs::create_symlink(outside + "passwd", folder + "userbouquet.x.tv");
                },
                "userbouquet.x.tv", "leads out of its folder"},
        Hostile{"LamedbOverTheSizeCap",
                [](const std::string& folder) {
                    enigma_folder(folder);
                    // One byte over MAX_READ_SIZE, kept sparse so the case needs no disk space for
                    // it.
                    sparse_file(folder + "lamedb", "eDVB services /4/\ntransponders\nend\nservices\n",
                                static_cast<off_t>(MAX_READ_SIZE) + 1);
                },
                "lamedb", "larger than 256 MB"},
        Hostile{"BouquetFileWithAnOversizedLine",
                [](const std::string& folder) {
                    enigma_folder(folder);
                    test::write_text(
                        folder + "userbouquet.x.tv",
                        "#NAME X\n#SERVICE 1:0:1:1:2:3:C00000:0:0:0:" + std::string(2 << 20, 'A') + "\n");
                },
                "userbouquet.x.tv", "line 2 is longer than 1 MB"},
        Hostile{"LamedbCutAtAThird",
                [](const std::string& folder) {
                    enigma_folder(folder);
                    // The cut file replaces the small lamedb, so only lamedb is damaged.
                    test::write_text(folder + "lamedb", real_file_cut_at_a_third(
                                                            "e2-vhannibal-hotbird-dtt-lombardia", "lamedb"));
                },
                "lamedb", "cut short"},
        Hostile{"Lamedb5CutAtAThird",
                [](const std::string& folder) {
                    enigma_folder(folder);
                    // With lamedb gone, lamedb5 is the only services file left to read.
                    fs::remove(folder + "lamedb");
                    test::write_text(folder + "lamedb5",
                                     real_file_cut_at_a_third("e2v5-khaledali65-motor", "lamedb5"));
                },
                "lamedb5", "cut short"},
        Hostile{"GarbageInTheTransponders",
                [](const std::string& folder) {
                    enigma_folder(folder);
                    // The third line, where a transponder key belongs, holds bytes that cannot be
                    // parsed.
                    test::write_text(folder + "lamedb",
                                     "eDVB services /4/\ntransponders\n\x7f\x01garbage\x02\n/\n"
                                     "end\nservices\n0001:00c00000:0002:0003:1:0\nOne\np:A\nend\n");
                },
                "lamedb", "line 3: a transponder entry that cannot be read"},
        Hostile{"NeutrinoServicesCutAtAThird",
                [](const std::string& folder) {
                    // services.xml alone makes this source; the message only has to mention a
                    // line.
                    test::write_text(folder + "services.xml",
                                     real_file_cut_at_a_third("neutrino-pathauf-astra192", "services.xml"));
                },
                "services.xml", "line "}),
    [](const auto& info) { return info.param.name; });

TEST(BrenvikTool, NeutrinoInfoCountsWhatTheFolderHolds) {
    const auto run = tool({"info", fixture("neutrino-pathauf-astra192")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json expected = Json::parse(R"({"kind": "neutrino", "services": 1289, "transponders": 103,
        "bouquets": {"bouquet": 54, "tv": 14, "webtv": 0},
        "entries": {"DEFAULT": 1616, "IPTV": 0, "MARKER": 0, "SPACE": 0, "ALT": 0, "BOUQUET": 0}})");
    // The whole object is compared, so a missing or extra count fails as well as a wrong one.
    EXPECT_EQ(Json::parse(run.out), expected);  // ordered_json: the key order is compared too
}

// Convert writes the bouquet files the source holds and no others.
TEST(BrenvikTool, NeutrinoConvertWritesTheFilesOfTheSource) {
    const auto source = test::temp_folder("webtv-only");
    // A services.xml with no satellites and a webtv.xml with one entry are the only files in the
    // source.
    test::write_text(source + "services.xml", "<zapit api=\"4\"/>\n");
    test::write_text(
        source + "webtv.xml",
        "<webtvs><webtv title=\"A\" url=\"http://a\" description=\"Note::x\" group=\"1\"/></webtvs>");
    const auto target = test::home() + "/out";
    const auto run = tool({"convert", source, target});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto files = test::regular_files(target);
    // Two files exactly: no bouquet file is written for a kind the source lacks.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(files.contains("services.xml"));
    ASSERT_TRUE(files.contains("webtv.xml"));
    EXPECT_NE(files.at("webtv.xml")
                  .find("<webtv title=\"A\" url=\"http://a\" description=\"Note::x\" group=\"1\"/>"),
              std::string::npos)
        << files.at("webtv.xml");
    const Json info = Json::parse(tool({"info", target}).out);
    EXPECT_EQ(info["bouquets"]["webtv"], 1);
    EXPECT_EQ(info["entries"]["IPTV"], 1);
}

TEST(BrenvikTool, NeutrinoFailuresSayOneLineAndWriteNothing) {
    const auto broken = test::temp_folder("broken-neutrino");
    // The sat element is never closed, so the XML is malformed.
    test::write_text(broken + "services.xml", "<zapit><sat name=\"a\"></zapit>");
    const auto target = test::home() + "/never";
    // Three failures: info on the broken folder, convert of it, and a Neutrino folder asked for
    // format 5.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"info", broken},
             {"convert", broken, target},
             {"info", fixture("neutrino-pathauf-astra192"), "--format", "5"}}) {
        const auto run = tool(args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // Checked after the loop, so not even the failed convert may create the target.
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace brenvik

#include "ftp_server.h"
#include "receiver_sim.h"
#include "telnet_server.h"

namespace brenvik {
namespace {

// The receiver commands with a profile of the user's config.json, against real servers.
TEST(BrenvikToolReceiver, DownloadUploadAndConnectionTests) {
    // Three local servers: FTP with real files, an HTTP receiver simulator, and telnet that
    // accepts the FTP credentials.
    test::RealFtpServer ftp;
    test::ReceiverSimulator sim({.personality = test::ReceiverSimulator::Personality::OWIF});
    test::TelnetServer telnet({.user = ftp.user(), .password = ftp.password()});
    fs::create_directories(ftp.root() + "etc/enigma2");
    fs::create_directories(ftp.root() + "etc/tuxbox");
    test::write_text(ftp.root() + "etc/enigma2/bouquets.tv", "#NAME TV\n");
    test::write_text(ftp.root() + "etc/enigma2/userbouquet.a.tv", "#NAME A\n");
    test::write_text(ftp.root() + "etc/enigma2/lamedb",
                     "eDVB services /4/\ntransponders\nend\nservices\nend\n");

    // The profile points every service at the loopback ports of the servers above.
    Json profile = Json::object();
    profile["setting_type"] = 0;
    profile["host"] = "127.0.0.1";
    profile["port"] = std::to_string(ftp.port());
    profile["user"] = ftp.user();
    profile["password"] = ftp.password();
    profile["http_port"] = std::to_string(sim.port());
    profile["telnet_port"] = std::to_string(telnet.port());
    profile["telnet_timeout"] = 1;
    profile["services_path"] = "/etc/enigma2/";
    profile["satellites_xml_path"] = "/etc/tuxbox/";
    Json config = Json::object();
    config["version"] = 2;
    config["default_profile"] = "default";
    // A default profile sits beside box, and the runs pick box with --profile.
    config["profiles"] = Json::object({{"default", Json::object()}, {"box", profile}});
    test::write_text(test::home() + "/.config/brenvik/config.json", config.dump(4));

    // --type bouquets downloads bouquet files only, hence no lamedb locally afterwards.
    const auto download = tool({"download", "--profile", "box", "--type", "bouquets"});
    ASSERT_EQ(download.status, 0) << download.err;
    EXPECT_NE(download.out.find("FTP OK."), std::string::npos);
    EXPECT_TRUE(download.out.ends_with("\nDone.\n")) << download.out;
    // Downloads for profile box land under HOME/Brenvik/data/box/.
    const auto data = test::home() + "/Brenvik/data/box/";
    EXPECT_EQ(read_file(data + "userbouquet.a.tv"), "#NAME A\n");
    EXPECT_FALSE(fs::exists(data + "lamedb")) << "bouquets only";

    test::write_text(data + "userbouquet.b.tv", "#NAME B\n");
    // userbouquet.b.tv exists only locally, so finding it on the server proves the upload.
    const auto upload = tool({"upload", "--profile", "box", "--type", "bouquets"});
    ASSERT_EQ(upload.status, 0) << upload.err;
    EXPECT_EQ(read_file(ftp.root() + "etc/enigma2/userbouquet.b.tv"), "#NAME B\n");
    // After the upload, the simulator's last command is a service list reload.
    EXPECT_EQ(sim.commands().back(), "servicelistreload");

    // Each connection test runs alone and must report OK on standard output.
    for (const std::string what : {"ftp", "http", "telnet"}) {
        const auto run = tool({"test", what, "--profile", "box"});
        EXPECT_EQ(run.status, 0) << what << ": " << run.err;
        EXPECT_TRUE(run.out.starts_with("OK.  ")) << what << ": " << run.out;
    }

    // An unknown profile gives status 1 and one line of error.
    const auto missing = tool({"download", "--profile", "nowhere"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
}

// The receiver commands run in a helper program beside the tool's own executable: found through
// the executable itself, not through the name the tool was run by nor PATH.
TEST(BrenvikToolReceiver, HelperIsFoundBesideTheExecutable) {
    const auto bin = test::home() + "/bin";
    fs::create_directories(bin);
    // A link named like the tool sits in a folder of its own, so running it by that name says
    // nothing about where the real executable lives.
    fs::create_symlink(BRENVIK_TOOL, bin + "/brenvik-tool");
    const auto direct = tool({"download", "--profile", "nowhere"});
    const auto [status, out] =
        shell("cd / && PATH=/nonexistent '" + bin + "/brenvik-tool' download --profile nowhere 2>&1");
    EXPECT_EQ(direct.status, 1);
    EXPECT_EQ(status, 1);
    // Both runs fail the same way on the unknown profile, so identical messages show the helper
    // ran in each.
    EXPECT_EQ(out, direct.err) << "run through a link, with no PATH";
}

// The profile "box" of the user's config.json, on loopback.
void use_profile(const Json& box) {
    Json profile = Json::object({{"setting_type", 0}, {"host", "127.0.0.1"}});
    // Loopback and setting type come first; update then overwrites them with any key box also
    // sets.
    profile.update(box);
    Json config = Json::object();
    config["version"] = 2;
    config["default_profile"] = "default";
    config["profiles"] = Json::object({{"default", Json::object()}, {"box", profile}});
    test::write_text(test::home() + "/.config/brenvik/config.json", config.dump(4));
}

TEST(BrenvikToolReceiver, TestHttpWaitsNoLongerThanTheProfileTimeOut) {
    test::ReceiverSimulator sim({.personality = test::ReceiverSimulator::Personality::OWIF});
    // The simulator holds its about reply 2.5 s, longer than the 1 s http_timeout, so the test
    // must fail on time.
    sim.set_fault("about", {.delay = std::chrono::milliseconds(2500)});
    use_profile({{"http_port", std::to_string(sim.port())}, {"http_timeout", 1}});
    const auto run = tool({"test", "http", "--profile", "box"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("did not arrive within 1 s."), std::string::npos) << run.err;
}

// A download that does not bring the whole file fails, and the local copy stays as it was.
class BrenvikToolDownload : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(ftp.root() + "etc/tuxbox");
        test::write_text(ftp.root() + "etc/enigma2/bouquets.tv", "#NAME TV\n");
        // The server's lamedb is 200000 bytes, far from the short local GOOD list, so a kept local
        // copy is easy to tell from an overwritten one.
        test::write_text(ftp.root() + "etc/enigma2/lamedb", std::string(200000, 'n'));
        use_profile({{"port", std::to_string(ftp.port())},
                     {"user", ftp.user()},
                     {"password", ftp.password()},
                     {"timeout", 2},
                     {"services_path", "/etc/enigma2/"},
                     {"satellites_xml_path", "/etc/tuxbox/"}});
        // data, GOOD and ftp are members, built with the fixture before SetUp runs.
        test::write_text(data + "lamedb", GOOD);
    }

    void expect_failed_and_kept(const brenvik::Run& run) {
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_EQ(read_file(data + "lamedb"), GOOD);
        EXPECT_EQ(run.out.find("Done."), std::string::npos) << run.out;
    }

    const std::string GOOD = "eDVB services /4/\ntransponders\nend\nservices\nend\n";
    const std::string data = test::home() + "/Brenvik/data/box/";
    test::ScriptedFtpServer ftp;
};

TEST_F(BrenvikToolDownload, CutShortButCalledCompleteFails) {
    // The transfer stops after 1000 bytes yet replies 226, the FTP code for a completed transfer,
    // so only the byte count can reveal the cut.
    ftp.fail_transfer("/etc/enigma2/lamedb", 1000, 226);
    const auto run = tool({"download", "--profile", "box"});
    expect_failed_and_kept(run);
    EXPECT_NE(run.out.find("The server sent 1000 of the 200000 bytes it announced"), std::string::npos)
        << run.out;
}

TEST_F(BrenvikToolDownload, OverTheFileSizeLimitFails) {
    // Writes past the limit fail with EFBIG instead of ending the program.
    const auto run = tool({"download", "--profile", "box"}, "trap '' XFSZ; prlimit --fsize=100000 ");
    expect_failed_and_kept(run);
    EXPECT_NE(run.out.find("File too large"), std::string::npos) << run.out;
}

// Names and replies from a server reach the terminal escaped; the tool's own line ends stay.
TEST(BrenvikToolReceiver, ServerTextsReachTheTerminalEscaped) {
    test::ScriptedFtpServer ftp;
    fs::create_directories(ftp.root() + "usr/share/enigma2/picon");
    // The injected name holds control bytes that the tool must print as \x escapes.
    ftp.inject_names("/usr/share/enigma2/picon", {"x\x1b]0;owned\x07\x1b[2J.png"});
    use_profile({{"port", std::to_string(ftp.port())},
                 {"user", ftp.user()},
                 {"password", ftp.password()},
                 {"picons_path", "/usr/share/enigma2/picon/"}});
    const auto run = tool({"download", "--profile", "box", "--type", "picons"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
    // Status 550 shows the server refused the injected name, and each control byte appears as \x
    // followed by two hex digits.
    EXPECT_NE(run.out.find("Downloading file: x\\x1b]0;owned\\x07\\x1b[2J.png.   Status: 550"),
              std::string::npos)
        << run.out;
    // The tool's own first line keeps its real newline.
    EXPECT_TRUE(run.out.starts_with("FTP OK.\n")) << run.out;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
}

}  // namespace
}  // namespace brenvik
