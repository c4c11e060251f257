#include "ui/built_window.h"

#include "base/errors.h"
#include "base/log.h"
#include "settings/settings.h"
#include "ui/dialogs.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {

BuiltWindow::BuiltWindow(const std::string& file, const std::string& window_id, Gtk::Window& parent,
                         const Handlers& handlers, std::vector<std::string> objects)
    : builder_(get_builder(resources_path() + file, handlers, {.objects = std::move(objects)})) {
    window_ = &get_widget<Gtk::Window>(builder_, window_id);
    window_->set_transient_for(parent);
    window_->signal_delete_event().connect(
        [this](GdkEventAny*) {
            close();
            return true;
        },
        false);
    // Escape closes the window as a dialog's does: after the widgets inside, so that a cell being
    // edited or an open popup takes it first.
    window_->signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            if (event->keyval != GDK_KEY_Escape ||
                (event->state & gtk_accelerator_get_default_mod_mask()) != 0 || !window_->get_visible()) {
                return false;
            }
            send_delete_event();
            return true;
        },
        true);
    name_icon_buttons(*window_);
}

// What the window manager's close button sends, handled at once: the window is hidden (or
// stays, when a handler refuses) before the next key comes.
void BuiltWindow::send_delete_event() {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_->gobj()));
    if (!gdk_window) {
        return;
    }
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gdk_window));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void BuiltWindow::close() {
    window_->hide();
    if (on_closed_) {
        run_idle(lifeline_.bind([this] {
            // A copy: the owner may drop this object, and with it on_closed_, in the call.
            const auto closed = on_closed_;
            closed();
        }));
    }
}

BuiltWindow::~BuiltWindow() {
    delete window_;  // a top-level from the builder belongs to its owner
}

void BuiltWindow::restore_size(const Settings& settings, const std::string& key) {
    const Json size = settings.get(key);
    if (size.is_array() && size.size() == 2 && size[0].is_number_integer() && size[1].is_number_integer()) {
        const int width = size[0].get<int>();
        const int height = size[1].get<int>();
        if (width > 0 && height > 0) {
            window_->resize(width, height);
        }
    }
}

void BuiltWindow::store_size(Settings& settings, const std::string& key) {
    int width = 0;
    int height = 0;
    window_->get_size(width, height);
    settings.add(key, Json::array({width, height}));
}

void BuiltWindow::use_info_bar(const std::string& bar_id, const std::string& label_id) {
    info_bar_ = &widget<Gtk::InfoBar>(bar_id);
    message_label_ = &widget<Gtk::Label>(label_id);
}

void BuiltWindow::show_message(const std::string& text, Gtk::MessageType type) {
    if (!info_bar_) {
        show_message_async(type == Gtk::MESSAGE_ERROR ? DialogType::ERROR : DialogType::INFO, window_,
                           get_message(text));
        return;
    }
    // Hidden first, so that a screen reader announces the new text.
    info_bar_->hide();
    message_label_->set_text(get_message(text));
    info_bar_->set_message_type(type);
    info_bar_->show();
}

void BuiltWindow::hide_message() {
    if (info_bar_) {
        info_bar_->hide();
    }
}

void BuiltWindow::show_error(const std::string& text) {
    show_message(text, Gtk::MESSAGE_ERROR);
}

Handler BuiltWindow::guarded(BuiltWindow& window, std::function<void()> body) {
    return [&window, body = std::move(body)](const SignalArgs&) {
        guard(body, [&window](const std::string& text) { window.show_error(text); });
    };
}

}  // namespace brenvik::ui
