#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>
#include <vector>

#include "base/main_loop.h"
#include "ui/builder.h"

namespace brenvik {
class Settings;
}

namespace brenvik::ui {

// The base of every window of its own (dialogs, tool windows): it builds one UI file of the
// resource folder with the owner's handler table, looks widgets up by id and type, and owns the
// top-level, which goes with it. It presents without a nested main loop: closing the window
// (its close button, or Escape) hides it and tells the owner, who then drops the object.
class BuiltWindow {
public:
    BuiltWindow(const BuiltWindow&) = delete;
    BuiltWindow& operator=(const BuiltWindow&) = delete;
    virtual ~BuiltWindow();

    Gtk::Window& window() { return *window_; }
    void present() { window_->present(); }

    // Runs on the main loop after the user closed the window; the owner may drop the object
    // there.
    void set_on_closed(std::function<void()> closed) { on_closed_ = std::move(closed); }

protected:
    // `file` is a name in the resource folder, `window_id` the top-level in it. The handlers may
    // capture the derived object, which is not built yet: none of them runs before the
    // constructor of the derived class does. `objects` builds only those objects of a file that
    // holds more than one window (the top-level and what it uses); all when empty.
    BuiltWindow(const std::string& file, const std::string& window_id, Gtk::Window& parent,
                const Handlers& handlers, std::vector<std::string> objects = {});

    // Closes the window as the user's close would: hides it and tells the owner.
    void close();

    template <class T>
    T& widget(const std::string& id) const {
        return get_widget<T>(builder_, id);
    }
    template <class T>
    Glib::RefPtr<T> object(const std::string& id) const {
        return get_object<T>(builder_, id);
    }

    // The window's size kept in a setting: restore_size takes it when there is one,
    // store_size puts the current size there (on every resize).
    void restore_size(const Settings& settings, const std::string& key);
    void store_size(Settings& settings, const std::string& key);

    // A handler that runs `body`; what it throws is reported (ui/report.h) to the window's
    // show_error. Handlers are built before the window is; the error is
    // shown when a signal comes, by then the window is whole.
    static Handler guarded(BuiltWindow& window, std::function<void()> body);
    // Shows a failure in the window itself (its info bar).
    virtual void show_error(const std::string& text) = 0;

    // Guards callbacks from workers and idle sources that may come after the window is gone.
    Lifeline lifeline_;

private:
    void send_delete_event();

    Glib::RefPtr<Gtk::Builder> builder_;
    Gtk::Window* window_ = nullptr;
    std::function<void()> on_closed_;
};

}  // namespace brenvik::ui
