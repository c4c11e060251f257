/*
 * Drives HttpAPI and get_response against a local ReceiverSimulator that plays an OpenWebif, DMM
 * or Neutrino web interface and records every request it receives. Each HttpAPI gets a profile and
 * a callback for the answer to its initialisation, and most tests wait for that answer before
 * sending. Answers gathers callbacks that arrive on worker threads under a mutex and lets the test
 * thread block until enough have come. The cases check the request URLs, the parsing of answers,
 * how failures become error codes, DMM sessions, the limit on parallel requests, shutdown,
 * re-initialisation and certificate checks.
 */
#include "net/http_api.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>

#include "net/transfer.h"
#include "receiver_sim.h"
#include "test_env.h"

namespace brenvik::net {
namespace {

using namespace std::chrono_literals;
using test::ReceiverSimulator;
using Personality = ReceiverSimulator::Personality;

// Collects callback answers from the pool threads.
class Answers {
public:
    // The callback captures this, so the Answers object must outlive every request that could
    // still answer; the shutdown tests declare it outside the client's scope for that reason.
    HttpAPI::Callback collect() {
        return [this](const Answer& answer) {
            std::lock_guard lock(mutex_);
            answers_.push_back(answer);
            // Wakes any wait_for so that it can test its predicate again.
            changed_.notify_all();
        };
    }
    // Returns a copy of everything collected so far, which may hold fewer than count entries once
    // limit has passed; callers compare the size instead of assuming success.
    std::vector<Answer> wait_for(size_t count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return answers_.size() >= count; });
        return answers_;
    }
    size_t size() {
        std::lock_guard lock(mutex_);
        return answers_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Answer> answers_;
};

// http_port is a string, so the simulator's numeric port is converted; user and password default
// to root/pw, which the simulators that set no credentials are expected to accept.
ReceiverProfile profile_for(const ReceiverSimulator& sim, SettingsType kind, const std::string& user = "root",
                            const std::string& password = "pw") {
    ReceiverProfile profile;
    profile.kind = kind;
    profile.host = "127.0.0.1";
    profile.http_port = std::to_string(sim.port());
    profile.user = user;
    profile.password = password;
    return profile;
}

// Uses a fresh Answers for each call, so earlier answers never mix in; if nothing arrives within
// the 10 s default, a string answer "no answer" comes back and the checks that follow fail instead
// of hanging.
Answer ask(HttpAPI& api, Request request, const std::string& argument = {}, const std::string& prefix = {}) {
    Answers answers;
    api.send(request, argument, answers.collect(), prefix);
    auto got = answers.wait_for(1);
    return got.empty() ? Answer("no answer") : got[0];
}

// Call only after at least one request has reached the simulator.
std::string last_target(const ReceiverSimulator& sim) {
    return sim.requests().back().target;
}

// Waits until the receiver has been asked `command` (it records a request when it arrives).
bool wait_for_command(const ReceiverSimulator& sim, const std::string& command) {
    // Polls every 5 ms up to 2000 times, so it gives up after about 10 s.
    for (int i = 0; i < 2000; ++i) {
        const auto commands = sim.commands();
        if (std::find(commands.begin(), commands.end(), command) != commands.end()) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(HttpApi, RequestUrlsOfTheEnigma2WebInterface) {
    ReceiverSimulator sim({.personality = Personality::OWIF});
    Answers ready;
    HttpAPI api(profile_for(sim, SettingsType::ENIGMA_2), {}, ready.collect());
    // The initialisation answer must arrive before the cases run, or requests would wait behind
    // it.
    ASSERT_EQ(ready.wait_for(1).size(), 1u);
    struct Case {
        Request request;
        std::string argument;
        std::string prefix;
        std::string target;
    };
    // Shows how arguments are encoded: the colons of a service reference become %3A; PLAY joins
    // its prefix unencoded and encodes the file path twice, so a colon ends up as %253A; VOL turns
    // "35" into set35 but passes "state" unchanged; EPG and RECORDINGS take arguments that are
    // already encoded, and TIMER_LIST ignores its argument.
    const std::vector<Case> cases = {
        {Request::ZAP, "1:0:19:1:2:3:C00000:0:0:0:", "",
         "/web/zap?sRef=1%3A0%3A19%3A1%3A2%3A3%3AC00000%3A0%3A0%3A0%3A"},
        {Request::PLAY, "/media/hdd/movie/a:b.ts", "4097:0:1:0:0:0:0:0:0:0:",
         "/web/mediaplayerplay?file=4097:0:1:0:0:0:0:0:0:0:/media/hdd/movie/a%253Ab.ts"},
        {Request::GRUB, "mode=all", "", "/grab?format=jpg&mode=all"},
        {Request::POWER, Power::STANDBY, "", "/web/powerstate?newstate=5"},
        {Request::REMOTE, Remote::OK, "", "/web/remotecontrol?command=352"},
        {Request::VOL, "35", "", "/web/vol?set=set35"},
        {Request::VOL, "state", "", "/web/vol?set=state"},
        {Request::STREAM, "1:0:1:6D66:437:1:C00000:0:0:0:", "",
         "/web/stream.m3u?ref=1%3A0%3A1%3A6D66%3A437%3A1%3AC00000%3A0%3A0%3A0%3A"},
        {Request::EPG, "1%3A0%3A1", "", "/web/epgservice?sRef=1%3A0%3A1"},
        {Request::TIMER_LIST, "ignored", "", "/web/timerlist"},
        {Request::RECORDINGS, "%2Fmedia%2Fhdd%2Fmovie%2F", "",
         "/web/movielist?dirname=%2Fmedia%2Fhdd%2Fmovie%2F"},
    };
    // ask waits for each answer, so the request recorded last belongs to the case just sent.
    for (const auto& c : cases) {
        ask(api, c.request, c.argument, c.prefix);
        EXPECT_EQ(last_target(sim), c.target);
    }
    EXPECT_EQ(sim.requests().back().body, "") << "no session on OpenWebif";
    ask(api, Request::GRUB, "mode=all");
    EXPECT_EQ(sim.requests().back().method, "GET");
}

TEST(HttpApi, Enigma2AnswersParsedIntoMapsAndLists) {
    ReceiverSimulator sim({.personality = Personality::OWIF});
    Answers ready;
    HttpAPI api(profile_for(sim, SettingsType::ENIGMA_2), {}, ready.collect());
    ASSERT_EQ(ready.wait_for(1).size(), 1u);
    EXPECT_TRUE(api.is_owif());

    const auto info = ask(api, Request::INFO);
    EXPECT_EQ(info["e2webifversion"], "OWIF 1.5.2");
    EXPECT_EQ(info["e2servicename"], "Das Erste HD");

    const auto current = ask(api, Request::CURRENT);
    EXPECT_TRUE(current.contains("e2eventtitle"));
    // The CURRENT answer must not be the whole document; fields from other parts of it must not
    // both appear.
    EXPECT_FALSE(current.contains("e2servicename") && current.contains("e2videowidth"))
        << "only the first event, not the whole answer";

    EXPECT_GE(ask(api, Request::EPG, "x")["event_list"].size(), 1u);
    EXPECT_GE(ask(api, Request::TIMER_LIST)["timer_list"].size(), 1u);
    EXPECT_TRUE(ask(api, Request::REC_DIRS)["rec_dirs"][0].is_string());
    EXPECT_GE(ask(api, Request::RECORDINGS, "x")["recordings"].size(), 1u);
    EXPECT_TRUE(ask(api, Request::PLAYER_LIST).is_array());
    EXPECT_TRUE(ask(api, Request::STREAM, "1:0:1")["m3u"].get<std::string>().starts_with("#EXTM3U"));
    // The screenshot arrives as binary data under img_data.
    const auto shot = ask(api, Request::GRUB, "mode=all")["img_data"].get_binary();
    ASSERT_GE(shot.size(), 2u);
    EXPECT_EQ(shot[0], 0xFF);
    EXPECT_EQ(shot[1], 0xD8);

    // An answer without events has no current event.
    sim.set_fault("getcurrent", {.body = "<?xml version=\"1.0\"?><e2currentserviceinformation><e2service>"
                                         "<e2servicename>X</e2servicename></e2service>"
                                         "</e2currentserviceinformation>"});
    // With the event element missing, CURRENT gives a null answer instead of an empty map.
    EXPECT_TRUE(ask(api, Request::CURRENT).is_null());
    // A missing recording's playlist is a sentence, not a stream address.
    sim.set_fault("ts.m3u", {.body = "File '/media/hdd/movie/x.ts' not found"});
    // A plain-text error body where a playlist is expected becomes error_code -1.
    EXPECT_EQ(ask(api, Request::STREAM_TS, "/media/hdd/movie/x.ts")["error_code"], -1);
}

TEST(HttpApi, InitReadsTheWebInterfaceVersion) {
    ReceiverSimulator sim({.personality = Personality::OWIF});
    Answers ready;
    HttpAPI api(profile_for(sim, SettingsType::ENIGMA_2), {}, ready.collect());
    ASSERT_EQ(ready.wait_for(1).size(), 1u);
    EXPECT_TRUE(api.is_owif());
    // init_callback is called directly with hand-made answers; an answer without e2webifversion
    // clears is_owif, and a later one that has it sets it again.
    api.init_callback(Answer{{"e2enigmaversion", "2024"}});
    EXPECT_FALSE(api.is_owif()) << "no e2webifversion element";
    api.init_callback(Answer{{"e2webifversion", "owif 1.4"}});
    EXPECT_TRUE(api.is_owif());
}

TEST(HttpApi, NeutrinoControlInterface) {
    ReceiverSimulator sim({.personality = Personality::NEUTRINO});
    Answers ready;
    HttpAPI api(profile_for(sim, SettingsType::NEUTRINO_MP), {}, ready.collect());
    ASSERT_EQ(ready.wait_for(1).size(), 1u);
    EXPECT_EQ(ask(api, Request::N_INFO)["info"], "Tuxbox-Neutrino 2026.7.53");
    EXPECT_EQ(last_target(sim), "/control/info");
    // Without an argument N_ZAP returns the current channel id; with "?id" it switches to that
    // channel and the answer is "ok".
    EXPECT_EQ(ask(api, Request::N_ZAP)["data"], "b458043700016d66\n");
    EXPECT_EQ(ask(api, Request::N_ZAP, "?b458043700016d66")["data"], "ok");
    EXPECT_EQ(last_target(sim), "/control/zapto?b458043700016d66");
    // The playlist comes behind a redirect.
    const auto m3u = ask(api, Request::N_STREAM, "b458043700016d66")["m3u"].get<std::string>();
    EXPECT_NE(m3u.find("http://127.0.0.1:31339/id=b458043700016d66"), std::string::npos) << m3u;
    EXPECT_EQ(ask(api, Request::SIGNAL)["data"], "SIG:  62\nSNR:  48\nBER:   0\n");
}

TEST(HttpApi, FailuresBecomeErrorCodes) {
    ReceiverSimulator sim({.personality = Personality::OWIF, .user = "root", .password = "right"});
    Answers wrong_ready;
    HttpAPI wrong(profile_for(sim, SettingsType::ENIGMA_2, "root", "wrong-s3cret"), {},
                  wrong_ready.collect());
    ASSERT_EQ(wrong_ready.wait_for(1).size(), 1u);
    // stderr is captured so that, at the end, the wrong password can be shown to be absent from
    // every log line.
    testing::internal::CaptureStderr();
    // A wrong password gives exactly the answer {"error_code": 401}, with nothing else in it.
    EXPECT_EQ(ask(wrong, Request::SIGNAL), (Answer{{"error_code", 401}}));

    Answers right_ready;
    // The 1 s timeout is what makes the 2500 ms delay below fail.
    HttpAPI right(profile_for(sim, SettingsType::ENIGMA_2, "root", "right"), {.timeout_seconds = 1},
                  right_ready.collect());
    ASSERT_EQ(right_ready.wait_for(1).size(), 1u);
    EXPECT_EQ(ask(right, Request::SIGNAL)["e2snrdb"], "12.34 dB");

    // HTTP status codes are passed on as error_code; clear_faults brings the normal answer back.
    sim.set_fault("signal", {.status = 500});
    EXPECT_EQ(ask(right, Request::SIGNAL)["error_code"], 500);
    sim.clear_faults();
    EXPECT_EQ(ask(right, Request::SIGNAL)["e2snrdb"], "12.34 dB");
    EXPECT_EQ(get_response(Request::INFO, sim.url() + "/web/statusinfo", std::nullopt, SettingsType::ENIGMA_2,
                           {.user = "root", .password = "right"})["error_code"],
              404)
        << "statusinfo exists on no receiver";
    // A malformed body, a dropped connection and a timeout all end in error_code -1.
    sim.set_fault("signal", {.malformed = true});
    EXPECT_EQ(ask(right, Request::SIGNAL)["error_code"], -1);
    sim.set_fault("signal", {.drop = true});
    EXPECT_EQ(ask(right, Request::SIGNAL)["error_code"], -1);
    sim.set_fault("signal", {.delay = 2500ms});
    EXPECT_EQ(ask(right, Request::SIGNAL)["error_code"], -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("wrong-s3cret"), std::string::npos) << "the password never reaches a log line";
    // The password must also never travel in a request target.
    for (const auto& request : sim.requests()) {
        EXPECT_EQ(request.target.find("s3cret"), std::string::npos);
    }
}

TEST(HttpApi, ClosedPortGivesMinusOneAndTestRequestsRaise) {
    // A port that was free a moment ago: nothing listens there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address has port 0, so bind lets the kernel choose a free port, which getsockname
    // then reads; after close nothing listens there.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    close(probe);

    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/web/about";
    // The same connection failure is an answer with error_code -1 for INFO, but raises HttpError
    // for TEST.
    EXPECT_EQ(get_response(Request::INFO, url, std::nullopt, SettingsType::ENIGMA_2, {}),
              (Answer{{"error_code", -1}}));
    EXPECT_THROW(get_response(Request::TEST, url, std::nullopt, SettingsType::ENIGMA_2, {}), HttpError);
}

// The original web interface: a session per client, POST for commands, 412 after a restart.
TEST(HttpApi, DmmSessionFlow) {
    ReceiverSimulator sim({.personality = Personality::DMM, .user = "root", .password = "dreambox"});
    Answers ready;
    HttpAPI api(profile_for(sim, SettingsType::ENIGMA_2, "root", "dreambox"), {}, ready.collect());
    ASSERT_EQ(ready.wait_for(1).size(), 1u);
    EXPECT_FALSE(api.is_owif());

    const auto zap = ask(api, Request::ZAP, "1:0:19:283D:3FB:1:C00000:0:0:0:");
    EXPECT_EQ(zap["e2state"], "True");
    const auto zap_request = sim.requests().back();
    EXPECT_EQ(zap_request.method, "POST");
    // On DMM commands go out as POST and carry the session id as a parameter.
    EXPECT_FALSE(zap_request.params.at("sessionid").empty());

    // A GUI restart ends the session: the client logs in again once and the command goes through.
    sim.restart_gui();
    EXPECT_EQ(ask(api, Request::REMOTE, Remote::OK)["e2result"], "True");
    const auto commands = sim.commands();
    // Two session requests: the one at start-up and exactly one new login after the restart.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "session"), 2) << testing::PrintToString(commands);
    std::set<std::string> agents;
    for (const auto& request : sim.requests()) {
        agents.insert(request.user_agent);
    }
    EXPECT_EQ(agents.size(), 1u) << "one User-Agent, or the receiver sees another client";

    // What a plain GET with arguments meets there, even with a valid session id.
    const auto session = sim.requests().back().params.at("sessionid");
    const std::string get_url = sim.url() + "/web/zap?sRef=1%3A0%3A1&sessionid=" + session;
    // Even with a valid session id, a plain GET to the zap command gives 405.
    EXPECT_EQ(get_response(Request::ZAP, get_url, std::nullopt, SettingsType::ENIGMA_2,
                           {.user = "root", .password = "dreambox"})["error_code"],
              405);

    // Without any session (a persistent 412) the error reaches the caller after one retry.
    sim.set_fault("zap", {.status = 412});
    // The 412 is persistent, so the single retry fails too and its code reaches the caller.
    EXPECT_EQ(ask(api, Request::ZAP, "1:0:1")["error_code"], 412);
}

TEST(HttpApi, AtMostFourRequestsInFlight) {
    ReceiverSimulator sim({.personality = Personality::OWIF});
    Answers ready;
    HttpAPI api(profile_for(sim, SettingsType::ENIGMA_2), {}, ready.collect());
    ASSERT_EQ(ready.wait_for(1).size(), 1u);
    // The 150 ms delay makes the ten requests overlap; a maximum of at least 2 proves they ran in
    // parallel, and at most 4 is the limit under test.
    sim.set_fault("signal", {.delay = 150ms});
    Answers answers;
    for (int i = 0; i < 10; ++i) {
        api.send(Request::SIGNAL, {}, answers.collect());
    }
    EXPECT_EQ(answers.wait_for(10).size(), 10u);
    EXPECT_LE(sim.max_in_flight(), 4);
    EXPECT_GE(sim.max_in_flight(), 2);
}

TEST(HttpApi, NoCallbackAfterClose) {
    ReceiverSimulator sim({.personality = Personality::OWIF});
    Answers answers;
    {
        Answers ready;
        HttpAPI api(profile_for(sim, SettingsType::ENIGMA_2), {}, ready.collect());
        ASSERT_EQ(ready.wait_for(1).size(), 1u);
        sim.set_fault("signal", {.delay = 200ms});
        for (int i = 0; i < 8; ++i) {
            api.send(Request::SIGNAL, {}, answers.collect());
        }
        api.close();
        // A request sent after close must not produce a callback either.
        api.send(Request::SIGNAL, {}, answers.collect());
    }
    // 300 ms is longer than the 200 ms delay, so any request still running would have answered by
    // now.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(answers.size(), 0u);
    EXPECT_LE(sim.max_in_flight(), 4);
}

// Initialisation runs on the workers, and requests sent meanwhile wait for it. A second init
// supersedes a running one: the later profile wins even when the earlier answer comes last, and
// every caller hears when the latest has ended.
TEST(HttpApi, ALaterInitSupersedesARunningOne) {
    ReceiverSimulator slow({.personality = Personality::DMM});
    // The slow DMM simulator takes 300 ms over its about page, so the first initialisation is
    // still running when the second one starts.
    slow.set_fault("about", {.delay = 300ms});
    ReceiverSimulator fast({.personality = Personality::OWIF});
    Answers first;
    Answers second;
    Answers early;
    HttpAPI api(profile_for(slow, SettingsType::ENIGMA_2), {}, first.collect());
    // Sent before any initialisation has ended, so it must wait and then go to the receiver of the
    // latest profile.
    api.send(Request::SIGNAL, {}, early.collect());
    ASSERT_TRUE(wait_for_command(slow, "about")) << "the first init is asking the slow receiver";
    api.init(profile_for(fast, SettingsType::ENIGMA_2), second.collect());

    ASSERT_EQ(second.wait_for(1).size(), 1u);
    EXPECT_EQ(second.wait_for(1)[0]["e2webifversion"], "OWIF 1.5.2");
    ASSERT_EQ(first.wait_for(1).size(), 1u);
    // The first caller receives the answer of the later initialisation, not that of its own
    // receiver.
    EXPECT_EQ(first.wait_for(1)[0], second.wait_for(1)[0]);
    EXPECT_EQ(early.wait_for(1).size(), 1u);

    // Long after the slow receiver has answered, its answer has changed nothing.
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(api.is_owif());
    ask(api, Request::SIGNAL);
    const auto slow_commands = slow.commands();
    const auto fast_commands = fast.commands();
    // Both the early request and the ask after it went to the fast receiver, which gives 2 signal
    // requests there and none on the slow one.
    EXPECT_EQ(std::count(slow_commands.begin(), slow_commands.end(), "signal"), 0)
        << testing::PrintToString(slow_commands);
    EXPECT_EQ(std::count(fast_commands.begin(), fast_commands.end(), "signal"), 2)
        << testing::PrintToString(fast_commands);
}

// Destroyed while its receiver is slow to answer the initialisation, the client calls nobody back,
// and the requests waiting for it are dropped.
TEST(HttpApi, NoCallbackAfterDestructionDuringInit) {
    ReceiverSimulator sim({.personality = Personality::OWIF});
    sim.set_fault("about", {.delay = 300ms});
    Answers answers;
    {
        HttpAPI api(profile_for(sim, SettingsType::ENIGMA_2), {}, answers.collect());
        api.send(Request::SIGNAL, {}, answers.collect());
        // The block ends, destroying the client while the receiver still holds back its about
        // answer.
        ASSERT_TRUE(wait_for_command(sim, "about"));
    }
    EXPECT_EQ(answers.size(), 0u);
    const auto commands = sim.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "signal"), 0) << testing::PrintToString(commands);
}

// HTTPS is verified: a self-signed receiver is reached only once its certificate is trusted.
TEST(HttpApi, HttpsVerifiesTheReceiverCertificate) {
    const std::string dir = test::temp_folder("tls");
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        dir + "key.pem' -out '" + dir + "cert.pem' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ReceiverSimulator sim(
        {.personality = Personality::OWIF, .cert_file = dir + "cert.pem", .key_file = dir + "key.pem"});
    auto profile = profile_for(sim, SettingsType::ENIGMA_2);
    // With use_ssl the client connects over HTTPS to the simulator that serves this certificate.
    profile.use_ssl = true;

    Answers untrusted_ready;
    HttpAPI untrusted(profile, {}, untrusted_ready.collect());
    // Even without trust the initialisation still calls back, with its failure.
    ASSERT_EQ(untrusted_ready.wait_for(1).size(), 1u);
    // Without the certificate as CA the connection fails and the answer is error_code -1.
    EXPECT_EQ(ask(untrusted, Request::SIGNAL)["error_code"], -1);

    Answers trusted_ready;
    HttpAPI trusted(profile, {.ca_file = dir + "cert.pem"}, trusted_ready.collect());
    ASSERT_EQ(trusted_ready.wait_for(1).size(), 1u);
    EXPECT_EQ(ask(trusted, Request::SIGNAL)["e2snrdb"], "12.34 dB");
}

}  // namespace
}  // namespace brenvik::net
