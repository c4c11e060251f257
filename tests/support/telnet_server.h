#pragma once

#include <string>
#include <vector>

#include "ftp_server.h"

namespace brenvik::test {

struct TelnetOptions {
    std::string user = "root";
    std::string password = "secret";
};

// busybox telnetd on 127.0.0.1, as on the receivers: it offers telnet options (DO ECHO, DO NAWS,
// WILL ECHO, WILL SGA) before anything else, then runs a login program that prints "login: " and
// "Password: ", answers a wrong account with "Login incorrect" and a new "login: ", and after a
// right one prints a welcome line and a prompt ("root@receiver:~# "), records each command line
// and answers it with the prompt. "exit" ends the session.
class TelnetServer {
public:
    explicit TelnetServer(TelnetOptions options = {});
    ~TelnetServer();
    TelnetServer(const TelnetServer&) = delete;
    TelnetServer& operator=(const TelnetServer&) = delete;

    int port() const { return port_; }
    const std::string& user() const { return options_.user; }
    const std::string& password() const { return options_.password; }

    // Every command line received after a login so far, from every session, in order.
    std::vector<std::string> commands() const;

private:
    TelnetOptions options_;
    peer::StateFolder state_;
    int port_ = 0;
    peer::Process telnetd_;
};

}  // namespace brenvik::test
