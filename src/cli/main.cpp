// brenvik-tool: the editor's readers and writers from the command line, for people who maintain
// settings packs and for scripts.
#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/file_set.h"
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

enum class Kind { ENIGMA, NEUTRINO };

// The receiver kind of a settings folder: Enigma2 holds lamedb or lamedb5, Neutrino services.xml.
// An update of the folder that a killed run left unfinished is finished first, so the folder reads
// as one set.
Kind kind_of(const std::string& folder) {
    brenvik::recover_file_set(folder);
    if (brenvik::cli::is_enigma_folder(folder)) {
        return Kind::ENIGMA;
    }
    if (brenvik::cli::is_neutrino_folder(folder)) {
        return Kind::NEUTRINO;
    }
    throw std::invalid_argument("no receiver settings (lamedb, lamedb5 or services.xml) in " + folder);
}

void refuse_format(const Arguments& args) {
    if (args.format) {
        throw std::invalid_argument("--format applies to Enigma2 settings only");
    }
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
            const auto& folder = args.positional[0];
            if (kind_of(folder) == Kind::NEUTRINO) {
                refuse_format(args);
                std::cout << brenvik::cli::neutrino_info(folder).dump(2) << '\n';
            } else {
                std::cout << brenvik::cli::enigma_info(folder, args.format).dump(2) << '\n';
            }
            return 0;
        }
        if (command == "convert" && args.positional.size() == 2) {
            const auto& source = args.positional[0];
            if (kind_of(source) == Kind::NEUTRINO) {
                refuse_format(args);
                brenvik::cli::neutrino_convert(source, args.positional[1]);
            } else {
                brenvik::cli::enigma_convert(source, args.positional[1], args.format);
            }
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
