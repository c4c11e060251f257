/*
 * Three connection checks for a receiver, one each over FTP, the web interface and telnet. Each
 * opens a session with the given credentials and time-out and returns a text the server sent back.
 * Failures reach the caller as TestException carrying the underlying message. test_http picks its
 * command by the settings kind, and test_telnet answers the login and password prompts and then
 * judges the receiver's reply text.
 */
#include "net/connection_tests.h"

#include <thread>

#include "base/log.h"
#include "base/text.h"
#include "model/identifiers.h"
#include "net/ftp.h"
#include "net/telnet.h"
#include "net/transfer.h"

namespace brenvik::net {

std::string test_ftp(const std::string& host, int port, const std::string& user, const std::string& password,
                     int timeout_seconds) {
    // The welcome is read after a successful login, so a wrong password fails the test even though
    // the server greeted.
    try {
        UtfFTP ftp;
        ftp.connect(host, port, std::chrono::seconds(timeout_seconds));
        ftp.login(user, password);
        const std::string welcome = ftp.welcome();
        ftp.quit();
        return welcome;
    } catch (const std::exception& e) {
        throw TestException(e.what());
    }
}

std::string test_http(const std::string& host, const std::string& port, const std::string& user,
                      const std::string& password, int timeout_seconds, bool use_ssl, bool skip_message,
                      SettingsType kind, const Connection& connection) {
    std::string command;
    // Only ENIGMA_2 and NEUTRINO_MP get a command; every other kind ends at the throw below before
    // any network traffic.
    if (kind == SettingsType::ENIGMA_2) {
        // "about" is answered by every Enigma2 web interface; "statusinfo" by none under /web/.
        command = skip_message ? "about"
                               : "message?" + form_encode({{"text", "Connection test!"},
                                                           {"type", "2"},
                                                           {"timeout", std::to_string(timeout_seconds)}},
                                                          FormSpace::PLUS);
    } else if (kind == SettingsType::NEUTRINO_MP) {
        // Neutrino's message time-out is a fixed 5 seconds; timeout_seconds only bounds the
        // request itself.
        command = skip_message ? "info" : "message?nmsg=" + percent_encode("Connection test!") + "&timeout=5";
    } else {
        // Thrown outside the try, so the caller gets this text unchanged.
        throw TestException("This type of settings is not supported!");
    }
    const ReceiverProfile receiver{.kind = kind,
                                   .host = host,
                                   .http_port = port,
                                   .use_ssl = use_ssl,
                                   .user = user,
                                   .password = password};
    const std::string url = receiver.commands_url() + command;
    // A copy, so the caller's Connection keeps its own user, password and time-out.
    Connection with_credentials = connection;
    with_credentials.user = user;
    with_credentials.password = password;
    with_credentials.timeout_seconds = timeout_seconds;
    try {
        std::optional<std::string> form;
        if (kind == SettingsType::ENIGMA_2) {
            // Only Enigma2 gets form data; it is built from the main URL with the same credentials
            // and handed to get_response.
            form = get_post_data(receiver.main_url(), password, user, with_credentials);
        }
        const Answer answer =
            get_response(Request::TEST, url, form, kind, with_credentials, kind == SettingsType::ENIGMA_2);
        // A missing "data" entry yields an empty body rather than an error.
        const std::string body = answer.value("data", "");
        if (kind != SettingsType::ENIGMA_2) {
            return std::string(trim(body));
        }
        // The tags are tried in order and the first one present wins. When its closing tag is
        // missing, `end` is npos, the length wraps to a huge value, and substr simply takes the
        // rest of the body.
        for (const char* tag : {"e2statetext", "e2webifversion"}) {
            const std::string open = std::string("<") + tag + ">";
            const auto start = body.find(open);
            if (start != std::string::npos) {
                const auto end = body.find(std::string("</") + tag + ">", start);
                return std::string(
                    trim(std::string_view(body).substr(start + open.size(), end - start - open.size())));
            }
        }
        // An Enigma2 answer without either tag counts as a passed test with an empty text.
        return {};
    } catch (const std::exception& e) {
        throw TestException(e.what());
    }
}

std::string test_telnet(const std::string& host, int port, const std::string& user,
                        const std::string& password, int timeout_seconds) {
    try {
        TelnetClient client;
        client.connect(host, port, std::chrono::seconds(timeout_seconds));
        // One second for the receiver to print its banner before the login prompt is awaited.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        bool found = false;
        // At most 2 seconds for "login: "; the user name is sent whether or not the prompt came.
        client.read_until("login: ", std::chrono::seconds(2), &found);
        client.write(user + "\r");
        std::string text = client.read_for(std::chrono::seconds(timeout_seconds));
        // The password goes only to its prompt.
        if (text.find("Password: ") == std::string::npos) {
            // The prompt was not in the first read, so up to 2 more seconds are spent waiting for
            // it, and the text is kept for the error message.
            text += client.read_until("Password: ", std::chrono::seconds(2), &found);
        } else {
            found = true;
        }
        if (!found) {
            client.close();
            throw TestException("No password prompt: " + std::string(trim(to_valid_utf8(text))));
        }
        client.write(password + "\r");
        const std::string answer =
            std::string(trim(to_valid_utf8(client.read_for(std::chrono::seconds(timeout_seconds)))));
        client.close();
        // The answer has been trimmed, so a trailing "login: " ends in "login:", which the check
        // below relies on.
        log(answer, LogLevel::INFO);
        // The receiver asks again (a password or a new login prompt) when the login failed.
        const std::string lower = to_lower(answer);
        // Lower-cased first, so "Password:" and "Login incorrect" are both caught, as is a fresh
        // login prompt at the end.
        if (lower.find("password") != std::string::npos || lower.find("incorrect") != std::string::npos ||
            lower.ends_with("login:")) {
            throw TestException(answer);
        }
        return answer;
    } catch (const TestException&) {
        throw;
    } catch (const std::exception& e) {
        throw TestException(e.what());
    }
}

}  // namespace brenvik::net
