// brenvik-tool: the editor's readers and writers from the command line, for people who maintain
// settings packs and for scripts.
#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "commands.h"
#include "receiver_commands.h"

namespace {

constexpr const char* USAGE =
    "usage: brenvik-tool info DIR [--format 4|5]\n"
    "       brenvik-tool convert SRC DST [--format 4|5]\n"
    "       brenvik-tool download [--profile NAME] [--type all|bouquets|satellites|webtv|picons]\n"
    "       brenvik-tool upload [--profile NAME] [--type ...] [--no-http] [--keep-unused]\n"
    "       brenvik-tool test ftp|http|telnet [--profile NAME]\n"
    "DIR and SRC hold Enigma2 (lamedb, lamedb5) or Neutrino (services.xml) settings;\n"
    "--format chooses the Enigma2 services file format. The receiver commands use a profile of\n"
    "~/.config/brenvik/config.json (the default profile unless --profile names one).\n";

struct Arguments {
    std::vector<std::string> positional;
    std::optional<int> format;
    brenvik::cli::ReceiverOptions receiver;
};

Arguments parse(int argc, char** argv) {
    Arguments args;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--format") {
            if (i + 1 >= argc) {
                throw std::invalid_argument("--format needs 4 or 5");
            }
            const std::string value = argv[++i];
            if (value != "4" && value != "5") {
                throw std::invalid_argument("--format needs 4 or 5, not " + value);
            }
            args.format = std::stoi(value);
        } else if (arg == "--profile" || arg == "--type") {
            if (i + 1 >= argc) {
                throw std::invalid_argument(arg + " needs a value");
            }
            (arg == "--profile" ? args.receiver.profile : args.receiver.type) = argv[++i];
        } else if (arg == "--no-http") {
            args.receiver.no_http = true;
        } else if (arg == "--keep-unused") {
            args.receiver.keep_unused = true;
        } else if (arg.starts_with("--")) {
            throw std::invalid_argument("unknown option " + arg);
        } else {
            args.positional.push_back(arg);
        }
    }
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    // The readers' notes about single lines stay out of the way; failures are reported below.
    brenvik::set_log_level(brenvik::LogLevel::CRITICAL);
    if (argc < 2) {
        std::cerr << USAGE;
        return 1;
    }
    const std::string command = argv[1];
    try {
        const Arguments args = parse(argc, argv);
        // An empty folder argument would mean the working folder, which nobody asks for that way.
        if (std::any_of(args.positional.begin(), args.positional.end(),
                        [](const std::string& arg) { return arg.empty(); })) {
            std::cerr << USAGE;
            return 1;
        }
        if (command == "info" && args.positional.size() == 1) {
            std::cout << brenvik::cli::info(args.positional[0], args.format).dump(2) << '\n';
            return 0;
        }
        if (command == "convert" && args.positional.size() == 2) {
            brenvik::cli::convert(args.positional[0], args.positional[1], args.format);
            return 0;
        }
        if (command == "download" && args.positional.empty()) {
            brenvik::cli::download(args.receiver);
            return 0;
        }
        if (command == "upload" && args.positional.empty()) {
            brenvik::cli::upload(args.receiver);
            return 0;
        }
        if (command == "test" && args.positional.size() == 1) {
            brenvik::cli::test_connection(args.positional[0], args.receiver);
            return 0;
        }
        std::cerr << USAGE;
        return 1;
    } catch (const std::exception& e) {
        // Error texts may quote a server: one line, and nothing the terminal would obey.
        std::cerr << "brenvik-tool: " << brenvik::escape_controls(e.what()) << '\n';
        return 1;
    }
}
