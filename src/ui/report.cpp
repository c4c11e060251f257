/*
 * Turns a caught exception into the text the user sees, then passes it to a window's sink or,
 * without one, to the log.
 */
#include "ui/report.h"

#include "base/errors.h"
#include "base/log.h"

namespace brenvik::ui {

// Rethrowing lets one catch order sort the failure. A brenvik::Error gives its text without
// logging. Any other std::exception is logged and gives its what(). Anything else is logged and
// gives a fixed text.
std::string report_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.what();
    } catch (const std::exception& e) {
        log(e.what(), LogLevel::ERROR, true, "Unexpected error: {}");
        return e.what();
    } catch (...) {
        log("an exception of an unknown type", LogLevel::ERROR, true, "Unexpected error: {}");
        return "Unexpected error!";
    }
}

void report(const std::exception_ptr& error, const ErrorSink& sink) {
    const std::string text = report_text(error);
    if (sink) {
        sink(text);
    } else {
        log(text, LogLevel::ERROR);
    }
}

// Every exception, of any type, ends in report, so none leaves guard.
void guard(const std::function<void()>& body, const ErrorSink& sink) {
    try {
        body();
    } catch (...) {
        report(std::current_exception(), sink);
    }
}

}  // namespace brenvik::ui
