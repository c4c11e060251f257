// Receivers that answer without end, unpack into gigabytes, drip a byte a second or lead the
// credentials elsewhere: every operation ends within its bounds, says why, and loses nothing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "base/files.h"
#include "ftp_server.h"
#include "net/http_api.h"
#include "net/transfer.h"
#include "receiver_sim.h"
#include "test_env.h"

namespace brenvik::net {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReceiverSimulator;
using Flood = ReceiverSimulator::Flood;

// Allowed growth of peak resident memory for one case, in kilobytes: 200 * 1024 = 204800 KB, about
// 200 MB, far less than the 8 GB a flood announces.
constexpr long MEMORY_BOUND_KB = 200 * 1024;
// Sent as both form field and password in the redirect case; expect_no_secret looks for it in what
// the other server received.
const std::string SECRET = "s3cret-pw";

// ru_maxrss is the process's peak resident size, in kilobytes on Linux; it never decreases, so a
// case that stays below an earlier peak shows no growth.
long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The error of one web request; empty when it succeeded. One second unless the case is about
// size, which must meet its bound before the time-out does, also on a busy machine.
std::string http_error(const std::string& url, const std::optional<std::string>& form = std::nullopt,
                       Connection connection = {.timeout_seconds = 1}) {
    try {
        // TEST is the request that raises HttpError on failure instead of giving an error code, so
        // the message text can be compared.
        get_response(Request::TEST, url, form, SettingsType::ENIGMA_2, connection);
        return {};
    } catch (const HttpError& e) {
        return e.what();
    }
}

std::string flood_error(const Flood& flood, long timeout_seconds = 30) {
    // A fresh OpenWebif-like simulator whose about page answers with the flood; the 30 s default
    // lets size cases fail on size rather than time.
    ReceiverSimulator sim({.personality = ReceiverSimulator::Personality::OWIF});
    sim.set_fault("about", {.flood = flood});
    return http_error(sim.url() + "/web/about", std::nullopt, {.timeout_seconds = timeout_seconds});
}

// A folder with a certificate for 127.0.0.1 and its key.
std::string self_signed() {
    const std::string dir = test::temp_folder("tls");
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        dir + "key.pem' -out '" + dir + "cert.pem' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("openssl could not make a certificate");
    }
    return dir;
}

void expect_no_secret(const ReceiverSimulator& other) {
    // Already fails if the other server received any request; the loop then checks each request's
    // body and Authorization header for the credentials.
    EXPECT_TRUE(other.requests().empty()) << "the other server was asked";
    for (const auto& request : other.requests()) {
        EXPECT_EQ(request.body.find(SECRET), std::string::npos);
        EXPECT_TRUE(request.authorization.empty());
    }
}

// A receiver's FTP server whose settings the local folder already holds a good copy of.
struct FtpReceiver {
    test::ScriptedFtpServer server;
    TransferProfile profile;

    // Builds the remote tree and profile, and writes local copies whose content differs from the
    // remote lamedb, so expect_local_copies_kept can tell whether a failed download overwrote
    // them.
    FtpReceiver() {
        for (const char* folder : {"etc/enigma2", "etc/tuxbox", "usr/share/enigma2/picon"}) {
            fs::create_directories(server.root() + folder);
        }
        // 5000 bytes, more than the 1024 bytes the data time-out message names.
        test::write_text(server.root() + "etc/enigma2/lamedb", std::string(5000, 'n'));
        profile.receiver.host = "127.0.0.1";
        profile.port = server.port();
        // Matches the "within 1 s" of the expected FTP errors.
        profile.timeout = 1s;
        profile.receiver.user = server.user();
        profile.receiver.password = server.password();
        profile.services_path = "/etc/enigma2/";
        profile.satellites_xml_path = "/etc/tuxbox/";
        profile.picons_path = "/usr/share/enigma2/picon/";
        profile.data_path = test::temp_folder("data");
        profile.picons_local_path = test::temp_folder("picons");
        test::write_text(profile.data_path + "lamedb", "the good old copy");
        test::write_text(profile.picons_local_path + "1_0_1_0_0_0_0_0_0_0.png", "old picon");
    }

    // Returns the TransferError message, or empty if the download succeeded; progress messages are
    // ignored.
    std::string download(DownloadType type) {
        try {
            download_data(profile, type, [](const std::string&) {});
            return {};
        } catch (const TransferError& e) {
            return e.what();
        }
    }

    void expect_local_copies_kept() {
        EXPECT_EQ(read_file(profile.data_path + "lamedb"), "the good old copy");
        EXPECT_EQ(read_file(profile.picons_local_path + "1_0_1_0_0_0_0_0_0_0.png"), "old picon");
    }
};

struct Hostile {
    std::string name;
    // Part of the error the operation must end with.
    std::string error;
    // Sets up the peer, runs the operation and checks that nothing was lost; returns the error.
    std::function<std::string()> run;
};

// Each expected error is matched as a substring. 8ull << 30 announces 8589934592 bytes; the gzip
// case sends 1 << 20 zero bytes per piece, which compress very well, so only the unpacked size can
// pass 64 MB.
const std::vector<Hostile> HOSTILE = {
    {"HttpAnswerAnnouncingEightGigabytes", "The receiver's answer is larger than 64 MB.",
     [] { return flood_error({.length = 8ull << 30}); }},
    {"HttpAnswerWithoutEnd", "The receiver's answer is larger than 64 MB.", [] { return flood_error({}); }},
    {"HttpGzipBomb", "The receiver's answer is larger than 64 MB.",
     [] { return flood_error({.piece = std::string(1 << 20, '\0'), .gzip = true}); }},
    {"HttpOneByteASecond", "The receiver's answer did not arrive within 1 s.",
     [] { return flood_error({.piece = "x", .pause = 1s}, 1); }},
    {"HttpRedirectOfTheFormToAnotherHost", "redirected the request to another server",
     [] {
         // The redirect target; it must receive nothing at all.
         ReceiverSimulator other({.personality = ReceiverSimulator::Personality::OWIF});
         ReceiverSimulator sim({.personality = ReceiverSimulator::Personality::DMM});
         // The DMM simulator answers the credential-carrying form request on message with a
         // redirect to the other host.
         sim.set_fault("message", {.redirect = other.url() + "/web/message"});
         const auto error = http_error(sim.url() + "/web/message?text=x", "user=root&password=" + SECRET,
                                       {.user = "root", .password = SECRET, .timeout_seconds = 1});
         expect_no_secret(other);
         return error;
     }},
    {"HttpsRedirectToPlainHttp", "redirected an encrypted request to plain http",
     [] {
         const auto tls = self_signed();
         ReceiverSimulator other({.personality = ReceiverSimulator::Personality::OWIF});
         // Serves HTTPS with the fresh certificate, while the redirect target speaks plain http.
         ReceiverSimulator sim({.personality = ReceiverSimulator::Personality::OWIF,
                                .cert_file = tls + "cert.pem",
                                .key_file = tls + "key.pem"});
         sim.set_fault("about", {.redirect = other.url() + "/web/about"});
         // Trusting the certificate lets the first hop succeed, so the failure can only come from
         // the redirect.
         const auto error = http_error(sim.url() + "/web/about", std::nullopt,
                                       {.ca_file = tls + "cert.pem", .timeout_seconds = 1});
         expect_no_secret(other);
         return error;
     }},
    {"FtpListingWithoutEnd", "The listing is longer than 500000 lines",
     [] {
         FtpReceiver receiver;
         // The picon folder listing never ends, so the download must stop at the line limit.
         receiver.server.endless_listing("/usr/share/enigma2/picon");
         const auto error = receiver.download(DownloadType::PICONS);
         receiver.expect_local_copies_kept();
         return error;
     }},
    {"FtpDataOneByteASecond", "timed out: fewer than 1024 bytes came within 1 s",
     [] {
         FtpReceiver receiver;
         receiver.server.drip_data("/etc/enigma2/lamedb");
         const auto error = receiver.download(DownloadType::ALL);
         receiver.expect_local_copies_kept();
         return error;
     }},
    {"FtpReplyOneByteASecond", "timed out: no complete answer within 1 s",
     [] {
         FtpReceiver receiver;
         // Replies to CWD arrive one byte at a time, so the control-channel time-out has to end
         // the download.
         receiver.server.drip_replies("CWD");
         const auto error = receiver.download(DownloadType::ALL);
         receiver.expect_local_copies_kept();
         return error;
     }},
};

// Lets gtest print a parameter by its name.
void PrintTo(const Hostile& hostile, std::ostream* out) {
    *out << hostile.name;
}

class HostilePeer : public testing::TestWithParam<Hostile> {};

TEST_P(HostilePeer, EndsWithinItsBoundsAndSaysWhy) {
    // Measured before run, so only growth during this case counts.
    const long before = peak_rss_kb();
    const std::string error = GetParam().run();
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << "error: " << error;
    EXPECT_LT(peak_rss_kb() - before, MEMORY_BOUND_KB);
}

// The test names come from name, which gtest only accepts when made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Peers, HostilePeer, testing::ValuesIn(HOSTILE),
                         [](const testing::TestParamInfo<Hostile>& info) { return info.param.name; });

}  // namespace
}  // namespace brenvik::net
