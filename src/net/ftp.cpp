/*
 * File groups of a receiver, moved over FTP: groups of files chosen by name suffix are downloaded
 * into a local folder, uploaded from one, or deleted, along with whole folder trees and single
 * renames. Group operations act on the server's current directory, often after a cwd into a given
 * folder, so the remote working directory is state shared from one call to the next. Each per-file
 * operation catches its own error, adds one to failures_ and passes a status line to the report
 * callback, or to the log when there is none. A broken connection during a download is thrown on,
 * so the caller can stop.
 */
#include "net/ftp.h"

#include <algorithm>
#include <filesystem>

#include "base/files.h"
#include "base/log.h"

namespace brenvik::net {
namespace {

namespace fs = std::filesystem;

// For ("Downloading file: ", "lamedb", "226 OK") this gives "Downloading file: lamedb.   Status:
// 226 OK".
std::string status_message(const char* what, const std::string& name, const std::string& status) {
    return std::string(what) + name + ".   Status: " + status;
}

// The names of the folder's files that `wanted` accepts, sorted; none when it cannot be listed.
std::vector<std::string> local_files(const std::string& folder,
                                     const std::function<bool(const std::string&)>& wanted) {
    std::vector<std::string> names;
    // The error_code form means a missing or unreadable folder yields an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && wanted(name)) {
            names.push_back(name);
        }
    }
    // Sorted so uploads go in a fixed order whatever order the directory yields.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Suffixes rather than whole names: "userbouquet.favourites.tv" ends with "tv" and so belongs to
// BQ_FILES_LIST.
const std::vector<std::string> BQ_FILES_LIST = {
    "tv", "radio", "services.xml", "myservices.xml", "bouquets.xml", "ubouquets.xml"};
const std::vector<std::string> DATA_FILES_LIST = {"lamedb", "lamedb5", "blacklist", "whitelist"};
const std::vector<std::string> STC_XML_FILE = {"satellites.xml", "terrestrial.xml", "cables.xml"};
const std::vector<std::string> WEB_TV_XML_FILE = {"webtv.xml"};
const std::vector<std::string> PICONS_SUF = {".jpg", ".png"};

// The first matching suffix decides; an empty group matches nothing.
bool in_group(std::string_view name, const std::vector<std::string>& group) {
    for (const auto& entry : group) {
        if (name.ends_with(entry)) {
            return true;
        }
    }
    return false;
}

bool picons_filter(const Filter& filter, std::string_view name) {
    // An empty set counts like no set at all, so every .jpg and .png passes.
    if (filter && !filter->empty()) {
        return filter->contains(std::string(name));
    }
    return in_group(name, PICONS_SUF);
}

std::string UtfFTP::connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
    // Reset before connecting, so the count starts at zero even when the connect throws.
    failures_ = 0;
    return FtpClient::connect(host, port, timeout);
}

// Status lines carry a trailing newline for the report; the log gets them with that one newline
// removed.
void UtfFTP::report_or_log(const Report& report, const std::string& message) {
    if (report) {
        report(message);
    } else {
        std::string text = message;
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        log(text, LogLevel::INFO);
    }
}

std::string UtfFTP::retrieve(const std::string& remote, const std::string& shown, const std::string& target,
                             const Report& report) {
    std::string status;
    try {
        // retrieve_file writes atomically, so a failure here leaves any earlier local file as it
        // was.
        status = retrieve_file(remote, target);
    } catch (const std::exception& e) {
        // The previous local copy stays.
        status = e.what();
        ++failures_;
        log(status_message("Downloading file: ", shown, status));
        // Only a ConnectionError leaves the method, and it is reported first. Every other error
        // falls through and its text is reported and returned as the status.
        if (dynamic_cast<const ConnectionError*>(&e)) {
            report_or_log(report, status_message("Downloading file: ", shown, status) + "\n");
            throw;
        }
    }
    report_or_log(report, status_message("Downloading file: ", shown, status) + "\n");
    return status;
}

std::string UtfFTP::download_file(const std::string& name, const std::string& local_folder,
                                  const Report& report) {
    // The check comes before the join with the local folder. A refusal is counted and reported,
    // and nothing is asked of the server.
    if (!is_safe_name(name)) {
        const std::string status = "Refused: the name would leave the local folder.";
        ++failures_;
        log("Downloading file: '" + name + "' refused: the name would leave the local folder.");
        report_or_log(report, status_message("Downloading file: ", name, status) + "\n");
        return status;
    }
    return retrieve(name, name, safe_join(local_folder, name), report);
}

void UtfFTP::download_files(const std::string& local_folder, const std::vector<std::string>& group,
                            const Report& report) {
    // Lists the current remote directory. A failed file does not stop the loop, but a
    // ConnectionError from retrieve does.
    for (const auto& name : nlst()) {
        if (in_group(name, group)) {
            download_file(name, local_folder, report);
        }
    }
}

void UtfFTP::download_xml(const std::string& local_folder, const std::string& remote_folder,
                          const std::vector<std::string>& group, const Report& report) {
    // A failing cwd is not caught, so the FtpError ends the whole group download.
    cwd(remote_folder);
    download_files(local_folder, group, report);
}

void UtfFTP::download_picons(const std::string& remote_folder, const std::string& local_folder,
                             const Report& report, const Filter& filter) {
    try {
        cwd(remote_folder);
    } catch (const FtpError& e) {
        // A permanent cwd error, such as a missing picon folder, is counted and reported and ends
        // the picon download quietly. Any other cwd error is thrown on to the caller.
        if (!e.is_permanent()) {
            throw;
        }
        ++failures_;
        report_or_log(report, std::string(e.what()) + "\n");
        return;
    }
    for (const auto& name : nlst()) {
        if (picons_filter(filter, name)) {
            download_file(name, local_folder, report);
        }
    }
}

std::string UtfFTP::send_file(const std::string& name, const std::string& local_folder,
                              const Report& report) {
    const std::string path = as_folder(local_folder) + name;
    std::string data;
    try {
        // The whole file is read into memory before STOR is sent.
        data = read_file(path);
    } catch (const FileError&) {
        log("Uploading file: '" + path + "'. File not found. Skipping.");
        // A missing local file is only logged: it is neither counted in failures_ nor sent to the
        // report.
        return "500 File not found.";
    }
    std::string status;
    try {
        // Only FtpError is caught here; any other exception leaves the method without a report.
        status = store("STOR " + name, data);
    } catch (const FtpError& e) {
        status = e.what();
        ++failures_;
        log(status_message("Uploading file: ", name, status));
    }
    report_or_log(report, status_message("Uploading file: ", name, status) + "\n");
    return status;
}

void UtfFTP::upload_files(const std::string& local_folder, const std::vector<std::string>& group,
                          const Report& report) {
    // Exact names from STC_XML_FILE and WEB_TV_XML_FILE are never sent by this method, even when a
    // group suffix matches them.
    const auto names = local_files(local_folder, [&group](const std::string& name) {
        return in_group(name, group) &&
               std::find(STC_XML_FILE.begin(), STC_XML_FILE.end(), name) == STC_XML_FILE.end() &&
               std::find(WEB_TV_XML_FILE.begin(), WEB_TV_XML_FILE.end(), name) == WEB_TV_XML_FILE.end();
    });
    for (const auto& name : names) {
        send_file(name, local_folder, report);
    }
}

void UtfFTP::upload_xml(const std::string& local_folder, const std::string& remote_folder,
                        const std::vector<std::string>& names, const Report& report) {
    cwd(remote_folder);
    for (const auto& name : names) {
        send_file(name, local_folder, report);
    }
}

void UtfFTP::remove_unused_bouquets(const Report& report) {
    for (const auto& name : nlst()) {
        // rfind with position 0 tests for a prefix, so "userbouquet.favourites.tv" and
        // "bouquets.xml.bak" are both deleted from the current remote directory.
        if (name.rfind("userbouquet.", 0) == 0 || name.rfind("bouquets.xml", 0) == 0 ||
            name.rfind("ubouquets.xml", 0) == 0) {
            delete_file(name, report);
        }
    }
}

void UtfFTP::upload_bouquets(const std::string& local_folder, bool remove_unused, const Report& report) {
    if (remove_unused) {
        // Only when there is something to put in their place: an empty local folder must not
        // leave the receiver without bouquets.
        const bool has_bouquets = !local_files(local_folder, [](const std::string& name) {
                                       return in_group(name, BQ_FILES_LIST);
                                   }).empty();
        if (has_bouquets) {
            remove_unused_bouquets(report);
        }
    }
    upload_files(local_folder, BQ_FILES_LIST, report);
}

void UtfFTP::upload_picons(const std::string& local_folder, const std::string& remote_folder,
                           const Report& report, const Filter& filter) {
    try {
        cwd(remote_folder);
    } catch (const FtpError& e) {
        // A reply starting with "550" is taken to mean the folder is absent: it is created and
        // entered, and errors there are thrown on. Any other error is counted and reported and
        // ends the upload.
        if (std::string(e.what()).rfind("550", 0) != 0) {
            ++failures_;
            report_or_log(report, std::string(e.what()) + "\n");
            return;
        }
        mkd(remote_folder);
        cwd(remote_folder);
    }
    const auto names =
        local_files(local_folder, [&filter](const std::string& name) { return picons_filter(filter, name); });
    for (const auto& name : names) {
        send_file(name, local_folder, report);
    }
}

std::string UtfFTP::delete_file(const std::string& name, const Report& report) {
    std::string status;
    try {
        status = send_command("DELE " + name);
    } catch (const FtpError& e) {
        status = e.what();
        ++failures_;
    }
    report_or_log(report, status_message("Deleting file: ", name, status) + "\n");
    return status;
}

void UtfFTP::delete_picons(const Report& report, const std::string& remote_folder, const Filter& filter) {
    // An empty folder means the server's current directory.
    if (!remote_folder.empty()) {
        try {
            cwd(remote_folder);
        } catch (const FtpError& e) {
            ++failures_;
            report_or_log(report, std::string(e.what()) + "\n");
            return;
        }
    }
    for (const auto& name : nlst()) {
        // Only names that pass is_safe_name are given to DELE.
        if (is_safe_name(name) && picons_filter(filter, name)) {
            delete_file(name, report);
        }
    }
}

std::string UtfFTP::download_dir(const std::string& remote_path, const std::string& local_folder,
                                 const Report& report) {
    // relative_path drops the root, so "/etc/tuxbox" becomes "etc/tuxbox". lexically_normal folds
    // "a/../../b" into "../b", which the loop below then refuses.
    fs::path relative(remote_path);
    relative = relative.relative_path().lexically_normal();
    for (const auto& part : relative) {
        if (part == "..") {
            throw FtpError(500, "500 Refused: the folder would leave the local folder.");
        }
    }
    // The local copy mirrors the remote path below local_folder, which is why the recursion below
    // passes the same local_folder on unchanged.
    const std::string target = as_folder((fs::path(local_folder) / relative).string());
    std::error_code ec;
    // The outcome of this call is not checked.
    fs::create_directories(target, ec);
    // list_folder has already dropped names that would leave their folder.
    for (const auto& [name, is_folder] : list_folder(remote_path)) {
        const std::string remote = as_folder(remote_path) + name;
        if (is_folder) {
            fs::create_directories(target + name, ec);
            if (ec) {
                log("Download dir error: " + ec.message());
                return "500 " + ec.message();
            }
            // The subfolder's own status is discarded.
            download_dir(remote, local_folder, report);
        } else {
            // Every per-file error is caught here, even a ConnectionError that retrieve throws on,
            // so the walk goes on with the next entry.
            try {
                retrieve(remote, remote, safe_join(target, name), report);
            } catch (const std::exception& e) {
                log(std::string("Download dir error: ") + e.what());
            }
        }
    }
    // The walk reports success unless a subfolder could not be created.
    const std::string done = "226 Transfer complete.";
    const std::string message = status_message("Copy directory ", remote_path, done);
    log(message, LogLevel::INFO);
    if (report) {
        report(message);
    }
    return done;
}

// Uploads into the server's current directory. Each subfolder is created if needed and entered,
// and the recursive call leaves it with its closing cwd(".."). Because the outermost call also
// ends with cwd(".."), the server ends up one level above where it started.
std::string UtfFTP::upload_dir(const std::string& local_folder, const Report& report) {
    std::string result = "200";
    std::error_code ec;
    fs::directory_iterator it(local_folder, ec);
    if (ec) {
        log("Uploading directory: " + local_folder + " cannot be listed: " + ec.message());
        // A local folder that cannot be listed is only logged, and the initial "200" is returned.
        return result;
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            try {
                // An error is ignored here, since the folder may already exist; a real problem
                // shows up in the cwd that follows.
                mkd(name);
            } catch (const FtpError&) {
            }
            try {
                cwd(name);
            } catch (const FtpError& e) {
                result = e.what();
                log(result);
                // A folder that cannot be entered is skipped, so its files never land in the wrong
                // remote directory.
                continue;
            }
            upload_dir(as_folder(entry.path().string()), report);
        } else if (entry.is_regular_file()) {
            send_file(name, local_folder, report);
        }
    }
    try {
        cwd("..");
    } catch (const FtpError& e) {
        // Only the last failure is kept in the returned status.
        result = e.what();
    }
    if (report) {
        report(status_message("Uploading directory: ", local_folder, result));
    }
    return result;
}

std::string UtfFTP::delete_dir(const std::string& remote_path, const Report& report) {
    // Depth-first: the contents go first, so the folder is empty when RMD is sent.
    for (const auto& [name, is_folder] : list_folder(remote_path)) {
        const std::string path = remote_path + "/" + name;
        if (is_folder) {
            delete_dir(path, report);
        } else {
            delete_file(path, report);
        }
    }
    try {
        const std::string reply = send_command("RMD " + remote_path);
        const std::string message = status_message("Remove directory ", remote_path, reply) + "\n";
        log(message.substr(0, message.size() - 1), LogLevel::INFO);
        if (report) {
            report(message);
        }
        return reply;
    } catch (const FtpError& e) {
        log(status_message("Remove directory ", remote_path, e.what()));
        // A failed RMD is logged only; it is neither counted in failures_ nor reported.
        return "500";
    }
}

std::string UtfFTP::rename_file(const std::string& from, const std::string& to, const Report& report) {
    std::string status;
    try {
        status = rename(from, to);
    } catch (const FtpError& e) {
        // A failed rename is reported but not counted in failures_.
        status = e.what();
    }
    report_or_log(report, status_message("File rename: ", from, status) + "\n");
    return status;
}

}  // namespace brenvik::net
