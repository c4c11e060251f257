#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace brenvik::test {

namespace peer {

// A private folder under /tmp for one server's files (logs, sockets, faults), removed with it.
// Kept out of the test's HOME so that a server shared by a whole suite outlives each test's HOME.
class StateFolder {
public:
    StateFolder();
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    const std::string& path() const { return path_; }  // ends with '/'

    // The lines of a file in the folder; none when it is missing.
    std::vector<std::string> lines_of(const std::string& name) const;

private:
    std::string path_;
};

// A server program started for a test: in a process group of its own, standard input from
// /dev/null and standard output and error into a log file (never the test's own pipes, on which
// ctest waits). Stopping ends the whole group.
class Process {
public:
    Process() = default;
    // Throws std::runtime_error when argv[0] is not an executable file.
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& log_path);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;

    bool running();
    void stop();

private:
    pid_t pid_ = -1;
};

// Throws std::runtime_error naming the file when `path` is no executable file.
void require_executable(const std::string& path);

// A port on loopback that nothing listens on at the moment of asking.
int free_port();

// Waits until something accepts connections on 127.0.0.1:port. False when `process` ends first
// or after about ten seconds.
bool wait_until_accepting(int port, Process& process);

// Starts a server with start(port) on free ports until one accepts connections (three tries);
// throws std::runtime_error with the end of `log` when none does.
int start_on_free_port(Process& process, const std::string& log, const std::string& what,
                       const std::function<Process(int port)>& start);

// The last lines of a log file, for the message of a server that would not start.
std::string log_tail(const std::string& path);

}  // namespace peer

// The account and folder of a test's FTP server.
struct FtpOptions {
    std::string user = "root";
    std::string password = "secret";
    // The local folder the client sees as "/". Empty: a fresh folder of the server's own,
    // removed with it. Give a scratch folder only, never fixtures: its files change owner.
    std::string root;
};

// pure-ftpd on 127.0.0.1 with one virtual account, passive mode and names passed through as
// sent (UTF-8 included). The account is served as uid 65534, to whom the root folder is handed
// at every login; the test (root) still reads and writes everything there.
class RealFtpServer {
public:
    explicit RealFtpServer(FtpOptions options = {});
    ~RealFtpServer();
    RealFtpServer(const RealFtpServer&) = delete;
    RealFtpServer& operator=(const RealFtpServer&) = delete;

    int port() const { return port_; }
    const std::string& root() const { return root_; }  // ends with '/'
    const std::string& user() const { return options_.user; }
    const std::string& password() const { return options_.password; }

private:
    FtpOptions options_;
    peer::StateFolder state_;
    std::string root_;
    int port_ = 0;
    peer::Process authd_;
    peer::Process ftpd_;
};

// pyftpdlib on 127.0.0.1 with one account, which misbehaves on demand. Faults take effect at
// the next command that can hit them, also within a running session. Paths are the absolute
// paths the client sees ("/etc/enigma2").
class ScriptedFtpServer {
public:
    explicit ScriptedFtpServer(FtpOptions options = {});
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    int port() const { return port_; }
    const std::string& root() const { return root_; }  // ends with '/'
    const std::string& user() const { return options_.user; }
    const std::string& password() const { return options_.password; }

    // CWD into `folder` answers "550 <folder>: Permission denied."
    void fail_cwd(const std::string& folder);
    // RETR and STOR of `file` pass `after_bytes` bytes, close the data connection and answer
    // `reply` ("551 Transfer aborted: input/output error."). A STOR leaves the bytes it took.
    void fail_transfer(const std::string& file, std::size_t after_bytes, int reply = 551);
    // RETR and STOR of `file` pass `after_bytes` bytes, then reset the data connection and answer
    // "426 Connection closed; transfer aborted."
    void drop_data(const std::string& file, std::size_t after_bytes);
    // Adds names (any bytes: "..", "../x", "a/b", Latin-1 ...) to the LIST, NLST and MLSD
    // replies for `folder`: LIST shows each as a file line of `ls -l`, NLST as the bare name.
    void inject_names(const std::string& folder, const std::vector<std::string>& names);
    // Adds raw lines to the LIST replies for `folder` (lines that are no `ls -l` line at all).
    void inject_list_lines(const std::string& folder, const std::vector<std::string>& lines);
    // RETR of `file` sends one byte every `seconds` and never ends.
    void drip_data(const std::string& file, double seconds = 1.0);
    // The reply to `command` ("PWD", "CWD" ...) goes out one byte every `seconds`.
    void drip_replies(const std::string& command, double seconds = 1.0);
    // LIST and NLST of `folder` send made-up picon names without end.
    void endless_listing(const std::string& folder);
    // SIZE of `file` answers `size`, whatever the file holds.
    void announce_size(const std::string& file, std::uint64_t size);
    void clear_faults();

    // Every command line received so far, from every session, in order, as sent.
    std::vector<std::string> commands() const;

private:
    struct Transfer {
        std::size_t after = 0;
        int reply = 0;
        bool reset = false;
        double drip = 0;
    };
    struct Listing {
        std::vector<std::string> names;
        std::vector<std::string> lines;
    };

    void write_faults();

    FtpOptions options_;
    peer::StateFolder state_;
    std::string root_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> cwd_faults_;
    std::map<std::string, Transfer> transfer_faults_;
    std::map<std::string, Listing> listings_;
    std::vector<std::string> endless_;
    std::map<std::string, double> slow_replies_;
    std::map<std::string, std::uint64_t> sizes_;
    peer::Process server_;
};

}  // namespace brenvik::test
