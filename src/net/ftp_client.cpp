/*
 * FTP over a control Socket. Commands go out one line at a time and multi-line replies are read in
 * full. Passive data connections carry listings, downloads and uploads. A transfer opens its data
 * socket, sends the command and accepts only a preliminary 1xx reply; it then moves the data,
 * closes the socket and reads the final reply. Limits on line length, reply size and listing size,
 * plus a Pace time budget, keep a server from stalling or flooding the client. The control socket,
 * the cached transfer type and the welcome text are the state shared by all methods.
 */
#include "net/ftp_client.h"

#include <cctype>
#include <cstdio>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"

namespace brenvik::net {
namespace {

// The decimal number at `pos` of `text`; none when there is none or it does not fit.
std::optional<std::uint64_t> number_after(const std::string& text, size_t pos) {
    std::uint64_t value = 0;
    size_t digits = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos, ++digits) {
        // Nineteen digits always fit in 64 bits, so a twentieth digit means the number is refused
        // rather than allowed to overflow.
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
    // For "150 Opening data connection for lamedb (1234 bytes)" this finds the '(' before "
    // bytes)" and reads 1234.
    const auto end = reply.rfind(" bytes)");
    const auto open = end == std::string::npos ? std::string::npos : reply.rfind('(', end);
    if (open == std::string::npos) {
        return std::nullopt;
    }
    const auto number = number_after(reply, open + 1);
    // Every character between '(' and " bytes)" must be a digit, so "(12a4 bytes)" yields nothing.
    if (!number || reply.find_first_not_of("0123456789", open + 1) != end) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

FtpClient::~FtpClient() {
    // Only the socket is closed; QUIT is sent by quit() alone.
    control_.close();
}

FtpClient::Reply FtpClient::read_reply() {
    // The whole reply, all its lines, within one time-out.
    Pace pace(control_.timeout());
    Reply reply;
    std::string line = control_.read_line(MAX_LINE, &pace);
    reply.text = line;
    // Fewer than three characters cannot hold a reply code and are treated as a broken connection.
    if (line.size() < 3) {
        throw ConnectionError("Invalid FTP reply: " + line);
    }
    reply.code = std::atoi(line.substr(0, 3).c_str());
    // "230-" opens a multi-line reply, which runs until a line starting with "230 ". MAX_REPLY
    // caps the total text along the way.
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

FtpClient::Reply FtpClient::exchange(const std::string& line) {
    // Refused before anything is sent, so one call can never put more than one command line on the
    // wire.
    if (line.find_first_of("\r\n") != std::string::npos) {
        throw FtpError(500, "500 Refused: a line break inside an FTP command.");
    }
    control_.send_all(line + "\r\n");
    return read_reply();
}

std::string FtpClient::expect_ok(const Reply& reply) {
    // Codes below 400, including 3xx intermediate replies, come back as text; the caller checks
    // for the code it needs.
    if (reply.code >= 400) {
        throw FtpError(reply.code, reply.text);
    }
    return reply.text;
}

std::string FtpClient::connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
    control_ = Socket::connect(host, port, timeout);
    // A new session has no known transfer type, so the next set_type must send TYPE again.
    type_.clear();
    Reply reply = read_reply();
    // 1xx greetings, such as a "120" wait notice, are read past until the final reply.
    while (reply.code >= 100 && reply.code < 200) {
        reply = read_reply();
    }
    welcome_ = expect_ok(reply);
    return welcome_;
}

std::string FtpClient::login(const std::string& user, const std::string& password) {
    // An empty user logs in as "anonymous". PASS is sent only after 331 and an empty ACCT only
    // after 332, and the last reply decides the outcome.
    Reply reply = exchange("USER " + (user.empty() ? std::string("anonymous") : user));
    if (reply.code == 331) {
        reply = exchange("PASS " + password);
    }
    if (reply.code == 332) {
        reply = exchange("ACCT ");
    }
    return expect_ok(reply);
}

void FtpClient::quit() {
    if (!control_.is_open()) {
        return;
    }
    // QUIT errors are ignored so the socket is closed in every case.
    try {
        exchange("QUIT");
    } catch (const std::exception&) {
    }
    control_.close();
}

std::string FtpClient::send_command(const std::string& line) {
    return expect_ok(exchange(line));
}

std::string FtpClient::cwd(const std::string& path) {
    return send_command("CWD " + path);
}

std::string FtpClient::mkd(const std::string& path) {
    return send_command("MKD " + path);
}

std::string FtpClient::pwd() {
    return send_command("PWD");
}

void FtpClient::set_type(const std::string& type) {
    // send_command throws on failure before the cache is updated, so a refused TYPE is tried again
    // next time.
    if (type_ != type) {
        send_command("TYPE " + type);
        type_ = type;
    }
}

Pace FtpClient::transfer_pace() const {
    // Unlike a single reply, a transfer's Pace also requires a minimum number of bytes per
    // time-out.
    return Pace(control_.timeout(), MIN_BYTES_PER_TIMEOUT);
}

Socket FtpClient::open_data(const std::string& type, const std::string& line, std::string* preliminary) {
    set_type(type);
    const std::string passive = send_command("PASV");
    const auto open = passive.find('(');
    const auto close = passive.find(')', open);
    if (open == std::string::npos || close == std::string::npos) {
        throw FtpError(500, "Invalid passive reply: " + passive);
    }
    int numbers[6] = {};
    // For "227 Entering Passive Mode (192,168,1,2,195,80)" the port is 195 * 256 + 80 = 50000. The
    // four address numbers are parsed but not used.
    if (std::sscanf(passive.substr(open + 1, close - open - 1).c_str(), "%d,%d,%d,%d,%d,%d", &numbers[0],
                    &numbers[1], &numbers[2], &numbers[3], &numbers[4], &numbers[5]) != 6) {
        throw FtpError(500, "Invalid passive reply: " + passive);
    }
    // The data connection goes to the server we talk to, whatever address the reply names.
    Socket data = Socket::connect(control_.peer_address(), numbers[4] * 256 + numbers[5], control_.timeout());
    // The data connection exists before the command is sent, and the reply to the command follows.
    Reply reply = exchange(line);
    // A 2xx here is read past and the next reply taken instead. After that only a 1xx preliminary
    // reply lets the transfer go on: 4xx and 5xx throw with the server's text, and 2xx or 3xx
    // throw as unexpected.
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

std::string FtpClient::finish_transfer() {
    return expect_ok(read_reply());
}

std::string FtpClient::retrlines(const std::string& line_command,
                                 const std::function<void(const std::string&)>& line) {
    Socket data = open_data("A", line_command);
    Pace pace = transfer_pace();
    // Never returns: it always ends by throwing, after closing the data socket and draining the
    // final reply so the control channel stays in step.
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
            // The server closing the data connection is the normal end of a listing; any other
            // ConnectionError is thrown on.
            if (std::string(e.what()) == "Connection closed by the peer") {
                break;
            }
            throw;
        }
        // Two bytes per line are added for the line end that read_line does not return.
        bytes += text.size() + 2;
        if (++lines > MAX_LISTING_LINES || bytes > MAX_LISTING_BYTES) {
            give_up("The listing is longer than " + std::to_string(MAX_LISTING_LINES) + " lines or " +
                    std::to_string(MAX_LISTING_BYTES / (1024 * 1024)) + " MB; given up.");
        }
        line(drop_invalid_utf8(text));  // a name in a foreign encoding never stops a listing
    }
    // The data socket is closed before the final reply is read.
    data.close();
    return finish_transfer();
}

std::vector<std::string> FtpClient::nlst() {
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

std::string FtpClient::receive_binary(Socket& data, const std::function<void(std::string_view)>& sink) {
    Pace pace = transfer_pace();
    for (;;) {
        // An empty chunk is taken as the end of the data.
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

std::string FtpClient::retrieve_into(const std::string& line,
                                     const std::function<void(std::string_view)>& sink) {
    Socket data = open_data("I", line);
    return receive_binary(data, sink);
}

std::string FtpClient::store(const std::string& line, std::string_view bytes) {
    Socket data = open_data("I", line);
    Pace pace = transfer_pace();
    data.send_all(bytes, &pace);
    data.close();
    return finish_transfer();
}

std::optional<std::uint64_t> FtpClient::remote_size(const std::string& remote) {
    // SIZE is asked in binary type so the number matches the bytes RETR will send in the same
    // type.
    set_type("I");
    const Reply reply = exchange("SIZE " + remote);
    // Any answer but 213 just means the size is unknown; nothing is thrown.
    if (reply.code != 213) {
        return std::nullopt;
    }
    return number_after(reply.text, 4);
}

std::string FtpClient::retrieve_file(const std::string& remote, const std::string& target) {
    // The file replaces the local copy only once it is whole: every write checked, and as long
    // as the server said it would be.
    AtomicFile out(target);
    std::optional<std::uint64_t> expected = remote_size(remote);
    std::string preliminary;
    Socket data = open_data("I", "RETR " + remote, &preliminary);
    // Without a SIZE answer, the size named in the 150 reply is used; with neither, any length is
    // accepted.
    if (!expected) {
        expected = size_in_preliminary(preliminary);
    }
    std::uint64_t received = 0;
    const std::string reply = receive_binary(data, [&](std::string_view chunk) {
        received += chunk.size();
        // Checked per chunk, so an overlong download stops as soon as it passes the announced
        // size.
        if (expected && received > *expected) {
            throw FtpError(451, "The server sent more than the " + std::to_string(*expected) +
                                    " bytes it announced; the file was not saved.");
        }
        out.append(chunk);
    });
    // A short download throws before commit, so the target file is left untouched.
    if (expected && received != *expected) {
        throw FtpError(451, "The server sent " + std::to_string(received) + " of the " +
                                std::to_string(*expected) + " bytes it announced; the file was not saved.");
    }
    out.commit();
    return reply;
}

std::vector<FtpClient::Entry> FtpClient::list_folder(const std::string& path) {
    std::vector<Entry> entries;
    retrlines("LIST " + path, [&](const std::string& line) {
        std::vector<std::string> fields;
        size_t pos = 0;
        // For "drwxr-xr-x 2 root root 4096 Jan 1 12:00 my folder" the first eight fields are split
        // off by spaces and the name is "my folder".
        while (pos < line.size() && fields.size() < 8) {
            const size_t start = line.find_first_not_of(' ', pos);
            if (start == std::string::npos) {
                break;
            }
            const size_t end = line.find(' ', start);
            fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            pos = end == std::string::npos ? line.size() : end;
        }
        // Lines with fewer than eight fields and no name after them, such as "total 12", are
        // skipped.
        if (fields.size() < 8 || pos >= line.size()) {
            return;
        }
        // The name: the ninth and all later fields, joined with single spaces.
        std::string name;
        size_t i = line.find_first_not_of(' ', pos);
        // Runs of spaces inside a name collapse to one, so "a  b" is listed as "a b".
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
        // Only a leading 'd' marks a folder; links and every other entry type count as files.
        entries.push_back({name, !fields[0].empty() && fields[0][0] == 'd'});
    });
    return entries;
}

std::string FtpClient::rename(const std::string& from, const std::string& to) {
    const Reply first = exchange("RNFR " + from);
    // RNTO is sent only after RNFR got 350; any other reply becomes the error.
    if (first.code != 350) {
        throw FtpError(first.code, first.text);
    }
    return send_command("RNTO " + to);
}

}  // namespace brenvik::net
