/*
 * Starts the program in stages, and any stage can end it with status 1. First GTK must reach a
 * display, then the interface files must be installed, then the settings must load. A settings
 * file that cannot be read stops the program with a message. Any other settings error resets the
 * settings to their defaults and tells the user where the old file was kept; the program still
 * exits so that the next start uses the fresh settings. Only after all of these does the
 * application run.
 */
#include <gtk/gtk.h>
#include <gtkmm/dialog.h>
#include <gtkmm/main.h>

#include <filesystem>

#include "base/log.h"
#include "ui/app/application.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// No main window exists yet: the dialog needs a parent of its own.
void show_startup_message(const std::string& text) {
    Gtk::Dialog parent;
    show_dialog(DialogType::INFO, &parent, {.text = text});
}

}  // namespace

int start_app(int argc, char** argv) {
    if (!gtk_init_check(nullptr, nullptr)) {
        log("Cannot open the display.");
        return 1;
    }
    Gtk::Main::init_gtkmm_internals();
    // The error_code overload keeps a filesystem failure from throwing; such a failure counts as a
    // missing file.
    if (std::error_code ec; !std::filesystem::is_regular_file(resources_path() + "main.glade", ec)) {
        log("The interface files are missing: " + resources_path() +
            "main.glade not found. Reinstall the "
            "program or run it from its build folder.");
        return 1;
    }
    init_ui_layer();

    try {
        Settings::get_instance();
    } catch (const SettingsReadException& e) {
        show_startup_message(get_message("Error reading or writing program settings!") + "\n " + e.what());
        return 1;
    } catch (const SettingsException& e) {
        std::string text =
            std::string(e.what()) + " \n" + get_message("All setting were reset. Restart the program!");
        try {
            if (const auto kept = Settings::reset_to_default()) {
                text += "\n\n" + get_message("The previous settings file was kept as:") + "\n" + *kept;
            }
        } catch (const Error& reset_error) {
            text += "\n\n" + std::string(reset_error.what());
        }
        show_startup_message(text);
        return 1;
    }

    auto app = Application::create();
    return app->run(argc, argv);
}

}  // namespace brenvik::ui
