#pragma once

#include <optional>
#include <string>

namespace brenvik::cli {

// The receiver commands run the editor's own transfer procedures with a profile of the user's
// config.json (the default profile unless one is named).
struct ReceiverOptions {
    std::optional<std::string> profile;
    std::optional<std::string> type;  // all, bouquets, satellites, webtv, picons
    bool no_http = false;
    bool keep_unused = false;
};

void download(const ReceiverOptions& options);
void upload(const ReceiverOptions& options);
// Prints "OK.  " and the receiver's answer; throws with the reason otherwise.
void test_connection(const std::string& what, const ReceiverOptions& options);

}  // namespace brenvik::cli
