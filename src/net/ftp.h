#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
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

enum class DownloadType { ALL = 0, BOUQUETS = 1, SATELLITES = 2, PICONS = 3, WEBTV = 4, EPG = 5 };

// File groups: a file belongs to a group when its name ends with one of the entries.
extern const std::vector<std::string> BQ_FILES_LIST;
extern const std::vector<std::string> DATA_FILES_LIST;
extern const std::vector<std::string> STC_XML_FILE;
extern const std::vector<std::string> WEB_TV_XML_FILE;
extern const std::vector<std::string> PICONS_SUF;
bool in_group(std::string_view name, const std::vector<std::string>& group);

using Report = std::function<void(const std::string&)>;
using Filter = std::optional<std::set<std::string>>;

// With a set of names, a name passes when it is in the set; without, when it is a picon file.
bool picons_filter(const Filter& filter, std::string_view name);

// An FTP client connection (one control connection, passive data connections to the same peer),
// with the file and folder operations of the transfers. Names that come from the server never
// leave the local folder they are meant for. Per-file failures are reported and counted; the
// caller decides at the end whether the whole transfer failed.
class UtfFTP {
public:
    static constexpr size_t MAX_LINE = 8192;
    // Bounds of one reply and of one listing: a picon folder holds up to about 100,000 names.
    static constexpr size_t MAX_REPLY = 64 * 1024;
    static constexpr size_t MAX_LISTING_LINES = 500'000;
    static constexpr size_t MAX_LISTING_BYTES = 64 * 1024 * 1024;
    // A listing or a file must bring at least this much within every time-out's span; a reply
    // must be whole within one time-out.
    static constexpr size_t MIN_BYTES_PER_TIMEOUT = 1024;

    UtfFTP() = default;
    ~UtfFTP();

    // The server's welcome text.
    std::string connect(const std::string& host, int port, std::chrono::milliseconds timeout);
    std::string login(const std::string& user, const std::string& password);
    // Sends QUIT (errors ignored) and closes.
    void quit();
    const std::string& welcome() const { return welcome_; }

    // A command whose reply must be 1xx-3xx; throws FtpError otherwise.
    std::string sendcmd(const std::string& command);
    std::string cwd(const std::string& path);
    std::string mkd(const std::string& path);
    std::string pwd();

    // Listings, line by line (ASCII mode, undecodable bytes dropped, line ends removed). Returns
    // the final reply; a line over MAX_LINE characters fails the listing.
    std::string retrlines(const std::string& command, const std::function<void(const std::string&)>& line);
    std::vector<std::string> nlst();
    // RETR into `sink`; STOR from `data`. Return the final reply.
    std::string retrbinary(const std::string& command, const std::function<void(std::string_view)>& sink);
    std::string storbinary(const std::string& command, std::string_view data);

    // The operations of the transfers; each returns the server's reply or the error text.
    std::string download_file(const std::string& name, const std::string& local_folder,
                              const Report& report = {});
    void download_files(const std::string& local_folder, const std::vector<std::string>& group,
                        const Report& report = {});
    void download_xml(const std::string& local_folder, const std::string& remote_folder,
                      const std::vector<std::string>& group, const Report& report = {});
    void download_picons(const std::string& remote_folder, const std::string& local_folder,
                         const Report& report, const Filter& filter);
    std::string send_file(const std::string& name, const std::string& local_folder,
                          const Report& report = {});
    void upload_files(const std::string& local_folder, const std::vector<std::string>& group,
                      const Report& report = {});
    void upload_xml(const std::string& local_folder, const std::string& remote_folder,
                    const std::vector<std::string>& names, const Report& report = {});
    void remove_unused_bouquets(const Report& report = {});
    void upload_bouquets(const std::string& local_folder, bool remove_unused, const Report& report = {});
    void upload_picons(const std::string& local_folder, const std::string& remote_folder,
                       const Report& report, const Filter& filter);
    std::string delete_file(const std::string& name, const Report& report = {});
    void delete_picons(const Report& report, const std::string& remote_folder, const Filter& filter);
    std::string download_dir(const std::string& remote_path, const std::string& local_folder,
                             const Report& report = {});
    std::string upload_dir(const std::string& local_folder, const Report& report = {});
    std::string delete_dir(const std::string& remote_path, const Report& report = {});
    std::string rename_file(const std::string& from, const std::string& to, const Report& report = {});

    // Files that failed since the connection opened.
    int failures() const { return failures_; }

private:
    struct Reply {
        int code = 0;
        std::string text;
    };
    Reply read_reply();
    Reply command(const std::string& line);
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
    void report_or_log(const Report& report, const std::string& message);
    // RETR `remote` into the local file `target` (through a side file, so a failure keeps the
    // previous copy); `shown` names it in the report.
    std::string retrieve(const std::string& remote, const std::string& shown, const std::string& target,
                         const Report& report);
    // Entries of a long listing: name and whether it is a folder; unsafe names are left out.
    std::vector<std::pair<std::string, bool>> list_entries(const std::string& path);

    Socket control_;
    std::string welcome_;
    std::string type_;
    int failures_ = 0;
};

}  // namespace brenvik::net
