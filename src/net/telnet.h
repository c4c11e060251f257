#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "net/socket.h"

namespace brenvik::net {

// A telnet client that declines every option the server offers (receivers offer echo,
// suppress-go-ahead and window size) and hands on only the data.
class TelnetClient {
public:
    void connect(const std::string& host, int port, std::chrono::milliseconds timeout);
    void close() { socket_.close(); }
    bool is_open() const { return socket_.is_open(); }

    // Reads until `pattern` appears or `timeout` passes; returns everything read (the pattern
    // included when it came). `found` tells which. An empty pattern reads for the whole time.
    std::string read_until(std::string_view pattern, std::chrono::milliseconds timeout,
                           bool* found = nullptr);
    // What arrives within `timeout`, without waiting for anything in particular.
    std::string read_for(std::chrono::milliseconds timeout);
    void write(std::string_view text);

private:
    // Takes the option negotiation out of `raw`, answering it; returns the data bytes.
    std::string filter(std::string_view raw);

    Socket socket_;
    std::string pending_;  // an incomplete command sequence from the last read
};

// The commands of an upload over telnet: log in (the password only after its prompt; a failed
// login stops everything), then one command after another.
class TelnetSession {
public:
    TelnetSession(std::string host, int port, std::string user, std::string password,
                  std::chrono::milliseconds timeout);
    // Connects and logs in; throws ConnectionError with the reason.
    void open();
    // Sends the command with CR LF and waits the time-out, so the receiver acts on it.
    void send(const std::string& command);
    void close() { client_.close(); }

private:
    std::string host_;
    int port_;
    std::string user_;
    std::string password_;
    std::chrono::milliseconds timeout_;
    TelnetClient client_;
};

}  // namespace brenvik::net
