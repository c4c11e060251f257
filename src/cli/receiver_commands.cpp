/*
 * Carries out the download, upload and test commands against a receiver described by a saved
 * settings profile. Each command loads the settings through profile_settings, which switches to
 * the named profile when one is given, and then calls the network layer. download and upload map
 * --type through type_of and report progress line by line through print. upload lets --no-http and
 * --keep-unused switch off what the profile turns on. Server text reaches the terminal only
 * through escape_controls.
 */
#include "receiver_commands.h"

#include <iostream>
#include <map>

#include "base/text.h"
#include "net/connection_tests.h"
#include "net/transfer.h"
#include "settings/settings.h"

namespace brenvik::cli {
namespace {

// The accepted --type words; type_of looks them up here, so any other word is rejected with this
// list in the message.
const std::map<std::string, net::DownloadType> TYPES = {
    {"all", net::DownloadType::ALL},
    {"bouquets", net::DownloadType::BOUQUETS},
    {"satellites", net::DownloadType::SATELLITES},
    {"webtv", net::DownloadType::WEBTV},
    {"picons", net::DownloadType::PICONS},
};

Settings profile_settings(const std::optional<std::string>& profile) {
    Settings settings = Settings::load();
    if (profile) {
        // An unknown profile name throws instead of falling back to the default profile.
        if (!settings.profiles().contains(*profile)) {
            throw std::invalid_argument("no profile named " + *profile);
        }
        settings.set_current_profile(*profile);
    }
    return settings;
}

net::DownloadType type_of(const std::optional<std::string>& type) {
    if (!type) {
        return net::DownloadType::ALL;
    }
    auto it = TYPES.find(*type);
    if (it == TYPES.end()) {
        throw std::invalid_argument("unknown --type " + *type +
                                    " (all, bouquets, satellites, webtv, picons)");
    }
    return it->second;
}

// A report line carries the servers' replies: what they hold is escaped, and only the line
// breaks the line itself starts and ends with reach the terminal.
void print(const std::string& line) {
    // Leading and trailing line breaks are printed as they are, and only the text between them is
    // escaped; e.g. "\nabc\n" prints the two breaks raw around an escaped "abc". A line made only
    // of breaks is printed whole.
    const auto first = line.find_first_not_of('\n');
    if (first == std::string::npos) {
        std::cout << line << std::flush;
        return;
    }
    const auto last = line.find_last_not_of('\n');
    std::cout << line.substr(0, first)
              << escape_controls(std::string_view(line).substr(first, last + 1 - first))
              << line.substr(last + 1) << std::flush;
}

}  // namespace

void download(const ReceiverOptions& options) {
    const Settings settings = profile_settings(options.profile);
    net::download_data(net::TransferProfile::from(settings), type_of(options.type), print);
}

void upload(const ReceiverOptions& options) {
    const Settings settings = profile_settings(options.profile);
    net::UploadOptions upload;
    // The flags can only turn these off: HTTP is used only when the profile enables it and
    // --no-http is absent, and unused bouquets are removed only when the profile asks for it and
    // --keep-unused is absent.
    upload.use_http = !options.no_http && settings.use_http();
    upload.remove_unused = !options.keep_unused && settings.remove_unused_bouquets();
    net::upload_data(net::TransferProfile::from(settings), type_of(options.type), print, upload);
}

void test_connection(const std::string& what, const ReceiverOptions& options) {
    const Settings settings = profile_settings(options.profile);
    std::string answer;
    if (what == "ftp") {
        // The FTP and telnet ports pass through port_or with 21 and 23 as the given fallbacks; the
        // HTTP port is passed as the profile holds it.
        answer = net::test_ftp(settings.host(), port_or(settings.port(), 21), settings.user(),
                               settings.password(), settings.timeout());
    } else if (what == "http") {
        answer =
            net::test_http(settings.host(), settings.http_port(), settings.user(), settings.password(),
                           settings.http_timeout(), settings.http_use_ssl(), true, settings.setting_type());
    } else if (what == "telnet") {
        answer = net::test_telnet(settings.host(), port_or(settings.telnet_port(), 23), settings.user(),
                                  settings.password(), settings.telnet_timeout());
    } else {
        throw std::invalid_argument("test ftp|http|telnet, not " + what);
    }
    // Reached only when the chosen test returned an answer; a throw goes on to run_tool, which
    // prints the reason.
    std::cout << "OK.  " << escape_controls(answer) << '\n';
}

}  // namespace brenvik::cli
