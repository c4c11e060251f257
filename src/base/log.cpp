/*
 * Routes every message of the program through one spdlog logger registered under LOGGER_NAME.
 * Until init_logger runs, main_logger lazily registers a default logger that writes bare messages
 * to standard error at warning level and above. init_logger replaces it with one that writes
 * timestamped lines to LOG_FILE and standard error from info level. logger_mutex guards both the
 * creation and the replacement. log can fill a format with the trace that current_exception_trace
 * builds from an exception and the exceptions nested in it.
 */
#include "base/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>

namespace brenvik {
namespace {

// Held around lookup-and-register in main_logger and drop-and-register in init_logger, so two
// threads cannot both register under the same name.
std::mutex logger_mutex;

std::shared_ptr<spdlog::logger> make_default_logger() {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>(LOGGER_NAME, sink);
    logger->set_pattern("%v");
    logger->set_level(spdlog::level::warn);
    return logger;
}

std::shared_ptr<spdlog::logger> main_logger() {
    std::lock_guard lock(logger_mutex);
    auto logger = spdlog::get(LOGGER_NAME);
    if (!logger) {
        logger = make_default_logger();
        spdlog::register_logger(logger);
    }
    return logger;
}

spdlog::level::level_enum to_spdlog(LogLevel level) {
    switch (level) {
        case LogLevel::DEBUG:
            return spdlog::level::debug;
        case LogLevel::INFO:
            return spdlog::level::info;
        case LogLevel::WARNING:
            return spdlog::level::warn;
        case LogLevel::ERROR:
            return spdlog::level::err;
        case LogLevel::CRITICAL:
            return spdlog::level::critical;
    }
    // Reached only for a value outside the listed cases; such a message goes out as an error.
    return spdlog::level::err;
}

void append_trace(const std::exception& e, std::string& out, int depth) {
    if (!out.empty()) {
        out += '\n';
    }
    // Two spaces per nesting level: the outer exception at column 0, the one it wraps at 2, and so
    // on.
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += e.what();
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& nested) {
        append_trace(nested, out, depth + 1);
    } catch (...) {
        // A nested exception not derived from std::exception has no text, so a placeholder line
        // stands for it.
        out += "\n(unknown exception)";
    }
}

}  // namespace

std::string current_exception_trace() {
    auto current = std::current_exception();
    if (!current) {
        return {};
    }
    std::string out;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        append_trace(e, out, 0);
    } catch (...) {
        out = "(unknown exception)";
    }
    return out;
}

void log(std::string_view message, LogLevel level, bool debug, std::string_view format) {
    std::string text(message);
    if (debug) {
        auto trace = current_exception_trace();
        // The view points into `trace`, which lives until the end of this block.
        const std::string_view filler = trace.empty() ? message : std::string_view(trace);
        text.assign(format);
        // Only the first "{}" is filled; a format without one gets the filler appended.
        if (auto pos = text.find("{}"); pos != std::string::npos) {
            text.replace(pos, 2, filler);
        } else {
            text += filler;
        }
    }
    // The text goes in as an argument of "{}", so braces inside it are not read as format fields.
    main_logger()->log(to_spdlog(level), "{}", text);
}

void set_log_level(LogLevel level) {
    main_logger()->set_level(to_spdlog(level));
}

void init_logger() {
    std::lock_guard lock(logger_mutex);
    spdlog::drop(LOGGER_NAME);
    auto file_sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(LOG_FILE);
    auto err_sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>(LOGGER_NAME, spdlog::sinks_init_list{file_sink, err_sink});
    logger->set_pattern("%d-%m-%C %H:%M:%S %v");  // %C: two-digit year
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    spdlog::register_logger(logger);
    logger->info("Logging is enabled.");
}

}  // namespace brenvik
