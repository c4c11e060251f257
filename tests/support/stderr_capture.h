#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/log.h"

namespace brenvik::test {

// What is written to standard error while it lives: warnings and errors go there as plain lines
// unless a test starts the file logger. Given a level, messages from that level up are written
// too until it ends.
class StderrCapture {
public:
    explicit StderrCapture(std::optional<LogLevel> level = std::nullopt);
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture();

    // Ends the capture on the first call.
    const std::string& text();

private:
    bool level_set_ = false;
    bool done_ = false;
    std::string text_;
};

// How often `part` stands in `text`, overlapping ones counted.
size_t count_of(const std::string& text, const std::string& part);

}  // namespace brenvik::test
