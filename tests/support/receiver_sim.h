#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace brenvik::test {

// A receiver's web interface on loopback, for tests: it answers as the real receiver-side
// software does (the samples of shared/peer/samples), records every request, and misbehaves on
// demand.
class ReceiverSimulator {
public:
    enum class Personality {
        OWIF,     // OpenWebif: no sessions, Basic auth when enabled
        DMM,      // the original Enigma2 web interface: sessions per IP and User-Agent, no GET with
                  // arguments on commands
        NEUTRINO  // Neutrino's /control/ interface: plain text
    };

    struct Options {
        Personality personality = Personality::OWIF;
        // Basic auth is required when a user is set.
        std::optional<std::string> user;
        std::string password;
        // HTTPS with this certificate and key (PEM files).
        std::string cert_file;
        std::string key_file;
    };

    struct Recorded {
        std::string method;
        std::string path;                           // without the query
        std::string target;                         // path and query as sent
        std::map<std::string, std::string> params;  // query and form together
        std::string body;
        std::string user_agent;
        std::string authorization;
    };

    // A body that does not end: `piece` again and again, `pause` before each one, until the client
    // goes away. Announced as `length` bytes when set, else chunked. With `gzip` the pieces go out
    // compressed (Content-Encoding: gzip), so that few bytes on the wire unpack into a huge answer.
    struct Flood {
        std::string piece = std::string(1 << 16, 'x');
        std::chrono::milliseconds pause{0};
        std::optional<std::uint64_t> length;
        bool gzip = false;
    };

    // What to do instead of the normal answer, for one command (the path part after /web/ or
    // /control/, or "grab").
    struct Fault {
        int status = 0;                      // an HTTP error status
        std::chrono::milliseconds delay{0};  // answer only after this long
        bool drop = false;                   // close the connection mid-answer
        bool malformed = false;              // answer broken XML
        std::optional<std::string> body;     // answer this body instead
        // Redirect there (a path or an address) with `status`, 307 when unset.
        std::optional<std::string> redirect;
        std::optional<Flood> flood;
    };

    explicit ReceiverSimulator(Options options);
    ~ReceiverSimulator();
    ReceiverSimulator(const ReceiverSimulator&) = delete;
    ReceiverSimulator& operator=(const ReceiverSimulator&) = delete;

    int port() const { return port_; }
    std::string url() const;

    void set_fault(const std::string& command, Fault fault);
    void clear_faults();

    // As after a restart of the receiver's GUI: every session id becomes invalid.
    void restart_gui();
    bool in_standby() const;
    void set_standby(bool standby);

    std::vector<Recorded> requests() const;
    std::vector<std::string> commands() const;  // the command of each request, in order
    int max_in_flight() const;

    // The folder of the receivers' literal answers.
    static std::string samples_folder();

private:
    void install_routes();
    std::string sample(const std::string& name) const;

    Options options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::vector<Recorded> requests_;
    std::map<std::string, Fault> faults_;
    std::map<std::string, std::string> sessions_;  // client token -> id
    int session_counter_ = 0;
    bool standby_ = false;
    int in_flight_ = 0;
    int max_in_flight_ = 0;
};

}  // namespace brenvik::test
