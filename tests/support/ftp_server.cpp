/*
 * Starts FTP server programs for tests and controls them. Each server gets a private temporary
 * state folder for its logs, sockets and fault file, and runs as a Process in its own process
 * group, so stopping it also ends every child it forked. start_on_free_port picks a loopback port,
 * launches the server through the caller's lambda and polls until it accepts connections, retrying
 * on new ports. RealFtpServer puts pure-authd, which runs an auth script for each login, in front
 * of pure-ftpd. ScriptedFtpServer runs a pyftpdlib script and steers its misbehaviour by rewriting
 * a JSON fault file that the script reads.
 */
#include "ftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace brenvik::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Folder of the helper programs (the auth script, the Python server), fixed at build time by a
// macro.
const std::string peers_dir = BRENVIK_PEERS_DIR;

// Adds one trailing '/' when it is missing; an empty path becomes "/".
std::string with_slash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

// Strips trailing slashes but keeps a lone "/", e.g. "/tmp/x//" becomes "/tmp/x"; the servers are
// given their roots in this form.
std::string without_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Uses the root given in the options, or a "root" folder inside the state folder, creating it if
// absent and returning it with a trailing '/'.
std::string root_folder(const FtpOptions& options, const peer::StateFolder& state) {
    const auto root = with_slash(options.root.empty() ? state.path() + "root" : options.root);
    fs::create_directories(root);
    return root;
}

// Gives two lowercase hex digits per byte, high nibble first, e.g. "A" (0x41) gives "41". Injected
// names may hold any bytes, which nlohmann's dump rejects when they are not valid UTF-8.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

namespace peer {

void require_executable(const std::string& path) {
    if (access(path.c_str(), X_OK) != 0) {
        throw std::runtime_error(path +
                                 " is missing or not executable (scripts/install-deps installs the servers)");
    }
}

StateFolder::StateFolder() {
    // mkdtemp replaces the X's in place with a unique name and creates the folder with owner-only
    // access.
    char pattern[] = "/tmp/brenvik-peer-XXXXXX";
    if (!mkdtemp(pattern)) {
        throw std::runtime_error("cannot make a folder below /tmp");
    }
    path_ = with_slash(pattern);
}

StateFolder::~StateFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

std::vector<std::string> StateFolder::lines_of(const std::string& name) const {
    // A missing file leaves the stream failed, so the loop adds nothing and the result is empty.
    std::ifstream in(path_ + name, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& log_path) {
    // posix_spawn does no PATH search, so argv[0] must be a path; at() throws on an empty argv.
    require_executable(argv.at(0));

    // The environment of the test, less what could send the system python to another library.
    std::vector<std::string> environment;
    // Entries that env overrides are skipped here and re-added from env below, so each name
    // appears once.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto name = text.substr(0, text.find('='));
        if (!env.contains(name) && name != "PYTHONPATH" && name != "PYTHONHOME") {
            environment.push_back(text);
        }
    }
    for (const auto& [name, value] : env) {
        environment.push_back(name + "=" + value);
    }
    // envp and argp point into the strings of environment and args, which must live until
    // posix_spawn returns. args is a copy because data() on a const string gives no writable
    // char*.
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& arg : args) {
        argp.push_back(arg.data());
    }
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null and output is appended to the log; standard error is
    // duplicated onto it, so both land in one file.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Sockets and pipes of the test (a client's connections among them) stay with the test.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The child starts with no blocked signals and every handler reset to its default, whatever
    // the test process has set. It also leads a new process group, since a pgroup of 0 means its
    // own pid.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attr, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attr, &signals);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int error = posix_spawn(&pid_, argp[0], &actions, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
}

Process::~Process() {
    stop();
}

// The moved-from object keeps pid -1, so its destructor stops nothing.
Process::Process(Process&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // Stops any server this object already held before taking over the other's.
        stop();
        pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
}

bool Process::running() {
    if (pid_ <= 0) {
        return false;
    }
    // WNOWAIT leaves an ended leader unreaped, so that its group id stays ours until stop().
    siginfo_t info{};
    // With WNOHANG, si_pid stays 0 while the child has not exited; an error such as an already
    // reaped pid counts as not running.
    if (waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return false;
    }
    return info.si_pid == 0;
}

// Ends the group gently first: SIGTERM, then up to 250 polls 20 ms apart, about five seconds, for
// the leader to exit.
void Process::stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 250 && running(); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    // Whatever the leader left behind in its group (sessions of a server) goes too.
    kill(-pid_, SIGKILL);
    // Reaps the leader only after the group kill, then marks the object empty, so a second stop or
    // the destructor does nothing.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int free_port() {
    // Binding to port 0 (sin_port is left zero) lets the kernel choose a free port, which
    // getsockname reads back. The socket is then closed, so the port is free again but not
    // reserved.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("no free port on loopback");
    }
    close(fd);
    return ntohs(address.sin_port);
}

bool wait_until_accepting(int port, Process& process) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Makes up to 500 connection attempts 20 ms apart, about ten seconds, and ends early once the
    // server process has exited.
    for (int i = 0; i < 500 && process.running(); ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        if (accepted) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

int start_on_free_port(Process& process, const std::string& log, const std::string& what,
                       const std::function<Process(int port)>& start) {
    // A port taken by someone else between asking and binding makes the server quit; the next
    // try takes another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = free_port();
        // Move-assigning stops whatever process was held before, including the previous failed
        // attempt.
        process = start(port);
        if (wait_until_accepting(port, process)) {
            return port;
        }
        process.stop();
    }
    throw std::runtime_error(what + " did not start:\n" + log_tail(log));
}

// Keeps a sliding window of the last 20 lines in a deque; an empty or missing file gives a note
// naming it instead.
std::string log_tail(const std::string& path) {
    std::ifstream in(path);
    std::deque<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (lines.size() > 20) {
            lines.pop_front();
        }
    }
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text.empty() ? "(" + path + " is empty)\n" : text;
}

}  // namespace peer

// root_ is built from options_ and state_, which the header declares before it, so both exist when
// it is initialised. Destruction runs in reverse: ftpd_ and authd_ stop before the state folder is
// removed.
RealFtpServer::RealFtpServer(FtpOptions options)
    : options_(std::move(options)), root_(root_folder(options_, state_)) {
    // This is checked before any process starts, so a refusal leaves no child behind.
    if (geteuid() != 0) {
        throw std::runtime_error("pure-ftpd serves virtual accounts only when started as root");
    }
    const auto auth = peers_dir + "/ftp_auth";
    peer::require_executable(auth);

    // pure-ftpd asks pure-authd over a socket, which runs ftp_auth for each login.
    const auto socket = state_.path() + "authd.sock";
    const auto authd_log = state_.path() + "authd.log";
    authd_ = peer::Process({"/usr/sbin/pure-authd", "-s", socket, "-r", auth},
                           {{"BRENVIK_FTP_USER", options_.user},
                            {"BRENVIK_FTP_PASSWORD", options_.password},
                            {"BRENVIK_FTP_ROOT", without_slash(root_)}},
                           authd_log);
    // pure-authd creates its socket some time after starting. The loop checks up to 500 times, 20
    // ms apart, stopping early if authd exits; pure-ftpd starts only once the socket exists.
    for (int i = 0; i < 500 && authd_.running() && !fs::exists(socket); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    if (!fs::exists(socket)) {
        throw std::runtime_error("pure-authd did not start:\n" + peer::log_tail(authd_log));
    }

    const auto log = state_.path() + "pure-ftpd.log";
    // The lambda captures socket and log by reference; start_on_free_port calls it before
    // returning, while both are still alive.
    port_ = peer::start_on_free_port(ftpd_, log, "pure-ftpd", [&](int port) {
        // -E: no anonymous logins; -A: every account chrooted to its folder; -H: no name look-ups;
        // -f none: no syslog.
        return peer::Process({"/usr/sbin/pure-ftpd", "-S", "127.0.0.1," + std::to_string(port), "-l",
                              "extauth:" + socket, "-E", "-A", "-H", "-4", "-f", "none"},
                             {}, log);
    });
}

RealFtpServer::~RealFtpServer() = default;

ScriptedFtpServer::ScriptedFtpServer(FtpOptions options)
    : options_(std::move(options)), root_(root_folder(options_, state_)) {
    const auto script = peers_dir + "/scripted_ftp.py";
    if (!fs::exists(script)) {
        throw std::runtime_error(script + " is missing");
    }
    const auto log = state_.path() + "pyftpdlib.log";
    // The script is given paths in the state folder: the fault file it reads and the command log
    // that commands() reads back.
    port_ = peer::start_on_free_port(server_, log, "the pyftpdlib server", [&](int port) {
        return peer::Process(
            {"/usr/bin/python3", script, "--port", std::to_string(port), "--root", without_slash(root_),
             "--user", options_.user, "--password", options_.password, "--faults",
             state_.path() + "faults.json", "--log", state_.path() + "commands.log"},
            {}, log);
    });
}

ScriptedFtpServer::~ScriptedFtpServer() = default;

// Every fault setter follows one pattern: it updates the in-memory fault set under the mutex, then
// rewrites the whole fault file, so concurrent callers never interleave writes.
void ScriptedFtpServer::fail_cwd(const std::string& folder) {
    std::lock_guard lock(mutex_);
    cwd_faults_.push_back(folder);
    write_faults();
}

void ScriptedFtpServer::fail_transfer(const std::string& file, std::size_t after_bytes, int reply) {
    std::lock_guard lock(mutex_);
    // transfer_faults_ holds one fault per file, so fail_transfer, drop_data and drip_data replace
    // each other. The designated initialiser leaves unnamed fields zero, e.g. reply is 0 when
    // reset is set.
    transfer_faults_[file] = {.after = after_bytes, .reply = reply};
    write_faults();
}

void ScriptedFtpServer::drop_data(const std::string& file, std::size_t after_bytes) {
    std::lock_guard lock(mutex_);
    transfer_faults_[file] = {.after = after_bytes, .reset = true};
    write_faults();
}

void ScriptedFtpServer::inject_names(const std::string& folder, const std::vector<std::string>& names) {
    std::lock_guard lock(mutex_);
    auto& listing = listings_[folder];
    // Appends rather than replaces, so repeated calls for one folder accumulate names.
    listing.names.insert(listing.names.end(), names.begin(), names.end());
    write_faults();
}

void ScriptedFtpServer::inject_list_lines(const std::string& folder, const std::vector<std::string>& lines) {
    std::lock_guard lock(mutex_);
    auto& listing = listings_[folder];
    listing.lines.insert(listing.lines.end(), lines.begin(), lines.end());
    write_faults();
}

void ScriptedFtpServer::drip_data(const std::string& file, double seconds) {
    std::lock_guard lock(mutex_);
    transfer_faults_[file] = {.drip = seconds};
    write_faults();
}

void ScriptedFtpServer::drip_replies(const std::string& command, double seconds) {
    std::lock_guard lock(mutex_);
    slow_replies_[command] = seconds;
    write_faults();
}

void ScriptedFtpServer::endless_listing(const std::string& folder) {
    std::lock_guard lock(mutex_);
    endless_.push_back(folder);
    write_faults();
}

void ScriptedFtpServer::announce_size(const std::string& file, std::uint64_t size) {
    std::lock_guard lock(mutex_);
    sizes_[file] = size;
    write_faults();
}

void ScriptedFtpServer::clear_faults() {
    std::lock_guard lock(mutex_);
    cwd_faults_.clear();
    transfer_faults_.clear();
    listings_.clear();
    endless_.clear();
    slow_replies_.clear();
    sizes_.clear();
    write_faults();
}

// Serialises every fault set from scratch: vectors become JSON arrays, and maps become objects
// keyed by path or command.
void ScriptedFtpServer::write_faults() {
    auto faults = nlohmann::json::object();
    faults["cwd"] = cwd_faults_;
    faults["transfers"] = nlohmann::json::object();
    for (const auto& [file, fault] : transfer_faults_) {
        faults["transfers"][file] = {
            {"after", fault.after}, {"reply", fault.reply}, {"reset", fault.reset}, {"drip", fault.drip}};
    }
    faults["endless"] = endless_;
    faults["slow_replies"] = slow_replies_;
    faults["sizes"] = sizes_;
    faults["listings"] = nlohmann::json::object();
    for (const auto& [folder, listing] : listings_) {
        auto& entry = faults["listings"][folder];
        entry["names"] = nlohmann::json::array();
        entry["lines"] = nlohmann::json::array();
        for (const auto& name : listing.names) {
            entry["names"].push_back(hex(name));
        }
        for (const auto& line : listing.lines) {
            entry["lines"].push_back(hex(line));
        }
    }
    // The server reads the file at any command: it must never see half of it.
    const auto path = state_.path() + "faults.json";
    // The full text goes to a side file first, then rename replaces faults.json in one step, so a
    // reader sees either the old file or the new one.
    std::ofstream(path + ".new") << faults.dump();
    fs::rename(path + ".new", path);
}

std::vector<std::string> ScriptedFtpServer::commands() const {
    // Reads the command log in the state folder afresh on each call.
    return state_.lines_of("commands.log");
}

}  // namespace brenvik::test
