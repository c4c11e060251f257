/*
 * Integration tests that run the transfer layer (download_data, upload_data, remove_picons,
 * UtfFTP, TelnetSession and the connection tests) against local FTP and telnet servers and a
 * simulated receiver web interface. fill_receiver lays out a receiver's folders from a fixture
 * settings set, profile_for points a TransferProfile at loopback with short timeouts and fresh
 * local folders, and Lines collects the report texts for checking. The ScriptedFtpServer faults
 * (cut transfers, dropped data connections, refused CWD, injected names and listing lines, false
 * SIZE answers) check that failures throw TransferError, that local copies survive, and that
 * crafted names stay inside the local folder.
 */
#include "net/transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "base/files.h"
#include "ftp_server.h"
#include "net/connection_tests.h"
#include "net/telnet.h"
#include "receiver_sim.h"
#include "telnet_server.h"
#include "test_env.h"

namespace brenvik::net {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReceiverSimulator;

// Folder holding the fixture settings sets, fixed at build time by the BRENVIK_FIXTURES macro;
// each set is a subfolder such as e2-mtcnl-ziggo-cable.
const std::string FIXTURES = BRENVIK_FIXTURES;

// Maps each regular file directly inside `folder` to its content; subfolders are neither listed
// nor entered. The error_code overload makes a missing folder give an empty map instead of
// throwing.
std::map<std::string, std::string> files_of(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file()) {
            files[entry.path().filename().string()] = read_file(entry.path().string());
        }
    }
    return files;
}

// A receiver's folders on the FTP server, filled from a real settings set.
void fill_receiver(const std::string& root, const std::string& set) {
    const std::string services = root + "etc/enigma2/";
    const std::string satellites = root + "etc/tuxbox/";
    fs::create_directories(services);
    fs::create_directories(satellites);
    fs::create_directories(root + "usr/share/enigma2/picon/");
    for (const auto& entry : fs::directory_iterator(FIXTURES + "/" + set)) {
        const std::string name = entry.path().filename().string();
        if (name == "SOURCE.txt") {
            continue;
        }
        const std::string target = (name == "satellites.xml" ? satellites : services) + name;
        fs::copy_file(entry.path(), target);
        // The fixtures are read-only; files on a receiver are not.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::others_read);
    }
}

// The remote paths mirror fill_receiver's layout and end in '/', as do the temp folders, because
// callers append names directly (data_path + "backup"). The 5 s FTP and 1 s telnet timeouts keep
// failing cases short.
TransferProfile profile_for(int ftp_port, const std::string& user, const std::string& password) {
    TransferProfile profile;
    profile.receiver.host = "127.0.0.1";
    profile.port = ftp_port;
    profile.timeout = 5s;
    profile.receiver.user = user;
    profile.receiver.password = password;
    profile.telnet_timeout = 1s;
    profile.services_path = "/etc/enigma2/";
    profile.satellites_xml_path = "/etc/tuxbox/";
    profile.picons_path = "/usr/share/enigma2/picon/";
    profile.data_path = test::temp_folder("data");
    profile.picons_local_path = test::temp_folder("picons");
    return profile;
}

struct Lines {
    std::vector<std::string> lines;
    // The callback keeps `this`, so the Lines object must outlive every call of the returned
    // Report.
    Report report() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
    // Joins the reported texts with no separator; line breaks come only from the texts themselves,
    // which is why checks look for "\nDone.\n".
    std::string text() const {
        std::string out;
        for (const auto& line : lines) {
            out += line;
        }
        return out;
    }
};

TEST(Download, EveryGroupOfARealSetArrivesByteForByte) {
    test::RealFtpServer server;
    fill_receiver(server.root(), "e2-mtcnl-ziggo-cable");
    auto profile = profile_for(server.port(), server.user(), server.password());

    Lines bouquets;
    // A BOUQUETS download fetches only part of the set: bouquets.tv arrives, lamedb does not.
    download_data(profile, DownloadType::BOUQUETS, bouquets.report());
    auto got = files_of(profile.data_path);
    EXPECT_FALSE(got.contains("lamedb")) << "bouquets only";
    EXPECT_TRUE(got.contains("bouquets.tv"));
    EXPECT_NE(bouquets.text().find("Downloading file: bouquets.tv.   Status: 226"), std::string::npos)
        << bouquets.text();
    EXPECT_TRUE(bouquets.text().ends_with("\nDone.\n"));

    Lines all;
    // The ALL download goes into the same data_path, so the bouquet files from the first pass are
    // replaced rather than added.
    download_data(profile, DownloadType::ALL, all.report());
    got = files_of(profile.data_path);
    const auto expected = files_of(FIXTURES + "/e2-mtcnl-ziggo-cable");
    for (const auto& [name, content] : expected) {
        if (name == "SOURCE.txt") {
            continue;
        }
        ASSERT_TRUE(got.contains(name)) << name;
        EXPECT_TRUE(got.at(name) == content) << name << " differs";
    }
    // One fewer than the fixture folder because SOURCE.txt is never copied; equal counts also show
    // no stray file is left.
    EXPECT_EQ(got.size(), expected.size() - 1);
}

// The settings files replace the local ones together or not at all: a file that breaks off keeps
// every local file as it was, also those that arrived whole before it.
TEST(Download, AFailedFileKeepsTheWholeLocalSet) {
    test::ScriptedFtpServer server;
    fill_receiver(server.root(), "e2-mtcnl-ziggo-cable");
    auto profile = profile_for(server.port(), server.user(), server.password());
    // A subfolder and a file that is not part of the set, to see that neither is touched by a
    // failed or a later download.
    fs::create_directories(profile.data_path + "backup");
    test::write_text(profile.data_path + "notes.txt", "mine");
    download_data(profile, DownloadType::ALL, [](const std::string&) {});
    const auto before = files_of(profile.data_path);

    test::write_text(server.root() + "etc/enigma2/bouquets.tv", "#NAME changed on the receiver\n");
    test::write_text(server.root() + "etc/tuxbox/satellites.xml", "<satellites/>\n");
    // lamedb breaks off after 100 bytes, while bouquets.tv and satellites.xml on the receiver now
    // differ from the local copies.
    server.fail_transfer("/etc/enigma2/lamedb", 100);
    EXPECT_THROW(download_data(profile, DownloadType::ALL, [](const std::string&) {}), TransferError);
    EXPECT_EQ(files_of(profile.data_path), before);
    EXPECT_TRUE(fs::is_directory(profile.data_path + "backup"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(profile.data_path)) {
        names.push_back(entry.path().filename().string());
    }
    // The one extra entry is the backup subfolder, which files_of leaves out.
    EXPECT_EQ(names.size(), before.size() + 1) << "no temporary folder or file is left";

    server.clear_faults();
    // After the fault is gone the changed set replaces the local one, yet notes.txt, which the
    // receiver never had, stays.
    download_data(profile, DownloadType::ALL, [](const std::string&) {});
    EXPECT_EQ(read_file(profile.data_path + "bouquets.tv"), "#NAME changed on the receiver\n");
    EXPECT_EQ(read_file(profile.data_path + "notes.txt"), "mine");
}

TEST(Upload, Enigma2OverTheWebInterfaceInOrder) {
    test::RealFtpServer server;
    fill_receiver(server.root(), "e2-mtcnl-ziggo-cable");
    ReceiverSimulator sim({.personality = ReceiverSimulator::Personality::OWIF});
    auto profile = profile_for(server.port(), server.user(), server.password());
    profile.receiver.http_port = std::to_string(sim.port());
    // The local folder holds a changed set: the download of the fixture plus a new bouquet.
    download_data(profile, DownloadType::ALL, [](const std::string&) {});
    // Exists only locally, whereas userbouquet.old.tv exists only on the receiver; remove_unused
    // must delete the latter before the upload.
    test::write_text(profile.data_path + "userbouquet.new.tv", "#NAME New\n");
    test::write_text(server.root() + "etc/enigma2/userbouquet.old.tv", "#NAME Old\n");

    Lines lines;
    bool done = false;
    // Zero waits skip the pauses between the web-interface steps; `done` shows the callback runs
    // when the upload finishes.
    upload_data(profile, DownloadType::ALL, lines.report(),
                {.remove_unused = true,
                 .use_http = true,
                 .done = [&] { done = true; },
                 .message_wait = 0ms,
                 .standby_wait = 0ms});
    EXPECT_TRUE(done);
    // The session login first (OpenWebif has none and says 404), then the reload sequence.
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"session", "message", "powerstate",
                                                        "servicelistreload", "powerstate"}));
    // Requests line up with the commands above: index 0 is the session login, 1 the message, 2 and
    // 4 the two powerstate calls, 3 the reload.
    const auto requests = sim.requests();
    EXPECT_EQ(requests[1].params.at("text"), "All user data will be reloaded!");
    EXPECT_EQ(requests[2].params.at("newstate"), "5") << "standby, not a toggle that wakes a sleeping box";
    EXPECT_EQ(requests[3].params.at("mode"), "0");
    EXPECT_EQ(requests[4].params.at("newstate"), "4");
    // The final powerstate call must leave the simulator awake.
    EXPECT_FALSE(sim.in_standby());

    const auto on_receiver = files_of(server.root() + "etc/enigma2/");
    EXPECT_TRUE(on_receiver.contains("userbouquet.new.tv"));
    EXPECT_FALSE(on_receiver.contains("userbouquet.old.tv")) << "unused bouquets removed first";
    EXPECT_EQ(on_receiver.at("lamedb"), read_file(profile.data_path + "lamedb"));
    // fill_receiver put satellites.xml only in etc/tuxbox/, so its absence from etc/enigma2/ shows
    // the upload wrote no copy there.
    EXPECT_FALSE(on_receiver.contains("satellites.xml")) << "satellites.xml goes to its own folder only";
    EXPECT_TRUE(fs::exists(server.root() + "etc/tuxbox/satellites.xml"));
    EXPECT_NE(lines.text().find("HTTP: Reloading lamedb and Userbouquets. Successful.\n"), std::string::npos)
        << lines.text();
    EXPECT_NE(lines.text().find("HTTP: Standby  \n"), std::string::npos) << "no e2state, so no Successful.";
}

TEST(Upload, OverTelnetStopsAndStartsTheReceiver) {
    // Each kind gets fresh servers; the expected stop command is init 4 for both, the start
    // command init 3 for Enigma2 and init 6 for Neutrino.
    for (const auto kind : {SettingsType::ENIGMA_2, SettingsType::NEUTRINO_MP}) {
        test::RealFtpServer server;
        fill_receiver(server.root(), "e2-mtcnl-ziggo-cable");
        test::TelnetServer telnet;
        auto profile = profile_for(server.port(), server.user(), server.password());
        profile.receiver.kind = kind;
        profile.telnet_port = telnet.port();
        // The telnet account replaces the FTP one, so the upload's FTP login succeeds only while
        // both servers share their default account.
        profile.receiver.user = telnet.user();
        profile.receiver.password = telnet.password();
        download_data(profile, DownloadType::BOUQUETS, [](const std::string&) {});
        Lines lines;
        upload_data(profile, DownloadType::BOUQUETS, lines.report());
        EXPECT_EQ(telnet.commands(),
                  (std::vector<std::string>{"init 4", kind == SettingsType::ENIGMA_2 ? "init 3" : "init 6"}));
    }
}

TEST(Upload, NeutrinoReloadKeepsTheUploadedServicesFile) {
    test::RealFtpServer server;
    fill_receiver(server.root(), "e2-mtcnl-ziggo-cable");
    ReceiverSimulator sim({.personality = ReceiverSimulator::Personality::NEUTRINO});
    auto profile = profile_for(server.port(), server.user(), server.password());
    profile.receiver.kind = SettingsType::NEUTRINO_MP;
    profile.receiver.http_port = std::to_string(sim.port());
    Lines lines;
    upload_data(profile, DownloadType::BOUQUETS, lines.report(), {.use_http = true});
    // Neutrino's web interface gets a message and then a channel reload, with no session login and
    // no standby.
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"message", "reloadchannels"}));
    EXPECT_EQ(sim.requests()[1].params.at("hardreload"), "1");
    // The message text in this target is percent-encoded with %20, unlike the '+' form the
    // OpenWebif connection test sends.
    EXPECT_EQ(sim.requests()[0].target,
              "/control/message?nmsg=User%20bouquets%20will%20be%20updated%21&timeout=5");
}

TEST(Upload, PiconsOpenNoTelnetAndCreateTheirFolder) {
    test::RealFtpServer server;
    auto profile = profile_for(server.port(), server.user(), server.password());
    profile.telnet_port = 1;  // nothing listens there: a telnet attempt would fail the upload
    // Only media/hdd/ exists on the server, so the upload itself must create the picon folder.
    profile.picons_path = "/media/hdd/picon/";
    fs::create_directories(server.root() + "media/hdd/");
    for (const char* name : {"1_0_1_A_B_C_D_0_0_0.png", "1_0_1_E_F_0_0_0_0_0.png", "notes.txt"}) {
        test::write_text(profile.picons_local_path + name, name);
    }
    // The filter limits the upload to one picon; notes.txt is never sent, since even the
    // unfiltered run below leaves only the two png files.
    upload_data(profile, DownloadType::PICONS, [](const std::string&) {},
                {.filter = std::set<std::string>{"1_0_1_E_F_0_0_0_0_0.png"}});
    EXPECT_EQ(files_of(server.root() + "media/hdd/picon/"),
              (std::map<std::string, std::string>{{"1_0_1_E_F_0_0_0_0_0.png", "1_0_1_E_F_0_0_0_0_0.png"}}));

    upload_data(profile, DownloadType::PICONS, [](const std::string&) {});
    EXPECT_EQ(files_of(server.root() + "media/hdd/picon/").size(), 2u) << "without a filter, every picon";

    const auto back = test::temp_folder("back");
    profile.picons_local_path = back;
    // The filter picks one picon; `back` is a new empty folder, so exactly one file must arrive.
    download_data(
        profile, DownloadType::PICONS, [](const std::string&) {},
        std::set<std::string>{"1_0_1_A_B_C_D_0_0_0.png"});
    EXPECT_EQ(files_of(back).size(), 1u);

    // Deletes only the filtered picon from the receiver's folder, leaving the other of the two.
    remove_picons(
        profile, [](const std::string&) {}, {}, std::set<std::string>{"1_0_1_A_B_C_D_0_0_0.png"});
    EXPECT_EQ(files_of(server.root() + "media/hdd/picon/").size(), 1u);
}

// A server that names files outside the folder, breaks transfers or sends endless lines.
TEST(CraftedServer, NamesNeverLeaveTheLocalFolderAndFailuresAreFailures) {
    test::ScriptedFtpServer server;
    auto profile = profile_for(server.port(), server.user(), server.password());
    fs::create_directories(server.root() + "usr/share/enigma2/picon/");
    test::write_text(server.root() + "usr/share/enigma2/picon/good.png", "png");
    test::write_text(server.root() + "usr/share/enigma2/picon/with space.png", "png2");
    server.inject_names("/usr/share/enigma2/picon",
                        {".", "..", "../escape.png", "a/b.png", "..png", "caf\xE9.png"});
    // picons_local_path ends in '/', so the first parent_path only drops the empty name and the
    // second gives the folder that holds it; "../escape.png" would resolve to outside +
    // "/escape.png".
    const std::string outside = fs::path(profile.picons_local_path).parent_path().parent_path().string();

    Lines lines;
    // The injected names have no files behind them or point outside the folder, yet the two real
    // picons, one with a space in its name, still arrive.
    EXPECT_THROW(download_data(profile, DownloadType::PICONS, lines.report()), TransferError)
        << "names that could not be fetched make the transfer a failure";
    const auto got = files_of(profile.picons_local_path);
    EXPECT_TRUE(got.contains("good.png"));
    EXPECT_TRUE(got.contains("with space.png"));
    EXPECT_FALSE(fs::exists(outside + "/escape.png"));
    // "a/b.png" must not create a subfolder in the local picon folder.
    EXPECT_FALSE(fs::exists(profile.picons_local_path + "a"));
    EXPECT_EQ(lines.text().find("Done."), std::string::npos);

    // 550 on the picon folder: reported, nothing fetched, and no "Done.".
    server.clear_faults();
    server.fail_cwd("/usr/share/enigma2/picon");
    Lines refused;
    EXPECT_THROW(download_data(profile, DownloadType::PICONS, refused.report()), TransferError);
    EXPECT_NE(refused.text().find("550"), std::string::npos);

    // A transfer broken off midway keeps the earlier local copy.
    server.clear_faults();
    // Cut after one byte: the local good.png written just before must keep its old content.
    server.fail_transfer("/usr/share/enigma2/picon/good.png", 1);
    test::write_text(profile.picons_local_path + "good.png", "old copy");
    EXPECT_THROW(download_data(profile, DownloadType::PICONS, [](const std::string&) {}), TransferError);
    EXPECT_EQ(read_file(profile.picons_local_path + "good.png"), "old copy");

    server.clear_faults();
    // Same file, but the data connection is dropped instead of answered with a reply; this too
    // must throw.
    server.drop_data("/usr/share/enigma2/picon/good.png", 1);
    EXPECT_THROW(download_data(profile, DownloadType::PICONS, [](const std::string&) {}), TransferError);
}

TEST(CraftedServer, ListingLinesOverTheLimitFailTheListing) {
    test::ScriptedFtpServer server;
    fs::create_directories(server.root() + "box");
    // 8193 bytes, one over the 8192-byte line limit named in the expected error.
    server.inject_list_lines("/box", {std::string(8193, 'x')});
    UtfFTP ftp;
    ftp.connect("127.0.0.1", server.port(), 5s);
    ftp.login(server.user(), server.password());
    // try plus ADD_FAILURE rather than EXPECT_THROW so the error text can be checked and quit
    // still runs.
    try {
        ftp.retrlines("LIST /box", [](const std::string&) {});
        ADD_FAILURE() << "the listing went through";
    } catch (const FtpError& e) {
        EXPECT_EQ(std::string(e.what()), "UtfFTP [retrlines] error: got more than 8192 bytes");
    }
    ftp.quit();
}

TEST(CraftedServer, FolderDownloadAndDeleteStayInside) {
    test::ScriptedFtpServer server;
    fs::create_directories(server.root() + "movies/sub");
    test::write_text(server.root() + "movies/a.ts", "a");
    test::write_text(server.root() + "movies/sub/b.ts", "b");
    // A ".." folder line and a file line two levels up: the recursive download must skip both.
    server.inject_list_lines("/movies",
                             {"drwxr-xr-x    2 root     root         4096 Jan  1 00:00 ..",
                              "-rw-r--r--    1 root     root            1 Jan  1 00:00 ../../escape"});
    UtfFTP ftp;
    ftp.connect("127.0.0.1", server.port(), 5s);
    ftp.login(server.user(), server.password());
    const auto local = test::temp_folder("copy");
    // download_dir returns the last server reply and copies the folder as a "movies" subfolder of
    // `local`, with "sub" nested below.
    EXPECT_EQ(ftp.download_dir("/movies", local), "226 Transfer complete.");
    EXPECT_EQ(read_file(local + "movies/a.ts"), "a");
    EXPECT_EQ(read_file(local + "movies/sub/b.ts"), "b");
    // `local` ends in '/', so two parent_path calls give the folder holding it, which is where
    // "movies/../../escape" would land.
    EXPECT_FALSE(fs::exists(fs::path(local).parent_path().parent_path() / "escape"));

    // Deleting never climbs to the parent the crafted ".." line names.
    test::write_text(server.root() + "keep.txt", "keep");
    ftp.delete_dir("/movies");
    EXPECT_FALSE(fs::exists(server.root() + "movies/a.ts"));
    EXPECT_TRUE(fs::exists(server.root() + "keep.txt"));
    ftp.quit();
}

// The FTP page's single-file operations: a file goes up, is renamed, comes back whole under its
// new name; renaming what is not there reports the server's refusal and counts nothing twice.
TEST(CraftedServer, FileGoesUpIsRenamedAndComesBack) {
    test::ScriptedFtpServer server;
    const auto local = test::temp_folder("local");
    // A NUL byte, CR LF and 0xff, so any text-mode change or C-string cut shows; std::string(1,
    // '\0') is needed because a literal starting with NUL would be empty as a C string.
    const std::string bytes = std::string(1, '\0') + "\x01 picture \r\n bytes\xff";
    test::write_text(local + "a.png", bytes);
    UtfFTP ftp;
    ftp.connect("127.0.0.1", server.port(), 5s);
    ftp.login(server.user(), server.password());

    std::vector<std::string> reports;
    const Report report = [&](const std::string& text) { reports.push_back(text); };
    // Each call returns the server's final reply; on failure the last reported text is printed.
    EXPECT_TRUE(ftp.send_file("a.png", local, report).starts_with("226")) << reports.back();
    EXPECT_TRUE(ftp.rename_file("a.png", "b.png", report).starts_with("250")) << reports.back();
    // The report's first 20 characters are exactly "File rename: a.png. ", naming the old file.
    EXPECT_EQ(reports.back().substr(0, 20), "File rename: a.png. ");
    std::string back;
    EXPECT_TRUE(
        ftp.retrieve_into("RETR b.png", [&](std::string_view chunk) { back += chunk; }).starts_with("226"));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(ftp.nlst(), std::vector<std::string>{"b.png"});

    // The refusal comes back as the 550 reply instead of an exception, and the listing is
    // unchanged.
    EXPECT_TRUE(ftp.rename_file("missing.png", "c.png", report).starts_with("550")) << reports.back();
    EXPECT_EQ(ftp.nlst(), std::vector<std::string>{"b.png"});
    EXPECT_EQ(ftp.failures(), 0) << "a rename is no file transfer";
    ftp.quit();
}

TEST(Upload, AFailedUploadStillStartsTheReceiver) {
    test::ScriptedFtpServer server;
    test::TelnetServer telnet;
    fs::create_directories(server.root() + "etc/enigma2");
    auto profile = profile_for(server.port(), server.user(), server.password());
    profile.telnet_port = telnet.port();
    test::write_text(profile.data_path + "bouquets.tv", "#NAME TV\n");
    test::write_text(profile.data_path + "userbouquet.a.tv", "#NAME A\n");
    // Cut after one byte, so the upload fails after the stop command has been sent.
    server.fail_transfer("/etc/enigma2/userbouquet.a.tv", 1);
    EXPECT_THROW(upload_data(profile, DownloadType::BOUQUETS, [](const std::string&) {}), TransferError);
    // Even after the failure the receiver is started again; with the profile's default kind the
    // start command is init 3, as for Enigma2 above.
    EXPECT_EQ(telnet.commands(), (std::vector<std::string>{"init 4", "init 3"}));
}

TEST(Upload, UnusedBouquetsStayWhenThereIsNothingToReplaceThem) {
    test::RealFtpServer server;
    fill_receiver(server.root(), "e2-mtcnl-ziggo-cable");
    ReceiverSimulator sim({.personality = ReceiverSimulator::Personality::OWIF});
    auto profile = profile_for(server.port(), server.user(), server.password());
    profile.receiver.http_port = std::to_string(sim.port());
    const auto before = files_of(server.root() + "etc/enigma2/");
    // Nothing was downloaded, so the local folder holds no bouquets and remove_unused must leave
    // the receiver's files as they were.
    upload_data(profile, DownloadType::BOUQUETS, [](const std::string&) {},
                {.remove_unused = true, .use_http = true});
    EXPECT_EQ(files_of(server.root() + "etc/enigma2/"), before);
}

TEST(Telnet, WrongPasswordNeverRunsCommands) {
    test::TelnetServer telnet;
    TelnetSession session("127.0.0.1", telnet.port(), telnet.user(), "wrong", 1s);
    // The failed login must throw before any command reaches the server.
    EXPECT_THROW(session.open(), ConnectionError);
    EXPECT_TRUE(telnet.commands().empty());
}

TEST(ConnectionTests, PassAndFailWithTheReceiversTexts) {
    test::RealFtpServer ftp;
    // A successful FTP test returns a non-empty text.
    EXPECT_FALSE(test_ftp("127.0.0.1", ftp.port(), ftp.user(), ftp.password()).empty());
    try {
        test_ftp("127.0.0.1", 1, "root", "x", 2);
        ADD_FAILURE() << "a closed port passed";
    } catch (const TestException& e) {
        EXPECT_EQ(std::string(e.what()), "Connection refused");
    }

    ReceiverSimulator owif({.personality = ReceiverSimulator::Personality::OWIF});
    EXPECT_EQ(test_http("127.0.0.1", std::to_string(owif.port()), "root", "", 5),
              "Message sent successfully!");
    // The OpenWebif connection test encodes spaces as '+', unlike the %20 in the Neutrino message
    // target.
    EXPECT_EQ(owif.requests().back().target, "/web/message?text=Connection+test%21&type=2&timeout=5");
    EXPECT_EQ(test_http("127.0.0.1", std::to_string(owif.port()), "root", "", 5, false, true), "OWIF 1.5.2")
        << "a request every receiver answers";
    ReceiverSimulator locked(
        {.personality = ReceiverSimulator::Personality::OWIF, .user = "root", .password = "pw"});
    // The simulator requires root/pw, so a wrong password must throw TestException.
    EXPECT_THROW(test_http("127.0.0.1", std::to_string(locked.port()), "root", "bad"), TestException);
    ReceiverSimulator neutrino({.personality = ReceiverSimulator::Personality::NEUTRINO});
    EXPECT_EQ(test_http("127.0.0.1", std::to_string(neutrino.port()), "root", "", 5, false, false,
                        SettingsType::NEUTRINO_MP),
              "ok");

    test::TelnetServer telnet;
    // A telnet test that logs in returns text containing the server's welcome.
    EXPECT_NE(test_telnet("127.0.0.1", telnet.port(), telnet.user(), telnet.password(), 1).find("Welcome"),
              std::string::npos);
    try {
        test_telnet("127.0.0.1", telnet.port(), telnet.user(), "wrong", 1);
        ADD_FAILURE() << "a wrong password passed";
    } catch (const TestException& e) {
        EXPECT_NE(std::string(e.what()).find("Login incorrect"), std::string::npos) << e.what();
    }
}

// A file that does not arrive as announced keeps the earlier local copy and fails the transfer;
// the files after it still arrive, so the session stayed in step with the server.
TEST(CraftedServer, DownloadsNotAsLongAsAnnouncedFail) {
    // Each case breaks lamedb's 20000 bytes differently: cut at 1000 with a 226 reply that looks
    // like success, or a SIZE answer of 30000 or 1000; `report` is the status text expected after
    // the file name.
    struct Case {
        std::string name;
        std::function<void(test::ScriptedFtpServer&)> fault;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"cut short, then 226", [](auto& server) { server.fail_transfer("/etc/enigma2/lamedb", 1000, 226); },
         "The server sent 1000 of the 20000 bytes it announced; the file was not saved."},
        {"SIZE says more", [](auto& server) { server.announce_size("/etc/enigma2/lamedb", 30000); },
         "The server sent 20000 of the 30000 bytes it announced; the file was not saved."},
        {"SIZE says less", [](auto& server) { server.announce_size("/etc/enigma2/lamedb", 1000); },
         "The server sent more than the 1000 bytes it announced; the file was not saved."},
    };
    for (const auto& c : cases) {
        test::ScriptedFtpServer server;
        // etc/tuxbox must exist so the satellites folder can be entered; only lamedb and whitelist
        // exist to be fetched.
        fs::create_directories(server.root() + "etc/tuxbox");
        test::write_text(server.root() + "etc/enigma2/lamedb", std::string(20000, 'n'));
        test::write_text(server.root() + "etc/enigma2/whitelist", "after lamedb");
        auto profile = profile_for(server.port(), server.user(), server.password());
        // The only local file before the download, so the size check below must find just this old
        // copy.
        test::write_text(profile.data_path + "lamedb", "the good old copy");
        c.fault(server);
        Lines lines;
        try {
            download_data(profile, DownloadType::ALL, lines.report());
            ADD_FAILURE() << c.name << ": the download passed";
        } catch (const TransferError& e) {
            EXPECT_EQ(std::string(e.what()), "1 file(s) failed; see the messages above.") << c.name;
        }
        EXPECT_EQ(read_file(profile.data_path + "lamedb"), "the good old copy") << c.name;
        EXPECT_NE(lines.text().find("Downloading file: lamedb.   Status: " + c.report), std::string::npos)
            << c.name << ": " << lines.text();
        // The connection stays usable for the next file, but the set is not put in place.
        EXPECT_NE(lines.text().find("Downloading file: whitelist.   Status: 226"), std::string::npos)
            << c.name << ": " << lines.text();
        // whitelist arrived but was not put in place, so the data folder still holds only the old
        // lamedb.
        EXPECT_EQ(files_of(profile.data_path).size(), 1u) << c.name << ": no side file, no half set";
    }
}

TEST(ConnectionTests, HttpTestWaitsNoLongerThanTheTimeOutGiven) {
    ReceiverSimulator slow({.personality = ReceiverSimulator::Personality::OWIF});
    // The simulator answers the "about" request after 2.5 s, past the 1 s the test allows.
    slow.set_fault("about", {.delay = 2500ms});
    try {
        test_http("127.0.0.1", std::to_string(slow.port()), "root", "", 1, false, true);
        ADD_FAILURE() << "an answer after 2.5 s passed a test of 1 s";
    } catch (const TestException& e) {
        EXPECT_EQ(std::string(e.what()), "The receiver's answer did not arrive within 1 s.");
    }
}

}  // namespace
}  // namespace brenvik::net
