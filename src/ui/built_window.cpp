#include "ui/built_window.h"

#include "base/errors.h"
#include "base/log.h"
#include "settings/settings.h"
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
    name_icon_buttons(*window_);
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

Handler BuiltWindow::guarded(BuiltWindow& window, std::function<void()> body) {
    return [&window, body = std::move(body)](const SignalArgs&) {
        guard(body, [&window](const std::string& text) { window.show_error(text); });
    };
}

}  // namespace brenvik::ui
