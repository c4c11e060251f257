#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/thread_pool.h"
#include "base/url_encoding.h"
#include "model/receiver.h"

namespace brenvik {
class Settings;
}

namespace brenvik::net {

// A parsed answer of the receiver: a map of element texts (Enigma2), of body text (Neutrino),
// lists of such maps, or {"error_code": status} when the request failed (-1: no connection,
// time-out, closed connection or unparsable answer). Absent values are null.
using Answer = nlohmann::ordered_json;

// Request kinds; the value is the path fragment after the command prefix.
enum class Request {
    ZAP,
    INFO,
    SIGNAL,
    STREAM,
    STREAM_TS,
    STREAM_CURRENT,
    CURRENT,
    TEST,
    TOKEN,
    PLAY,
    PLAYER_LIST,
    PLAYER_PLAY,
    PLAYER_NEXT,
    PLAYER_PREV,
    PLAYER_STOP,
    PLAYER_REMOVE,
    POWER,
    REMOTE,
    VOL,
    EPG,
    TIMER,
    TIMER_LIST,
    RECORDINGS,
    REC_DIRS,
    REC_CURRENT,
    GRUB,
    N_INFO,
    N_ZAP,
    N_STREAM,
};
std::string_view request_path(Request request);

// Remote-control key codes.
namespace Remote {
inline constexpr const char* UP = "103";
inline constexpr const char* LEFT = "105";
inline constexpr const char* RIGHT = "106";
inline constexpr const char* DOWN = "108";
inline constexpr const char* MENU = "139";
inline constexpr const char* EXIT = "174";
inline constexpr const char* OK = "352";
inline constexpr const char* INFO = "358";
inline constexpr const char* RED = "398";
inline constexpr const char* GREEN = "399";
inline constexpr const char* YELLOW = "400";
inline constexpr const char* BLUE = "401";
inline constexpr const char* BACK = "412";
}  // namespace Remote

// Power states.
namespace Power {
inline constexpr const char* TOGGLE_STANDBY = "0";
inline constexpr const char* DEEP_STANDBY = "1";
inline constexpr const char* REBOOT = "2";
inline constexpr const char* RESTART_GUI = "3";
inline constexpr const char* WAKEUP = "4";
inline constexpr const char* STANDBY = "5";
}  // namespace Power

// Raised for TEST requests, whose callers want the failure itself.
class HttpError : public Error {
public:
    HttpError(int status, const std::string& text) : Error(text), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// What a request needs to reach the receiver. The credentials belong to the client object: every
// request it sends carries them, and nothing else in the process sees them.
struct Connection {
    std::string user;
    std::string password;
    // Extra certificates to trust besides the system's store (a receiver's self-signed one).
    std::string ca_file;
    long timeout_seconds = 10;
};

// The profile's address and kind, read when the client initialises.
struct ReceiverProfile {
    SettingsType kind = SettingsType::ENIGMA_2;
    std::string host = "127.0.0.1";
    std::string http_port = "80";
    bool use_ssl = false;
    std::string user;
    std::string password;

    static ReceiverProfile from(const Settings& settings);

    // "http://host:port" ("https" with SSL).
    std::string main_url() const;
    // Where the web interface takes its commands: main_url and "/web/" (Enigma2) or "/control/".
    std::string commands_url() const;
};

// One request and its parsed answer. Never throws for kinds other than TEST: failures come back
// as {"error_code": ...}. `form` is sent as a form-encoded POST body; `force_post` posts even
// without a body (the original Enigma2 web interface refuses GET with arguments).
Answer get_response(Request request, const std::string& url, const std::optional<std::string>& form,
                    SettingsType kind, const Connection& connection, bool force_post = false);

// The Enigma2 web session id from POSTing user and password to `url`, or "0".
std::string get_session_id(const std::string& user, const std::string& password, const std::string& url,
                           const Connection& connection);

// The form body carrying the session: user, password and sessionid; nothing without a session.
std::optional<std::string> get_post_data(const std::string& base_url, const std::string& password,
                                         const std::string& user, const Connection& connection);

// The receiver's web interface: Enigma2 XML under /web/, Neutrino plain text under /control/.
// Initialisation and requests run on four worker threads; callbacks run there too, so callers
// hand results to the main loop themselves. Nothing here waits for the network on the caller's
// thread.
class HttpAPI {
public:
    using Callback = std::function<void(const Answer&)>;

    // Starts initialising at once, as init does.
    explicit HttpAPI(ReceiverProfile profile, Connection connection = {}, Callback on_ready = {});
    explicit HttpAPI(const Settings& settings);
    HttpAPI(const HttpAPI&) = delete;
    HttpAPI& operator=(const HttpAPI&) = delete;
    // Waits for the running requests and initialisation, each bounded by the time-out; no
    // callback runs afterwards.
    ~HttpAPI();

    // Takes the profile (or reads the last one again), logs in to the web session when there is
    // one and asks the receiver what it is; returns at once. Requests sent until that ends wait
    // for it and then go out with the new profile. A later init supersedes a running one: the
    // later profile wins and the earlier outcome is dropped. `on_ready` runs on a worker once
    // the latest init has ended, with the receiver's answer to that question
    // ({"error_code": ...} when it failed); never after close().
    void init(std::optional<ReceiverProfile> profile = std::nullopt, Callback on_ready = {});
    void init_callback(const Answer& answer);

    // Before initialisation has ended, the request waits for it (see init).
    void send(Request request, const std::string& argument, Callback callback,
              const std::string& prefix = {});

    bool is_owif() const { return is_owif_; }
    // Drops waiting requests; running ones finish, but their callbacks are not called.
    void close();

    std::string main_url() const;
    std::string base_url() const;

private:
    struct State {
        ReceiverProfile profile;
        std::string main_url;
        std::string base_url;
        std::optional<std::string> form;
        Connection connection;
        unsigned long generation = 0;  // of the init that made it
        bool ready = false;
    };
    // A request sent while initialisation runs.
    struct Waiting {
        Request request;
        std::string argument;
        std::string prefix;
        Callback callback;
    };
    std::string build_url(Request request, const std::string& argument, const std::string& prefix,
                          const State& state) const;
    void run_init(ReceiverProfile profile, unsigned long generation);
    bool superseded(unsigned long generation) const;
    std::optional<std::string> login(const State& state);
    void dispatch(Request request, const std::string& argument, const std::string& prefix, Callback callback,
                  const State& state);

    // Time-out and trusted certificates; the credentials come with each initialisation.
    const Connection connection_;
    mutable std::mutex mutex_;
    State state_;
    // The profile of the latest init and its number; what waits for it to end.
    ReceiverProfile latest_profile_;
    unsigned long generation_ = 0;
    std::vector<Waiting> waiting_;
    std::vector<Callback> on_ready_;
    std::atomic<bool> is_owif_{true};
    std::atomic<bool> closed_{false};
    // Last, so that it is destroyed first: a job that ends meanwhile still finds the rest, and an
    // init that ends then may still hand its waiting requests to it (they are dropped).
    ThreadPool pool_{4};
};

}  // namespace brenvik::net
