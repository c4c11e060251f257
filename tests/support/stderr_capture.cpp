/*
 * Redirects standard error into a buffer through googletest's capture hooks, optionally setting
 * the log level for its life, and keeps the captured text after the first read.
 */
#include "stderr_capture.h"

#include <gtest/gtest.h>

namespace brenvik::test {

StderrCapture::StderrCapture(std::optional<LogLevel> level) {
    if (level) {
        set_log_level(*level);
        level_set_ = true;
    }
    testing::internal::CaptureStderr();
}

StderrCapture::~StderrCapture() {
    // Ends the capture even when no test read the text, so standard error flows normally again.
    text();
    if (level_set_) {
        set_log_level(LogLevel::WARNING);
    }
}

const std::string& StderrCapture::text() {
    if (!done_) {
        text_ = testing::internal::GetCapturedStderr();
        done_ = true;
    }
    return text_;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) {
        ++count;
    }
    return count;
}

}  // namespace brenvik::test
