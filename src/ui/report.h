#pragma once

#include <exception>
#include <functional>
#include <string>

namespace brenvik::ui {

// The one error policy of the window layer. A brenvik::Error is a failure the user can act on
// (an unreadable file, a refused edit): its text is shown as it is. Anything else is a fault of
// the program: it is logged with its trace and still shown, so that no failure passes in silence.
// The handler marshaller of the UI files, the guards of actions and windows, the list commands
// and every worker's result go through here.

// Where a window shows a failure: its info bar, or the main window's.
using ErrorSink = std::function<void(const std::string& text)>;

// The text the user sees for a failure (an unexpected one is logged on the way).
std::string report_text(const std::exception_ptr& error);

// Shows a failure through `sink`; logs it when there is no sink.
void report(const std::exception_ptr& error, const ErrorSink& sink);

// Runs `body`, reporting what it throws.
void guard(const std::function<void()>& body, const ErrorSink& sink);

}  // namespace brenvik::ui
