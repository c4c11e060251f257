/*
 * Enough of the Telnet protocol to log in to a receiver's shell and type commands. TelnetClient
 * wraps a Socket: filter strips protocol commands from incoming bytes, declines every option the
 * server asks for or offers, and keeps a command split across chunks in pending_ until the next
 * chunk arrives. write doubles IAC bytes in outgoing text. TelnetSession connects, answers the
 * login and password prompts in that order, and each send writes one command and then reads output
 * for the whole time-out.
 */
#include "net/telnet.h"

#include <thread>

#include "base/log.h"

namespace brenvik::net {
namespace {

constexpr unsigned char IAC = 255;
constexpr unsigned char DONT = 254;
constexpr unsigned char DO = 253;
constexpr unsigned char WONT = 252;
constexpr unsigned char WILL = 251;
constexpr unsigned char SB = 250;
constexpr unsigned char SE = 240;

using Clock = std::chrono::steady_clock;

}  // namespace

// pending_ is cleared so a half-read command from an earlier connection is not prepended to the
// new one.
void TelnetClient::connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
    socket_ = Socket::connect(host, port, timeout);
    pending_.clear();
}

// For the bytes FF FD 18 'a', the data is "a" and FF FC 18 (WONT for option 18) goes back to the
// server.
std::string TelnetClient::filter(std::string_view raw) {
    std::string input = pending_ + std::string(raw);
    pending_.clear();
    std::string data;
    std::string answer;
    size_t i = 0;
    while (i < input.size()) {
        const auto byte = static_cast<unsigned char>(input[i]);
        if (byte != IAC) {
            data += input[i++];
            continue;
        }
        // An IAC as the last byte is left unconsumed and kept in pending_ until its verb arrives.
        if (i + 1 >= input.size()) {
            break;
        }
        const auto verb = static_cast<unsigned char>(input[i + 1]);
        if (verb == IAC) {
            data += static_cast<char>(IAC);
            i += 2;
        } else if (verb == DO || verb == DONT || verb == WILL || verb == WONT) {
            if (i + 2 >= input.size()) {
                break;
            }
            const char option = input[i + 2];
            // Decline: we do nothing the server asks and want nothing it offers.
            if (verb == DO) {
                answer += {static_cast<char>(IAC), static_cast<char>(WONT), option};
            } else if (verb == WILL) {
                answer += {static_cast<char>(IAC), static_cast<char>(DONT), option};
            }
            i += 3;
        } else if (verb == SB) {
            const size_t end = input.find(std::string{static_cast<char>(IAC), static_cast<char>(SE)}, i + 2);
            if (end == std::string::npos) {
                break;
            }
            i = end + 2;
        } else {
            // Other two-byte commands are dropped without a reply.
            i += 2;
        }
    }
    pending_ = input.substr(i);
    if (!answer.empty()) {
        socket_.send_all(answer);
    }
    return data;
}

// Stops when the pattern appears in the filtered text, when the deadline passes, or when the peer
// closes. The search covers all text so far, so a pattern split across chunks is still found.
// Everything read is returned, including text after the pattern within the same chunk.
std::string TelnetClient::read_until(std::string_view pattern, std::chrono::milliseconds timeout,
                                     bool* found) {
    const auto deadline = Clock::now() + timeout;
    std::string text;
    if (found) {
        *found = false;
    }
    while (Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!socket_.wait_readable(left)) {
            break;
        }
        const std::string chunk = socket_.receive();
        if (chunk.empty()) {
            break;  // closed
        }
        text += filter(chunk);
        if (!pattern.empty() && text.find(pattern) != std::string::npos) {
            if (found) {
                *found = true;
            }
            break;
        }
    }
    return text;
}

// An empty pattern never matches, so this drains output for the whole timeout unless the peer
// closes first.
std::string TelnetClient::read_for(std::chrono::milliseconds timeout) {
    return read_until({}, timeout);
}

// Doubling IAC keeps a literal 255 byte from being read as a command.
void TelnetClient::write(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        escaped += c;
        if (static_cast<unsigned char>(c) == IAC) {
            escaped += c;
        }
    }
    socket_.send_all(escaped);
}

TelnetSession::TelnetSession(std::string host, int port, std::string user, std::string password,
                             std::chrono::milliseconds timeout)
    : host_(std::move(host)),
      port_(port),
      user_(std::move(user)),
      password_(std::move(password)),
      timeout_(timeout) {}

void TelnetSession::open() {
    try {
        client_.connect(host_, port_, timeout_);
    } catch (const ConnectionError& e) {
        // Only a failure whose message is exactly "timed out" is logged; every failure is
        // rethrown.
        if (std::string(e.what()) == "timed out") {
            log("telnet error: socket timeout");
        }
        throw;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // With no user name there is no login exchange; the connection is used as it is.
    if (user_.empty()) {
        return;
    }
    bool found = false;
    client_.read_until("login: ", timeout_, &found);
    if (!found) {
        throw ConnectionError("telnet error: no login prompt");
    }
    client_.write(user_ + "\n");
    // Without a password, the output after the user name is drained so it does not mix with the
    // first command's output.
    if (password_.empty()) {
        client_.read_for(timeout_);
        return;
    }
    // The password goes only to a password prompt, never into whatever else the receiver runs.
    client_.read_until("Password: ", timeout_, &found);
    if (!found) {
        throw ConnectionError("telnet error: no password prompt");
    }
    client_.write(password_ + "\n");
    const std::string answer = client_.read_for(timeout_);
    // Failure is recognised by "incorrect" or by a fresh login prompt in the output read during
    // the full time-out; the client is closed before throwing.
    if (answer.find("incorrect") != std::string::npos || answer.find("login: ") != std::string::npos) {
        client_.close();
        throw ConnectionError("telnet error: login failed");
    }
}

// Each command costs the full time-out, since read_for waits it out unless the peer closes; the
// output is discarded.
void TelnetSession::send(const std::string& command) {
    client_.write(command + "\r\n");
    client_.read_for(timeout_);
}

}  // namespace brenvik::net
