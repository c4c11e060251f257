#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/ftp_client.h"

namespace brenvik::net {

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

// The receiver's file groups over an FTP connection: the operations of the transfers and of the
// FTP page. Names that come from the server never leave the local folder they are meant for.
// Per-file failures are reported and counted; the caller decides at the end whether the whole
// transfer failed.
class UtfFTP : public FtpClient {
public:
    // Also starts the count of failures again.
    std::string connect(const std::string& host, int port, std::chrono::milliseconds timeout);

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
    void report_or_log(const Report& report, const std::string& message);
    // RETR `remote` into the local file `target`, counting and reporting a failure; `shown` names
    // it in the report. A broken connection is thrown on after being reported.
    std::string retrieve(const std::string& remote, const std::string& shown, const std::string& target,
                         const Report& report);

    int failures_ = 0;
};

}  // namespace brenvik::net
