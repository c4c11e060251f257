/*
 * Routes messages to the info bar and keeps the window's size for the next start. Configure events
 * record the last size while neither maximised nor full screen; entering either state stores that
 * size, and closing an unmaximised window stores its current size. on_close_app then runs the data
 * save questions and the pages' before_close before quitting, asking first while data are still
 * loading.
 */
#include "base/log.h"
#include "ui/app/application.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

constexpr auto FULL_STATES = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;

}  // namespace

void Application::show_error_message(const std::string& text) {
    show_info_message(text, Gtk::MESSAGE_ERROR);
}

void Application::show_info_message(const std::string& text, Gtk::MessageType type) {
    // Hidden first, so a bar already shown is shown again with the new type; text goes through
    // get_message and runs on idle.
    run_idle(lifeline_.bind([this, text, type] {
        info_bar_->hide();
        info_label_->set_text(get_message(text));
        info_bar_->set_message_type(type);
        info_bar_->show();
    }));
}

void Application::on_info_bar_close() {
    info_bar_->hide();
}

bool Application::on_configure(GdkEventConfigure*) {
    // Remember the size of the window as the user sized it, not as maximised or full screen.
    auto window = main_window_->get_window();
    if (window && (gdk_window_get_state(window->gobj()) & FULL_STATES) == 0) {
        int width = 0;
        int height = 0;
        main_window_->get_size(width, height);
        normal_size_ = {width, height};
    }
    // False lets the default handling of the event go on.
    return false;
}

bool Application::on_main_window_state(GdkEventWindowState* event) {
    // Stored on entering the full state, since on_close_app skips storing while maximised; the
    // start size from the settings seeds normal_size_.
    if (event && (event->new_window_state & FULL_STATES) && normal_size_) {
        store_window_size(normal_size_->first, normal_size_->second);
    }
    return false;
}

void Application::store_window_size(int width, int height) {
    settings_.add("window_size", Json::array({width, height}));
}

bool Application::on_close_app() {
    // Returning true stops GTK's default destroy of the window; the application always ends
    // through quit() instead.
    if (quitting_) {
        return true;
    }
    if (!main_window_->is_maximized()) {
        int width = 0;
        int height = 0;
        main_window_->get_size(width, height);
        store_window_size(width, height);
    }
    const auto close = lifeline_.bind([this] {
        with_data_saved(lifeline_.bind([this] {
            with_pages_saved(lifeline_.bind([this] {
                quitting_ = true;
                run_idle(lifeline_.bind([this] { quit(); }));
            }));
        }));
    });
    // An active spinner means data are loading; the user must confirm before the closing chain
    // starts.
    if (!services_load_spinner_->property_active()) {
        close();
        return true;
    }
    ask_async(main_window_,
              get_message("Data loading in progress!") + "\n\n\t" + get_message("Are you sure?"),
              [close](bool yes) {
                  if (yes) {
                      close();
                  }
              });
    return true;
}

}  // namespace brenvik::ui
