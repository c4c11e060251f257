#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "net/socket.h"

namespace brenvik::net {

// A reply of the FTP server that refuses: 4xx (temporary) or 5xx (permanent). The text is the
// server's reply.
class FtpError : public Error {
public:
    FtpError(int code, const std::string& text) : Error(text), code_(code) {}
    int code() const { return code_; }
    bool is_permanent() const { return code_ >= 500 && code_ < 600; }

private:
    int code_;
};

// The FTP protocol over one control connection, with passive data connections to the same peer.
// Every reply, listing and file is bounded in size and pace, so a hostile server can neither
// hang the client nor fill its memory.
class FtpClient {
public:
    static constexpr size_t MAX_LINE = 8192;
    // Bounds of one reply and of one listing: a picon folder holds up to about 100,000 names.
    static constexpr size_t MAX_REPLY = 64 * 1024;
    static constexpr size_t MAX_LISTING_LINES = 500'000;
    static constexpr size_t MAX_LISTING_BYTES = 64 * 1024 * 1024;
    // A listing or a file must bring at least this much within every time-out's span; a reply
    // must be whole within one time-out.
    static constexpr size_t MIN_BYTES_PER_TIMEOUT = 1024;

    // An entry of a long listing.
    struct Entry {
        std::string name;
        bool is_folder = false;
    };

    FtpClient() = default;
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;
    ~FtpClient();

    // The server's welcome text.
    std::string connect(const std::string& host, int port, std::chrono::milliseconds timeout);
    std::string login(const std::string& user, const std::string& password);
    // Sends QUIT (errors ignored) and closes.
    void quit();
    const std::string& welcome() const { return welcome_; }

    // A command whose reply must be 1xx-3xx; throws FtpError otherwise.
    std::string send_command(const std::string& command);
    std::string cwd(const std::string& path);
    std::string mkd(const std::string& path);
    std::string pwd();
    // RNFR and RNTO; the final reply.
    std::string rename(const std::string& from, const std::string& to);

    // Listings, line by line (ASCII mode, undecodable bytes dropped, line ends removed). Returns
    // the final reply; a line over MAX_LINE characters fails the listing.
    std::string retrlines(const std::string& command, const std::function<void(const std::string&)>& line);
    // The names of the working folder; none for an empty one.
    std::vector<std::string> nlst();
    // Entries of a long listing of `path`; names that would leave their folder are left out.
    std::vector<Entry> list_folder(const std::string& path);

    // Runs a command that sends a file (RETR ...) and hands its bytes to `sink`; the final reply.
    std::string retrieve_into(const std::string& command, const std::function<void(std::string_view)>& sink);
    // Runs a command that takes a file (STOR ...) and sends `data`; the final reply.
    std::string store(const std::string& command, std::string_view data);
    // RETR `remote` into the local file `target`, which changes only when the file arrived
    // whole (as long as the server announced); the final reply. Throws FtpError or
    // ConnectionError, keeping the previous copy.
    std::string retrieve_file(const std::string& remote, const std::string& target);

private:
    struct Reply {
        int code = 0;
        std::string text;
    };
    Reply read_reply();
    // Sends one command line and reads its reply, whatever it is.
    Reply exchange(const std::string& line);
    std::string expect_ok(const Reply& reply);
    void set_type(const std::string& type);
    // Opens a passive data connection and sends `command`; `preliminary` receives the 1xx reply.
    Socket open_data(const std::string& type, const std::string& command, std::string* preliminary = nullptr);
    // Reads the data connection into `sink`, within the pace of a transfer. When the sink throws,
    // the server's final reply is read away, so that the next command meets its own reply.
    std::string receive_binary(Socket& data, const std::function<void(std::string_view)>& sink);
    // The size the server gives for `remote` in image mode; none when it knows none (5xx).
    std::optional<std::uint64_t> remote_size(const std::string& remote);
    Pace transfer_pace() const;
    std::string finish_transfer();

    Socket control_;
    std::string welcome_;
    std::string type_;
};

}  // namespace brenvik::net
