// brenvik-tool: the editor's readers and writers from the command line, for people who maintain
// settings packs and for scripts.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "arguments.h"
#include "base/byte_block.h"
#include "base/log.h"
#include "commands.h"

namespace {

constexpr const char* RECEIVER_TOOL = "brenvik-tool-receiver";

// The program of the receiver commands: beside this one in a build folder, else where it is
// installed.
std::string receiver_tool() {
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    if (length > 0 && static_cast<size_t>(length) < self.size()) {
        self.resize(static_cast<size_t>(length));
        const std::string beside = self.substr(0, self.rfind('/') + 1) + RECEIVER_TOOL;
        if (access(beside.c_str(), X_OK) == 0) {
            return beside;
        }
    }
    return BRENVIK_RECEIVER_TOOL;
}

// The receiver commands run in a program of their own: the network and secret-store libraries
// they need take longer to load than `info` takes to read a large folder. Returns only on failure.
[[noreturn]] void run_receiver_tool(char** argv) {
    const std::string path = receiver_tool();
    argv[0] = const_cast<char*>(path.c_str());
    execv(path.c_str(), argv);
    throw std::runtime_error("cannot run " + path + ": " + std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
    // A run reads a whole folder at once: some 60 MB of heap for 100,000 services, growing with
    // them. The step is address space; only what is used becomes memory.
    brenvik::grow_heap_in_huge_pages(size_t{256} << 20);
    // The readers' notes about single lines stay out of the way; failures are reported below.
    brenvik::set_log_level(brenvik::LogLevel::CRITICAL);
    return brenvik::cli::run_tool(
        argc, argv,
        [&](const std::string& command, const brenvik::cli::Arguments& args) -> std::optional<int> {
            if (command == "info" && args.positional.size() == 1) {
                std::cout << brenvik::cli::info(args.positional[0], args.format).dump(2) << '\n';
                return 0;
            }
            if (command == "convert" && args.positional.size() == 2) {
                brenvik::cli::convert(args.positional[0], args.positional[1], args.format);
                return 0;
            }
            if (command == "download" || command == "upload" || command == "test") {
                run_receiver_tool(argv);
            }
            return std::nullopt;
        });
}
