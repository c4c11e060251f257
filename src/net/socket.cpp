/*
 * Blocking TCP connections whose every wait goes through poll, bounded either by the socket's own
 * time-out or by a Pace passed to the call. connect resolves the host and tries each address in
 * turn with a non-blocking connect that is polled for writability, then switches the descriptor
 * back to blocking. send_all, receive and read_line each wait for readiness first and then report
 * the bytes they moved to the pace, which reopens its window once enough have passed. read_line
 * keeps surplus bytes in buffer_, and receive and wait_readable serve that buffer before touching
 * the descriptor, so line reads and raw reads can be mixed on one connection.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace brenvik::net {
namespace {

std::string reason(int error) {
    return std::strerror(error);
}

// True when an event came, false on time-out. An interrupted poll restarts with the full timeout,
// so signals can stretch the wait; any other poll failure throws.
bool wait_for(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int n = poll(&entry, 1, static_cast<int>(timeout.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw ConnectionError(reason(errno));
        }
        return n > 0;
    }
}

// Renders a window for error messages: 5000 ms gives "5 s", 1500 ms gives "1500 ms".
std::string span(std::chrono::milliseconds window) {
    if (window.count() % 1000 == 0) {
        return std::to_string(window.count() / 1000) + " s";
    }
    return std::to_string(window.count()) + " ms";
}

}  // namespace

Pace::Pace(std::chrono::milliseconds window, size_t min_bytes)
    : window_(window), min_bytes_(min_bytes), start_(std::chrono::steady_clock::now()) {}

// Throws instead of returning zero or a negative span, because poll treats a negative timeout as
// waiting forever.
std::chrono::milliseconds Pace::left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start_ + window_ -
                                                                            std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        throw expired();
    }
    return left;
}

// Bytes add up until they reach min_bytes, then the window restarts and the count resets. With
// window 10 s and min_bytes 1024, reads of 600 and 500 bytes reopen the window at 1100. With the
// default SIZE_MAX the count practically never gets there, so start_ stays fixed and the window
// acts as one deadline.
void Pace::count(size_t bytes) {
    bytes_ += bytes;
    if (bytes_ >= min_bytes_) {
        start_ = std::chrono::steady_clock::now();
        bytes_ = 0;
    }
}

// SIZE_MAX marks a plain deadline, which gets the "no complete answer" message instead of the byte
// count.
ConnectionError Pace::expired() const {
    if (min_bytes_ == SIZE_MAX) {
        return ConnectionError("timed out: no complete answer within " + span(window_));
    }
    return ConnectionError("timed out: fewer than " + std::to_string(min_bytes_) + " bytes came within " +
                           span(window_));
}

Socket::Socket(Socket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), timeout_(other.timeout_), buffer_(std::move(other.buffer_)) {}

// The self-move guard keeps the socket from closing its own descriptor before taking it over.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        timeout_ = other.timeout_;
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

Socket::~Socket() {
    close();
}

// The buffer is cleared as well, so bytes read from a closed connection never show up on a later
// one.
void Socket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
}

// Each address gets the full timeout, so with several addresses the total wait can be a multiple
// of it. The error thrown is the last address's failure.
Socket Socket::connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        throw ConnectionError(gai_strerror(rc));
    }
    std::string last_error = "Connection failed";
    for (addrinfo* address = found; address; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            last_error = reason(errno);
            continue;
        }
        // Non-blocking mode makes connect return EINPROGRESS instead of blocking past the
        // time-out.
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int rc = ::connect(fd, address->ai_addr, address->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            if (!wait_for(fd, POLLOUT, timeout)) {
                ::close(fd);
                last_error = "timed out";
                continue;
            }
            // The outcome of the pending connect is read from SO_ERROR and copied into errno, so
            // the shared failure branch below reports it like a direct failure.
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            rc = error == 0 ? 0 : -1;
            errno = error;
        }
        if (rc != 0) {
            last_error = reason(errno);
            ::close(fd);
            continue;
        }
        // Restores the original flags, so later send and recv calls block; their waits stay
        // bounded by the poll in wait.
        fcntl(fd, F_SETFL, flags);
        freeaddrinfo(found);
        Socket socket(fd);
        socket.timeout_ = timeout;
        return socket;
    }
    freeaddrinfo(found);
    throw ConnectionError(last_error);
}

void Socket::set_timeout(std::chrono::milliseconds timeout) {
    timeout_ = timeout;
}

// With a pace, left() throws on its own once the window has already run out.
void Socket::wait(short events, Pace* pace) {
    if (!wait_for(fd_, events, pace ? pace->left() : timeout_)) {
        throw pace ? pace->expired() : ConnectionError("timed out");
    }
}

// MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE. On EINTR
// or EAGAIN the loop polls again and retries; the pace is only credited with bytes actually sent.
void Socket::send_all(std::string_view data, Pace* pace) {
    size_t sent = 0;
    while (sent < data.size()) {
        wait(POLLOUT, pace);
        const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            throw ConnectionError(reason(errno));
        }
        sent += static_cast<size_t>(n);
        if (pace) {
            pace->count(static_cast<size_t>(n));
        }
    }
}

// Buffered bytes have already arrived, so they count as readable without polling.
bool Socket::wait_readable(std::chrono::milliseconds timeout) {
    return !buffer_.empty() || wait_for(fd_, POLLIN, timeout);
}

// Buffered bytes are served first, up to max, without waiting. Only an empty buffer leads to a
// recv, where 0 bytes yields the empty string that signals the peer closed.
std::string Socket::receive(size_t max, Pace* pace) {
    if (!buffer_.empty()) {
        std::string out = buffer_.substr(0, max);
        buffer_.erase(0, out.size());
        return out;
    }
    wait(POLLIN, pace);
    std::string out(max, '\0');
    for (;;) {
        const ssize_t n = ::recv(fd_, out.data(), max, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw ConnectionError(reason(errno));
        }
        out.resize(static_cast<size_t>(n));
        if (pace) {
            pace->count(out.size());
        }
        return out;
    }
}

// The buffer is searched first; bytes after the newline stay there for the next call or for
// receive.
std::string Socket::read_line(size_t max_length, Pace* pace) {
    for (;;) {
        const auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.size() > max_length) {
                throw LineTooLongError("line too long");
            }
            return line;
        }
        // The +1 leaves room for a trailing CR. A buffer past that with no newline fails at once
        // instead of growing without bound.
        if (buffer_.size() > max_length + 1) {
            throw LineTooLongError("line too long");
        }
        wait(POLLIN, pace);
        char chunk[8192];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ConnectionError(reason(errno));
        }
        if (pace) {
            pace->count(static_cast<size_t>(n));
        }
        // On close, leftover bytes without a newline come back as the last line unchanged; only an
        // empty buffer throws.
        if (n == 0) {
            if (buffer_.empty()) {
                throw ConnectionError("Connection closed by the peer");
            }
            std::string line = std::move(buffer_);
            buffer_.clear();
            return line;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

// Returns an empty string when getpeername fails; any family other than AF_INET is read as IPv6.
std::string Socket::peer_address() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    } else {
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    }
    return text;
}

}  // namespace brenvik::net
