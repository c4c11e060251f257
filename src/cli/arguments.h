#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "receiver_commands.h"

namespace brenvik::cli {

// The command line of brenvik-tool after its command word.
struct Arguments {
    std::vector<std::string> positional;
    std::optional<int> format;
    ReceiverOptions receiver;
};

// Runs a command: its exit status, or nothing when the command or its arguments are not the
// ones it takes (the usage is printed then). Throws with the text the user sees.
using CommandRunner = std::function<std::optional<int>(const std::string& command, const Arguments& args)>;

// The whole of a brenvik-tool process after its set-up: parses argv, runs the command and turns
// a wrong command line into the usage and a failure into "brenvik-tool: WHY" (status 1).
int run_tool(int argc, char** argv, const CommandRunner& run);

}  // namespace brenvik::cli
