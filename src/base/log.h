#pragma once

#include <string>
#include <string_view>

namespace brenvik {

enum class LogLevel { DEBUG, INFO, WARNING, ERROR, CRITICAL };

inline constexpr const char* LOGGER_NAME = "main_logger";
inline constexpr const char* LOG_FILE = "brenvik.log";

// Writes the message at the given level. With `debug` set, writes instead `format` with its "{}"
// filled by the trace of the exception being handled (the message itself when there is none).
void log(std::string_view message, LogLevel level = LogLevel::ERROR, bool debug = false,
         std::string_view format = "{}");

// Sends the log at level information to LOG_FILE in the working folder and to standard error,
// each line prefixed with the time. Without it, only warnings and errors reach standard error.
void init_logger();

// Messages below this level are not written (command-line tools keep the readers quiet).
void set_log_level(LogLevel level);

// The trace of the exception being handled: its text and those of the exceptions nested in it.
std::string current_exception_trace();

}  // namespace brenvik
