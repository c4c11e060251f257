#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/dialog.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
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

    // Closes the window as the user's close would: hides it and tells the owner.
    void close();

protected:
    // `file` is a name in the resource folder, `window_id` the top-level in it. The handlers may
    // capture the derived object, which is not built yet: none of them runs before the
    // constructor of the derived class does. `objects` builds only those objects of a file that
    // holds more than one window (the top-level and what it uses); all when empty.
    BuiltWindow(const std::string& file, const std::string& window_id, Gtk::Window& parent,
                const Handlers& handlers, std::vector<std::string> objects = {});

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
    // `guarded` for one window, for its handler table: guarding(self)([&self] { ... }).
    static auto guarding(BuiltWindow& window) {
        return [&window](std::function<void()> body) { return guarded(window, std::move(body)); };
    }
    // The window's info bar and the label in it (its close handler calls hide_message):
    // show_message shows a text there (translated), replacing the last one, and show_error a
    // failure. Without an info bar both come as a message dialog over the window.
    void use_info_bar(const std::string& bar_id, const std::string& label_id);
    void show_message(const std::string& text, Gtk::MessageType type = Gtk::MESSAGE_INFO);
    void hide_message();
    // Shows a failure: in the info bar when the window has one, else as an error dialog over it.
    virtual void show_error(const std::string& text);

    // Guards callbacks from workers and idle sources that may come after the window is gone.
    Lifeline lifeline_;

private:
    void send_delete_event();

    Glib::RefPtr<Gtk::Builder> builder_;
    Gtk::Window* window_ = nullptr;
    Gtk::InfoBar* info_bar_ = nullptr;
    Gtk::Label* message_label_ = nullptr;
    std::function<void()> on_closed_;
};

// The one window of a kind that an owner keeps: `present` makes it with `make` when there is none
// (what `make` throws leaves the slot empty) and brings it to the front. When the user closes it, it is
// dropped once the signal that closed it has returned; `close` does the same from the owner's side, and the
// slot is free at once.
template <class W>
class WindowSlot {
public:
    template <class Make>
    W& present(Make&& make) {
        if (window_ && !window_->window().get_visible()) {
            close();  // closed by the user, not dropped yet: a new one comes
        }
        if (!window_) {
            window_ = make();
            window_->set_on_closed([this, made = window_.get()] {
                if (window_.get() == made) {
                    window_.reset();
                }
            });
        }
        window_->present();
        return *window_;
    }
    void close() {
        if (!window_) {
            return;
        }
        window_->window().hide();
        // Dropped at idle: this may run in a handler of the window itself.
        std::shared_ptr<W> closing(std::move(window_));
        run_idle([closing] {});
    }
    // Drops the window at once (its owner goes).
    void reset() { window_.reset(); }

    W* get() const { return window_.get(); }
    W* operator->() const { return window_.get(); }
    explicit operator bool() const { return window_ != nullptr; }

private:
    std::unique_ptr<W> window_;
};

// A dialog of a form that answers with a value and never runs a main loop of its own. OK, or
// closing the window, makes the value from the form (`make_value`); a refusal (EditError) is shown
// and the form stays open to be corrected, unless the window is going. Cancel answers nothing.
// The owner drops the dialog after the answer.
template <class T>
class FormDialog : public BuiltWindow {
public:
    using Answered = std::function<void(std::optional<T>)>;

protected:
    FormDialog(const std::string& file, const std::string& window_id, Gtk::Window& parent,
               const Handlers& handlers, Answered answered, std::vector<std::string> objects = {})
        : BuiltWindow(file, window_id, parent, handlers, std::move(objects)),
          answered_(std::move(answered)) {}

    // Connects the dialog's response; called by the derived constructor, once the form is set.
    void answer_on_response(Gtk::Dialog& dialog) {
        dialog.signal_response().connect([this](int response) { on_response(response); });
    }
    // The value of the form; throws EditError with the reason when the form makes none.
    virtual T make_value() = 0;

private:
    void on_response(int response) {
        if (response == Gtk::RESPONSE_CANCEL) {
            answered_(std::nullopt);
            return;
        }
        std::optional<T> value;
        try {
            value = make_value();
        } catch (const EditError& e) {
            if (response == Gtk::RESPONSE_DELETE_EVENT) {
                answered_(std::nullopt);  // the window is going: nothing to correct
            } else {
                show_error(e.what());
            }
            return;
        }
        answered_(std::move(value));
    }

    Answered answered_;
};

}  // namespace brenvik::ui
