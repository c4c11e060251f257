#include "telnet_server.h"

#include <fstream>

namespace brenvik::test {

TelnetServer::TelnetServer(TelnetOptions options) : options_(std::move(options)) {
    // Debian's plain busybox has no telnetd; busybox-static has.
    const std::string busybox = "/bin/busybox";
    const std::string login = std::string(BRENVIK_PEERS_DIR) + "/telnet_login";
    const auto log = state_.path() + "telnetd.log";
    const auto issue = state_.path() + "issue";
    std::ofstream(issue) << "Test receiver\n";

    peer::require_executable(login);
    port_ = peer::start_on_free_port(telnetd_, log, "busybox telnetd (busybox-static has it)", [&](int port) {
        // -F: stay in the foreground (in our process group); -K: close the connection as soon as
        // the login program ends.
        return peer::Process({busybox, "telnetd", "-F", "-K", "-b", "127.0.0.1", "-p", std::to_string(port),
                              "-l", login, "-f", issue},
                             {{"BRENVIK_TELNET_USER", options_.user},
                              {"BRENVIK_TELNET_PASSWORD", options_.password},
                              {"BRENVIK_TELNET_LOG", state_.path() + "commands.log"}},
                             log);
    });
}

TelnetServer::~TelnetServer() = default;

std::vector<std::string> TelnetServer::commands() const {
    return state_.lines_of("commands.log");
}

}  // namespace brenvik::test
