#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace brenvik::net {

// A failure to reach the peer or to talk to it (refused, time-out, closed, reset).
class ConnectionError : public Error {
public:
    using Error::Error;
};

// A line longer than the reader accepts.
class LineTooLongError : public ConnectionError {
public:
    using ConnectionError::ConnectionError;
};

// How long one exchange (a reply, a listing, a file) may take. Within every window the exchange
// must end or bring at least `min_bytes`; a window that does opens the next one. A server that
// keeps a slow link busy goes on, one that sends nothing or drips a byte at a time ends after one
// window. Without `min_bytes` the first window is a plain deadline.
class Pace {
public:
    explicit Pace(std::chrono::milliseconds window, size_t min_bytes = SIZE_MAX);

    // What is left of the window; throws ConnectionError when nothing is.
    std::chrono::milliseconds left() const;
    void count(size_t bytes);
    // The failure of a window that ran out.
    ConnectionError expired() const;

private:
    std::chrono::milliseconds window_;
    size_t min_bytes_;
    std::chrono::steady_clock::time_point start_;
    size_t bytes_ = 0;
};

// A blocking TCP connection whose every wait is bounded by the time-out, or by a Pace when the
// call is given one.
class Socket {
public:
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    ~Socket();

    // Throws ConnectionError with the system's reason ("Connection refused", "timed out" ...).
    static Socket connect(const std::string& host, int port, std::chrono::milliseconds timeout);

    bool is_open() const { return fd_ >= 0; }
    void close();
    void send_all(std::string_view data, Pace* pace = nullptr);
    // Up to `max` bytes; empty when the peer closed the connection. Throws on time-out.
    std::string receive(size_t max = 65536, Pace* pace = nullptr);
    // Waits at most `timeout` for data; false when none came.
    bool wait_readable(std::chrono::milliseconds timeout);
    // One line without its CR LF or LF; throws when longer than `max_length` or the peer closed
    // the connection before the line ended.
    std::string read_line(size_t max_length, Pace* pace = nullptr);

    void set_timeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const { return timeout_; }
    // The peer's numeric address (passive data connections go there, whatever the server says).
    std::string peer_address() const;

private:
    explicit Socket(int fd) : fd_(fd) {}
    // Waits for `events` within the time-out or what the pace has left; throws when none came.
    void wait(short events, Pace* pace);
    int fd_ = -1;
    std::chrono::milliseconds timeout_{5000};
    std::string buffer_;
};

}  // namespace brenvik::net
