// brenvik-tool-receiver: the receiver commands of brenvik-tool, which runs this program for them.
#include "arguments.h"
#include "base/log.h"

// Takes only the receiver commands, with the argv that brenvik-tool passes on, so parsing and
// error reporting are the same run_tool in both programs.
int main(int argc, char** argv) {
    brenvik::set_log_level(brenvik::LogLevel::CRITICAL);
    return brenvik::cli::run_tool(
        argc, argv,
        [](const std::string& command, const brenvik::cli::Arguments& args) -> std::optional<int> {
            if (command == "download" && args.positional.empty()) {
                brenvik::cli::download(args.receiver);
                return 0;
            }
            if (command == "upload" && args.positional.empty()) {
                brenvik::cli::upload(args.receiver);
                return 0;
            }
            // test takes exactly one positional word, the connection kind, and test_connection
            // checks it.
            if (command == "test" && args.positional.size() == 1) {
                brenvik::cli::test_connection(args.positional[0], args.receiver);
                return 0;
            }
            return std::nullopt;
        });
}
