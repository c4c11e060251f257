// The servers that the connection tests talk to, checked with tools that are not ours: curl for
// FTP, a plain socket for telnet.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ftp_server.h"
#include "telnet_server.h"
#include "test_env.h"

namespace brenvik::test {
namespace {

using testing::AnyOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

struct Run {
    int status = -1;
    std::string output;
};

// Runs a shell command, its output and errors captured.
Run run(const std::string& command) {
    Run result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        result.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// curl against one of our FTP servers; `path` is percent-encoded by the caller.
template <typename Server>
Run curl(const Server& server, const std::string& path, const std::string& options = {}) {
    return run("curl -sS --max-time 30 -u '" + server.user() + ":" + server.password() + "' " + options +
               " 'ftp://127.0.0.1:" + std::to_string(server.port()) + path + "'");
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return accepted;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(RealFtpServer, ServesTheRootFolderToItsAccount) {
    int port = 0;
    {
        RealFtpServer server({.user = "root", .password = "secret"});
        port = server.port();
        write_text(server.root() + "etc/enigma2/lamedb", "eDVB services /4/\n");

        const auto got = curl(server, "/etc/enigma2/lamedb");
        EXPECT_EQ(got.status, 0) << got.output;
        EXPECT_EQ(got.output, "eDVB services /4/\n");

        // Files the test put there can be overwritten; UTF-8 names arrive as sent.
        const auto upload = temp_folder("up") + "bouquets";
        write_text(upload, "#NAME Favourites\n");
        EXPECT_EQ(curl(server, "/etc/enigma2/lamedb", "-T " + upload).status, 0);
        EXPECT_EQ(curl(server, "/etc/enigma2/bouquets%20%C3%BC.tv", "-T " + upload).status, 0);
        EXPECT_EQ(read_file(server.root() + "etc/enigma2/lamedb"), "#NAME Favourites\n");
        EXPECT_EQ(read_file(server.root() + "etc/enigma2/bouquets \xc3\xbc.tv"), "#NAME Favourites\n");

        EXPECT_NE(curl(server, "/etc/enigma2/lamedb", "-u root:wrong").status, 0);
    }
    EXPECT_FALSE(accepts(port));
}

class ScriptedFtpServerTest : public testing::Test {
protected:
    ScriptedFtpServer server;
};

TEST_F(ScriptedFtpServerTest, RecordsTheCommandsAsSent) {
    write_text(server.root() + "etc/enigma2/lamedb", "eDVB services /4/\n");
    const auto got = curl(server, "/etc/enigma2/lamedb");
    EXPECT_EQ(got.output, "eDVB services /4/\n");
    const auto commands = server.commands();
    EXPECT_THAT(commands, Contains("USER root"));
    EXPECT_THAT(commands, Contains("PASS secret"));
    EXPECT_THAT(commands, Contains("CWD enigma2"));
    EXPECT_THAT(commands, Contains("RETR lamedb"));
}

TEST_F(ScriptedFtpServerTest, RefusesCwdIntoAFailingFolder) {
    std::filesystem::create_directories(server.root() + "etc/enigma2");
    server.fail_cwd("/etc/enigma2");
    EXPECT_NE(curl(server, "/etc/enigma2/").status, 0);
    server.clear_faults();
    EXPECT_EQ(curl(server, "/etc/enigma2/").status, 0);
}

TEST_F(ScriptedFtpServerTest, StopsATransferMidwayWithTheReplyAsked) {
    const std::string data(100000, 'x');
    write_text(server.root() + "lamedb", data);
    server.fail_transfer("/lamedb", 1000, 552);
    // Without the size asked first, curl reads on to the reply.
    const auto download = temp_folder("down") + "lamedb";
    const auto got = curl(server, "/lamedb", "-v --ignore-content-length -o " + download);
    EXPECT_NE(got.status, 0);
    EXPECT_THAT(got.output, HasSubstr("< 552 "));
    EXPECT_EQ(read_file(download), data.substr(0, 1000));

    const auto upload = temp_folder("up") + "lamedb";
    write_text(upload, data);
    // curl may see the closed data connection before it reads the reply; either way it fails.
    const auto sent = curl(server, "/lamedb", "-v -T " + upload);
    EXPECT_NE(sent.status, 0);
    EXPECT_THAT(sent.output, AnyOf(HasSubstr("< 552 "), HasSubstr("Connection reset by peer")));
    EXPECT_EQ(read_file(server.root() + "lamedb"), data.substr(0, 1000));
}

TEST_F(ScriptedFtpServerTest, DropsTheDataConnection) {
    write_text(server.root() + "lamedb", std::string(100000, 'x'));
    server.drop_data("/lamedb", 1000);
    const auto got = curl(server, "/lamedb", "-v --ignore-content-length -o /dev/null");
    EXPECT_NE(got.status, 0);
    EXPECT_THAT(got.output, HasSubstr("reset by peer"));
}

TEST_F(ScriptedFtpServerTest, AddsInjectedNamesAndLinesToListings) {
    write_text(server.root() + "picon/real.png", "png");
    const std::string latin1 = "caf\xe9.png";
    const std::string long_line(8193, 'l');
    server.inject_names("/picon", {".", "..", "../x", "a/b", "with space.png", latin1});
    server.inject_list_lines("/picon", {long_line});

    EXPECT_THAT(lines_of(curl(server, "/picon/", "--list-only").output),
                ElementsAre("real.png", ".", "..", "../x", "a/b", "with space.png", latin1));

    const auto list = lines_of(curl(server, "/picon/").output);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_THAT(list[0], testing::EndsWith(" real.png"));
    EXPECT_THAT(list[3], testing::EndsWith(" ../x"));
    EXPECT_THAT(list[6], testing::EndsWith(" " + latin1));
    EXPECT_EQ(list[7], long_line);
}

// A telnet client that declines nothing and understands nothing: enough to see the prompts.
class RawTelnet {
public:
    explicit RawTelnet(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        timeval limit{.tv_sec = 20, .tv_usec = 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawTelnet() { close(fd_); }

    bool connected() const { return connected_; }

    // Everything received until `text` arrives (or the connection ends).
    std::string read_until(const std::string& text) {
        std::string received;
        char c;
        while (received.find(text) == std::string::npos && recv(fd_, &c, 1, 0) == 1) {
            received += c;
        }
        return received;
    }

    void send_line(const std::string& line) {
        const auto data = line + "\r\n";
        ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    }

private:
    int fd_;
    bool connected_ = false;
};

TEST(TelnetServer, NegotiatesAsksForTheAccountAndRecordsCommands) {
    int port = 0;
    {
        TelnetServer server({.user = "root", .password = "secret"});
        port = server.port();
        RawTelnet client(server.port());
        ASSERT_TRUE(client.connected());

        const auto greeting = client.read_until("login: ");
        EXPECT_EQ(greeting.substr(0, 3), "\xff\xfd\x01");  // IAC DO ECHO comes first
        client.send_line("root");
        EXPECT_THAT(client.read_until("Password: "), HasSubstr("Password: "));
        client.send_line("wrong");
        EXPECT_THAT(client.read_until("login: "), HasSubstr("Login incorrect"));

        client.send_line("root");
        client.read_until("Password: ");
        client.send_line("secret");
        EXPECT_THAT(client.read_until("# "), HasSubstr("root@receiver:~# "));
        client.send_line("init 4");
        EXPECT_THAT(client.read_until("# "), HasSubstr("root@receiver:~# "));
        EXPECT_THAT(server.commands(), ElementsAre("init 4"));
    }
    EXPECT_FALSE(accepts(port));
}

}  // namespace
}  // namespace brenvik::test
