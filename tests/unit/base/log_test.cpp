/*
 * Tests the logger's three ways of writing. Before init_logger, only warnings and errors reach
 * standard error as bare lines. With the debug flag, a handled exception and its nested causes are
 * written through a format. After init_logger, lines at info and above go, time-stamped, both to
 * LOG_FILE in the working directory and to standard error.
 */
#include "base/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

#include "base/text.h"
#include "test_env.h"

namespace brenvik {
namespace {

// Without init_logger only warnings and errors reach standard error, as plain lines.
TEST(Log, DefaultWritesWarningsAndErrorsAsPlainLines) {
    testing::internal::CaptureStderr();
    log("quiet info", LogLevel::INFO);
    log("a warning", LogLevel::WARNING);
    log("an error");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "a warning\nan error\n");
}

TEST(Log, DebugFlagWritesTheTraceOfTheHandledFailure) {
    testing::internal::CaptureStderr();
    try {
        try {
            throw std::runtime_error("inner cause");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer failure"));
        }
    } catch (...) {
        // The output holds the current exception's text set into the format instead of the
        // message, then each nested cause on its own line indented by two spaces.
        log("not shown", LogLevel::ERROR, true, "Loading failed: {}");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Loading failed: outer failure\n  inner cause\n");
}

TEST(Log, InitLoggerWritesTimedLinesToFileAndStderr) {
    const auto folder = test::temp_folder("logs");
    // init_logger makes its file in the working directory, so the test moves into its own folder
    // to read it there.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    testing::internal::CaptureStderr();
    init_logger();
    log("now at info", LogLevel::INFO);
    log("debug stays out", LogLevel::DEBUG);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string file = read_text_utf8(folder + LOG_FILE);

    const std::regex lines(
        R"(\d\d-\d\d-\d\d \d\d:\d\d:\d\d Logging is enabled\.\n\d\d-\d\d-\d\d \d\d:\d\d:\d\d now at info\n)");
    EXPECT_TRUE(std::regex_match(file, lines)) << file;
    EXPECT_TRUE(std::regex_match(err, lines)) << err;
}

}  // namespace
}  // namespace brenvik
