#include "net/ftp.h"

#include <cctype>
#include <filesystem>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"

namespace brenvik::net {
namespace {

namespace fs = std::filesystem;

std::string status_message(const char* what, const std::string& name, const std::string& status) {
    return std::string(what) + name + ".   Status: " + status;
}

// The decimal number at `pos` of `text`; none when there is none or it does not fit.
std::optional<std::uint64_t> number_after(const std::string& text, size_t pos) {
    std::uint64_t value = 0;
    size_t digits = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos, ++digits) {
        if (digits == 19) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return value;
}

// The "(N bytes)" some servers put in the reply that opens a download.
std::optional<std::uint64_t> size_in_preliminary(const std::string& reply) {
    const auto end = reply.rfind(" bytes)");
    const auto open = end == std::string::npos ? std::string::npos : reply.rfind('(', end);
    if (open == std::string::npos) {
        return std::nullopt;
    }
    const auto number = number_after(reply, open + 1);
    if (!number || reply.find_first_not_of("0123456789", open + 1) != end) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

const std::vector<std::string> BQ_FILES_LIST = {
    "tv", "radio", "services.xml", "myservices.xml", "bouquets.xml", "ubouquets.xml"};
const std::vector<std::string> DATA_FILES_LIST = {"lamedb", "lamedb5", "blacklist", "whitelist"};
const std::vector<std::string> STC_XML_FILE = {"satellites.xml", "terrestrial.xml", "cables.xml"};
const std::vector<std::string> WEB_TV_XML_FILE = {"webtv.xml"};
const std::vector<std::string> PICONS_SUF = {".jpg", ".png"};

bool in_group(std::string_view name, const std::vector<std::string>& group) {
    for (const auto& entry : group) {
        if (name.ends_with(entry)) {
            return true;
        }
    }
    return false;
}

bool picons_filter(const Filter& filter, std::string_view name) {
    if (filter && !filter->empty()) {
        return filter->contains(std::string(name));
    }
    return in_group(name, PICONS_SUF);
}

UtfFTP::~UtfFTP() {
    control_.close();
}

UtfFTP::Reply UtfFTP::read_reply() {
    // The whole reply, all its lines, within one time-out.
    Pace pace(control_.timeout());
    Reply reply;
    std::string line = control_.read_line(MAX_LINE, &pace);
    reply.text = line;
    if (line.size() < 3) {
        throw ConnectionError("Invalid FTP reply: " + line);
    }
    reply.code = std::atoi(line.substr(0, 3).c_str());
    if (line.size() > 3 && line[3] == '-') {
        const std::string end = line.substr(0, 3) + " ";
        do {
            line = control_.read_line(MAX_LINE, &pace);
            reply.text += "\n" + line;
            if (reply.text.size() > MAX_REPLY) {
                throw ConnectionError("The server's reply is longer than " +
                                      std::to_string(MAX_REPLY / 1024) + " KB.");
            }
        } while (line.compare(0, 4, end) != 0);
    }
    return reply;
}

UtfFTP::Reply UtfFTP::command(const std::string& line) {
    if (line.find_first_of("\r\n") != std::string::npos) {
        throw FtpError(500, "500 Refused: a line break inside an FTP command.");
    }
    control_.send_all(line + "\r\n");
    return read_reply();
}

std::string UtfFTP::expect_ok(const Reply& reply) {
    if (reply.code >= 400) {
        throw FtpError(reply.code, reply.text);
    }
    return reply.text;
}

std::string UtfFTP::connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
    control_ = Socket::connect(host, port, timeout);
    failures_ = 0;
    type_.clear();
    Reply reply = read_reply();
    while (reply.code >= 100 && reply.code < 200) {
        reply = read_reply();
    }
    welcome_ = expect_ok(reply);
    return welcome_;
}

std::string UtfFTP::login(const std::string& user, const std::string& password) {
    Reply reply = command("USER " + (user.empty() ? std::string("anonymous") : user));
    if (reply.code == 331) {
        reply = command("PASS " + password);
    }
    if (reply.code == 332) {
        reply = command("ACCT ");
    }
    return expect_ok(reply);
}

void UtfFTP::quit() {
    if (!control_.is_open()) {
        return;
    }
    try {
        command("QUIT");
    } catch (const std::exception&) {
    }
    control_.close();
}

std::string UtfFTP::sendcmd(const std::string& line) {
    return expect_ok(command(line));
}

std::string UtfFTP::cwd(const std::string& path) {
    return sendcmd("CWD " + path);
}

std::string UtfFTP::mkd(const std::string& path) {
    return sendcmd("MKD " + path);
}

std::string UtfFTP::pwd() {
    return sendcmd("PWD");
}

void UtfFTP::set_type(const std::string& type) {
    if (type_ != type) {
        sendcmd("TYPE " + type);
        type_ = type;
    }
}

Pace UtfFTP::transfer_pace() const {
    return Pace(control_.timeout(), MIN_BYTES_PER_TIMEOUT);
}

Socket UtfFTP::open_data(const std::string& type, const std::string& line, std::string* preliminary) {
    set_type(type);
    const std::string passive = sendcmd("PASV");
    const auto open = passive.find('(');
    const auto close = passive.find(')', open);
    if (open == std::string::npos || close == std::string::npos) {
        throw FtpError(500, "Invalid passive reply: " + passive);
    }
    int numbers[6] = {};
    if (std::sscanf(passive.substr(open + 1, close - open - 1).c_str(), "%d,%d,%d,%d,%d,%d", &numbers[0],
                    &numbers[1], &numbers[2], &numbers[3], &numbers[4], &numbers[5]) != 6) {
        throw FtpError(500, "Invalid passive reply: " + passive);
    }
    // The data connection goes to the server we talk to, whatever address the reply names.
    Socket data = Socket::connect(control_.peer_address(), numbers[4] * 256 + numbers[5], control_.timeout());
    Reply reply = command(line);
    if (reply.code >= 200 && reply.code < 300) {
        reply = read_reply();
    }
    if (reply.code >= 400) {
        throw FtpError(reply.code, reply.text);
    }
    if (reply.code >= 200) {
        throw FtpError(reply.code, "Unexpected reply: " + reply.text);
    }
    if (preliminary) {
        *preliminary = reply.text;
    }
    return data;
}

std::string UtfFTP::finish_transfer() {
    return expect_ok(read_reply());
}

std::string UtfFTP::retrlines(const std::string& line_command,
                              const std::function<void(const std::string&)>& line) {
    Socket data = open_data("A", line_command);
    Pace pace = transfer_pace();
    const auto give_up = [&](const std::string& message) {
        data.close();
        log(message);
        // The server still finishes its side of the listing; read that reply away.
        try {
            read_reply();
        } catch (const std::exception&) {
        }
        throw FtpError(500, message);
    };
    size_t lines = 0;
    size_t bytes = 0;
    for (;;) {
        std::string text;
        try {
            text = data.read_line(MAX_LINE, &pace);
        } catch (const LineTooLongError&) {
            give_up("UtfFTP [retrlines] error: got more than " + std::to_string(MAX_LINE) + " bytes");
        } catch (const ConnectionError& e) {
            if (std::string(e.what()) == "Connection closed by the peer") {
                break;
            }
            throw;
        }
        bytes += text.size() + 2;
        if (++lines > MAX_LISTING_LINES || bytes > MAX_LISTING_BYTES) {
            give_up("The listing is longer than " + std::to_string(MAX_LISTING_LINES) + " lines or " +
                    std::to_string(MAX_LISTING_BYTES / (1024 * 1024)) + " MB; given up.");
        }
        line(drop_invalid_utf8(text));  // a name in a foreign encoding never stops a listing
    }
    data.close();
    return finish_transfer();
}

std::vector<std::string> UtfFTP::nlst() {
    std::vector<std::string> names;
    try {
        retrlines("NLST", [&](const std::string& name) { names.push_back(name); });
    } catch (const FtpError& e) {
        // An empty folder is no error.
        if (std::string(e.what()).rfind("550 No files found", 0) != 0) {
            throw;
        }
    }
    return names;
}

std::string UtfFTP::receive_binary(Socket& data, const std::function<void(std::string_view)>& sink) {
    Pace pace = transfer_pace();
    for (;;) {
        const std::string chunk = data.receive(65536, &pace);
        if (chunk.empty()) {
            break;
        }
        try {
            sink(chunk);
        } catch (...) {
            data.close();
            try {
                read_reply();
            } catch (const std::exception&) {
            }
            throw;
        }
    }
    data.close();
    return finish_transfer();
}

std::string UtfFTP::retrbinary(const std::string& line, const std::function<void(std::string_view)>& sink) {
    Socket data = open_data("I", line);
    return receive_binary(data, sink);
}

std::string UtfFTP::storbinary(const std::string& line, std::string_view bytes) {
    Socket data = open_data("I", line);
    Pace pace = transfer_pace();
    data.send_all(bytes, &pace);
    data.close();
    return finish_transfer();
}

std::optional<std::uint64_t> UtfFTP::remote_size(const std::string& remote) {
    set_type("I");
    const Reply reply = command("SIZE " + remote);
    if (reply.code != 213) {
        return std::nullopt;
    }
    return number_after(reply.text, 4);
}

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
        // The file replaces the local copy only once it is whole: every write checked, and as
        // long as the server said it would be.
        AtomicFile out(target);
        std::optional<std::uint64_t> expected = remote_size(remote);
        std::string preliminary;
        Socket data = open_data("I", "RETR " + remote, &preliminary);
        if (!expected) {
            expected = size_in_preliminary(preliminary);
        }
        std::uint64_t received = 0;
        status = receive_binary(data, [&](std::string_view chunk) {
            received += chunk.size();
            if (expected && received > *expected) {
                throw FtpError(451, "The server sent more than the " + std::to_string(*expected) +
                                        " bytes it announced; the file was not saved.");
            }
            out.append(chunk);
        });
        if (expected && received != *expected) {
            throw FtpError(451, "The server sent " + std::to_string(received) + " of the " +
                                    std::to_string(*expected) +
                                    " bytes it announced; the file was not saved.");
        }
        out.commit();
    } catch (const std::exception& e) {
        // The previous local copy stays.
        status = e.what();
        ++failures_;
        log(status_message("Downloading file: ", shown, status));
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
    for (const auto& name : nlst()) {
        if (in_group(name, group)) {
            download_file(name, local_folder, report);
        }
    }
}

void UtfFTP::download_xml(const std::string& local_folder, const std::string& remote_folder,
                          const std::vector<std::string>& group, const Report& report) {
    cwd(remote_folder);
    download_files(local_folder, group, report);
}

void UtfFTP::download_picons(const std::string& remote_folder, const std::string& local_folder,
                             const Report& report, const Filter& filter) {
    try {
        cwd(remote_folder);
    } catch (const FtpError& e) {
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
        data = read_file(path);
    } catch (const FileError&) {
        log("Uploading file: '" + path + "'. File not found. Skipping.");
        return "500 File not found.";
    }
    std::string status;
    try {
        status = storbinary("STOR " + name, data);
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
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(local_folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && in_group(name, group) &&
            std::find(STC_XML_FILE.begin(), STC_XML_FILE.end(), name) == STC_XML_FILE.end() &&
            std::find(WEB_TV_XML_FILE.begin(), WEB_TV_XML_FILE.end(), name) == WEB_TV_XML_FILE.end()) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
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
        bool has_bouquets = false;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(local_folder, ec)) {
            has_bouquets = has_bouquets || (entry.is_regular_file() &&
                                            in_group(entry.path().filename().string(), BQ_FILES_LIST));
        }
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
        if (std::string(e.what()).rfind("550", 0) != 0) {
            ++failures_;
            report_or_log(report, std::string(e.what()) + "\n");
            return;
        }
        mkd(remote_folder);
        cwd(remote_folder);
    }
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(local_folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && picons_filter(filter, name)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        send_file(name, local_folder, report);
    }
}

std::string UtfFTP::delete_file(const std::string& name, const Report& report) {
    std::string status;
    try {
        status = sendcmd("DELE " + name);
    } catch (const FtpError& e) {
        status = e.what();
        ++failures_;
    }
    report_or_log(report, status_message("Deleting file: ", name, status) + "\n");
    return status;
}

void UtfFTP::delete_picons(const Report& report, const std::string& remote_folder, const Filter& filter) {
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
        if (is_safe_name(name) && picons_filter(filter, name)) {
            delete_file(name, report);
        }
    }
}

std::vector<std::pair<std::string, bool>> UtfFTP::list_entries(const std::string& path) {
    std::vector<std::pair<std::string, bool>> entries;
    retrlines("LIST " + path, [&](const std::string& line) {
        std::vector<std::string> fields;
        size_t pos = 0;
        while (pos < line.size() && fields.size() < 8) {
            const size_t start = line.find_first_not_of(' ', pos);
            if (start == std::string::npos) {
                break;
            }
            const size_t end = line.find(' ', start);
            fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            pos = end == std::string::npos ? line.size() : end;
        }
        if (fields.size() < 8 || pos >= line.size()) {
            return;
        }
        // The name: the ninth and all later fields, joined with single spaces.
        std::string name;
        size_t i = line.find_first_not_of(' ', pos);
        while (i != std::string::npos && i < line.size()) {
            const size_t end = line.find(' ', i);
            if (!name.empty()) {
                name += ' ';
            }
            name += line.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? std::string::npos : line.find_first_not_of(' ', end);
        }
        if (!is_safe_name(name)) {
            log("Listing entry skipped: '" + name + "' would leave its folder.", LogLevel::WARNING);
            return;
        }
        entries.emplace_back(name, !fields[0].empty() && fields[0][0] == 'd');
    });
    return entries;
}

std::string UtfFTP::download_dir(const std::string& remote_path, const std::string& local_folder,
                                 const Report& report) {
    fs::path relative(remote_path);
    relative = relative.relative_path().lexically_normal();
    for (const auto& part : relative) {
        if (part == "..") {
            throw FtpError(500, "500 Refused: the folder would leave the local folder.");
        }
    }
    const std::string target = as_folder((fs::path(local_folder) / relative).string());
    std::error_code ec;
    fs::create_directories(target, ec);
    for (const auto& [name, is_folder] : list_entries(remote_path)) {
        const std::string remote = as_folder(remote_path) + name;
        if (is_folder) {
            fs::create_directories(target + name, ec);
            if (ec) {
                log("Download dir error: " + ec.message());
                return "500 " + ec.message();
            }
            download_dir(remote, local_folder, report);
        } else {
            try {
                retrieve(remote, remote, safe_join(target, name), report);
            } catch (const std::exception& e) {
                log(std::string("Download dir error: ") + e.what());
            }
        }
    }
    const std::string done = "226 Transfer complete.";
    const std::string message = status_message("Copy directory ", remote_path, done);
    log(message, LogLevel::INFO);
    if (report) {
        report(message);
    }
    return done;
}

std::string UtfFTP::upload_dir(const std::string& local_folder, const Report& report) {
    std::string result = "200";
    std::error_code ec;
    fs::directory_iterator it(local_folder, ec);
    if (ec) {
        log("Uploading directory: " + local_folder + " cannot be listed: " + ec.message());
        return result;
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            try {
                mkd(name);
            } catch (const FtpError&) {
            }
            try {
                cwd(name);
            } catch (const FtpError& e) {
                result = e.what();
                log(result);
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
        result = e.what();
    }
    if (report) {
        report(status_message("Uploading directory: ", local_folder, result));
    }
    return result;
}

std::string UtfFTP::delete_dir(const std::string& remote_path, const Report& report) {
    for (const auto& [name, is_folder] : list_entries(remote_path)) {
        const std::string path = remote_path + "/" + name;
        if (is_folder) {
            delete_dir(path, report);
        } else {
            delete_file(path, report);
        }
    }
    try {
        const std::string reply = sendcmd("RMD " + remote_path);
        const std::string message = status_message("Remove directory ", remote_path, reply) + "\n";
        log(message.substr(0, message.size() - 1), LogLevel::INFO);
        if (report) {
            report(message);
        }
        return reply;
    } catch (const FtpError& e) {
        log(status_message("Remove directory ", remote_path, e.what()));
        return "500";
    }
}

std::string UtfFTP::rename_file(const std::string& from, const std::string& to, const Report& report) {
    std::string status;
    try {
        const Reply first = command("RNFR " + from);
        if (first.code != 350) {
            throw FtpError(first.code, first.text);
        }
        status = sendcmd("RNTO " + to);
    } catch (const FtpError& e) {
        status = e.what();
    }
    report_or_log(report, status_message("File rename: ", from, status) + "\n");
    return status;
}

}  // namespace brenvik::net
