/*
 * Turns a brenvik-tool command line into an Arguments value and hands it, with the command word,
 * to a runner the caller supplies. run_tool checks that a command word exists, parses the words
 * after it and rejects any empty positional word. It then maps the runner's outcome to an exit
 * status: the runner's own status, or the usage and 1 when the runner declines. Any exception from
 * parsing or running is printed as one escaped line, with status 1.
 */
#include "arguments.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "base/text.h"

namespace brenvik::cli {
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

Arguments parse(int argc, char** argv) {
    Arguments args;
    // Starts at 2 because argv[1] is the command word; options and positional words may come in
    // any order after it, and a repeated option keeps its last value.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--format") {
            if (i + 1 >= argc) {
                throw std::invalid_argument("--format needs 4 or 5");
            }
            // Taking argv[++i] here keeps the value from being read as a positional word; the
            // check above throws when the option is the last word.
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

int run_tool(int argc, char** argv, const CommandRunner& run) {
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
        // An empty optional means the runner took neither this command nor this count of
        // positional words, so the usage follows.
        if (const auto status = run(command, args)) {
            return *status;
        }
        std::cerr << USAGE;
        return 1;
    } catch (const std::exception& e) {
        // Error texts may quote a server: one line, and nothing the terminal would obey.
        std::cerr << "brenvik-tool: " << escape_controls(e.what()) << '\n';
        return 1;
    }
}

}  // namespace brenvik::cli
