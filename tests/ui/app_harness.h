#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "ui/app/application.h"
#include "ui/dialogs.h"

namespace brenvik::test {

// Runs the real application with a command line. `body` runs on the main loop once the window
// is up and must end the run (quit or the close action); a run that does not end by itself is
// stopped after a generous limit and reported.
struct AppRun {
    int status = -1;
    bool activated = false;
    bool timed_out = false;
};

AppRun run_app(const Glib::RefPtr<ui::Application>& app, const std::vector<std::string>& args,
               const std::function<void(ui::Application&)>& body);

// Records the dialogs raised while it lives and answers each with `response`.
class DialogRecorder {
public:
    explicit DialogRecorder(int response = Gtk::RESPONSE_OK);
    ~DialogRecorder();
    std::vector<ui::DialogRequest> requests;
    int response;
    // The answer to the question about unsaved edits (Save YES, Discard NO, Cancel CANCEL), when
    // it differs from `response`.
    std::optional<int> unsaved_response;
    // What the user types or chooses, one per input or chooser dialog, in order.
    std::deque<std::string> texts;
};

// The toolkit's settings that the settings of the program change (dark mode, themes, font), back
// as they were when the guard ends.
class ScopedGtkSettings {
public:
    ScopedGtkSettings();
    ScopedGtkSettings(const ScopedGtkSettings&) = delete;
    ScopedGtkSettings& operator=(const ScopedGtkSettings&) = delete;
    ~ScopedGtkSettings();

private:
    bool prefer_dark_;
    Glib::ustring theme_;
    Glib::ustring icon_theme_;
    Glib::ustring font_;
};

// A satellites file of one satellite.
constexpr const char* ONE_SATELLITE = "<satellites><sat name=\"19.2E\" position=\"192\"/></satellites>\n";

// The names of the lists' bouquets in tree order; none without a document.
std::vector<std::string> bouquet_names(ui::Application& a);

// The settings file of the test's HOME.
void write_config(const std::string& json);
Json read_config();

}  // namespace brenvik::test
