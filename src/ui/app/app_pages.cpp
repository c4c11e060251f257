/*
 * Shows or hides the main window's tool pages and builds their tools on demand. Each entry of
 * PAGE_SWITCHES becomes a stateful application action whose toggle writes the stored flag and sets
 * its box's visibility; update_page_visibility applies the stored flags again, also hiding
 * enigma_only pages while is_enigma is false. A page's tool object is made from its factory the
 * first time its box is realized, and every such page shares one PageContext. on_visible_page
 * adapts the toolbar and favourites pane to the stack child on show, and with_pages_saved chains
 * every built page's before_close ahead of a closing step.
 */
#include "base/log.h"
#include "ui/app/application.h"
#include "ui/report.h"

namespace brenvik::ui {
namespace {

// Visibility switch, its settings key and the page it shows.
struct PageSwitch {
    // Serves both as the settings key and as the name of the application action that toggles the
    // page.
    const char* key;
    // Builder id of the box whose visibility follows the switch; it is also the key of the page's
    // factory and tool page.
    const char* box_id;
    // When true, the action's enabled state follows is-enigma, and update_page_visibility keeps
    // the box hidden while the profile is not Enigma2, whatever the stored flag says.
    bool enigma_only;
};

constexpr PageSwitch PAGE_SWITCHES[] = {
    {"show_bouquets", "services_frame", false},
    {"show_satellites", "satellite_box", false},
    {"show_picons", "picon_box", false},
    {"show_epg", "epg_box", true},
    {"show_timers", "timers_box", true},
    {"show_recordings", "recordings_box", true},
    {"show_ftp", "ftp_box", false},
    {"show_control", "control_box", true},
};

}  // namespace

void Application::init_page_actions() {
    for (const auto& page : PAGE_SWITCHES) {
        // A missing or non-boolean value counts as shown, so a settings file with a string under
        // the key still gives a valid initial state.
        const Json stored = settings_.get(page.key, true);
        auto action =
            Gio::SimpleAction::create_bool(page.key, stored.is_boolean() ? stored.get<bool>() : true);
        const std::string key = page.key;
        const std::string box_id = page.box_id;
        // With a change-state handler connected, the action does not change its own state;
        // on_page_toggled must call set_state, or the menu check would never move.
        action->signal_change_state().connect([this, action, key, box_id](const Glib::VariantBase& value) {
            on_page_toggled(action, value, key, box_id);
        });
        add_action(action);
        page_actions_[key] = action;
        if (page.enigma_only) {
            // bindings_ holds the binding; each later change of is-enigma is copied into the
            // action's enabled state.
            bindings_.push_back(
                Glib::Binding::bind_property(property_is_enigma(), action->property_enabled()));
        }
    }
}

void Application::on_page_toggled(const Glib::RefPtr<Gio::SimpleAction>& action,
                                  const Glib::VariantBase& value, const std::string& key,
                                  const std::string& box_id) {
    const bool visible = Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(value).get();
    // State first, so the menu check matches before the setting is written and the box is shown.
    action->set_state(value);
    settings_.add(key, visible);
    get_widget<Gtk::Widget>(builder_, box_id).set_visible(visible);
}

// Called on idle after set_profile; the stored flags are left unchanged, so an Enigma-only page
// comes back when an Enigma2 profile is selected again.
void Application::update_page_visibility() {
    for (const auto& page : PAGE_SWITCHES) {
        const Json stored = settings_.get(page.key, true);
        const bool wanted = stored.is_boolean() ? stored.get<bool>() : true;
        get_widget<Gtk::Widget>(builder_, page.box_id)
            .set_visible(wanted && (!page.enigma_only || is_enigma()));
    }
}

// The state changes at once, but the box is shown on idle through the lifeline, so nothing runs
// after the application has ended; this visibility is never stored.
void Application::on_telnet_show(const Glib::RefPtr<Gio::SimpleAction>& action,
                                 const Glib::VariantBase& value) {
    const bool visible = Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(value).get();
    action->set_state(value);
    run_idle(lifeline_.bind(
        [this, visible] { get_widget<Gtk::Widget>(builder_, "telnet_box").set_visible(visible); }));
}

void Application::on_visible_page() {
    // A stack child whose name page_from_name does not know is treated as the info page.
    page_ = page_from_name(std::string(stack_->get_visible_child_name())).value_or(Page::INFO);
    fav_paned_->set_visible(fav_pages_.contains(page_));
    // Save applies to the services and satellite pages only; undo and redo only to the services
    // page.
    save_tool_button_->set_visible(page_ == Page::SERVICES || page_ == Page::SATELLITE);
    for (const char* id : {"undo_tool_button", "redo_tool_button"}) {
        get_widget<Gtk::Widget>(builder_, id).set_visible(page_ == Page::SERVICES);
    }
    // Listeners run after the toolbar and panes already match the new page.
    signal_page_changed.emit(page_);
}

// Replacing a factory affects only boxes not yet realized: on_page_box_realize ignores a box that
// already has its page.
void Application::register_page_factory(const std::string& box_id, ToolPageFactory factory) {
    page_factories_[box_id] = std::move(factory);
}

// nullptr until the box has been realized and its factory returned a page.
ToolPage* Application::tool_page(const std::string& box_id) const {
    auto it = tool_pages_.find(box_id);
    return it == tool_pages_.end() ? nullptr : it->second.get();
}

// Compares the stack's visible child with each page's box, so a page counts only when its box is
// itself the stack child; the other pages give nullptr.
ToolPage* Application::visible_tool_page() const {
    const Gtk::Widget* child = stack_->get_visible_child();
    for (const auto& [box_id, page] : tool_pages_) {
        if (child == &get_widget<Gtk::Widget>(builder_, box_id)) {
            return page.get();
        }
    }
    return nullptr;
}

// tool_pages_ is ordered by box id; with pages epg_box and ftp_box the loop wraps ftp_box first,
// so calling then asks epg_box, whose answer asks ftp_box, whose answer runs the original step. A
// page that never calls its continuation stops the chain; with no pages, then runs at once.
void Application::with_pages_saved(std::function<void()> then) {
    // Each page asks in turn; the last one's answer lets `then` run.
    for (auto it = tool_pages_.rbegin(); it != tool_pages_.rend(); ++it) {
        then = [page = it->second.get(), then = std::move(then)] { page->before_close(then); };
    }
    then();
}

void Application::on_page_box_realize(const std::string& box_id) {
    // Realize can fire again (the box hidden and shown), and this check keeps it to one tool page
    // per box.
    if (tool_pages_.contains(box_id)) {
        return;
    }
    auto factory = page_factories_.find(box_id);
    if (factory == page_factories_.end()) {
        return;  // this page has no tool yet
    }
    // Built on the first realized page and shared by all later ones; its callbacks route messages
    // to the info bar and action groups to D-Bus.
    if (!page_context_) {
        page_context_ = std::make_unique<PageContext>(PageContext{
            settings_,
            *main_window_,
            [this](const std::string& text) { show_error_message(text); },
            [this](const std::string& text, Gtk::MessageType type) { show_info_message(text, type); },
            [this](const std::string& group, const Glib::RefPtr<Gio::ActionGroup>& actions) {
                export_page_actions(group, actions);
            },
        });
    }
    auto page = factory->second(*page_context_);
    // A null page stores nothing, so the next realize of the box asks the factory again.
    if (!page) {
        return;
    }
    auto& box = get_widget<Gtk::Box>(builder_, box_id);
    box.pack_start(page->widget(), true, true);
    page->widget().show();
    // tool_pages_ owns the page while its widget sits in the box; the destructor clears them
    // before deleting the window.
    tool_pages_[box_id] = std::move(page);
}

// Without a D-Bus connection the group is not exported; an export failure is reported in the info
// bar, and the kept ids let on_shutdown unexport the groups.
void Application::export_page_actions(const std::string& group,
                                      const Glib::RefPtr<Gio::ActionGroup>& actions) {
    // Beside the application's own actions: /org/brenvik/Brenvik/satellites.
    if (auto connection = get_dbus_connection()) {
        guard(
            [&] {
                page_exports_.push_back(
                    connection->export_action_group(get_dbus_object_path() + "/" + group, actions));
            },
            [this](const std::string& text) { show_error_message(text); });
    }
}

void Application::on_data_paned_realize() {
    int width = data_paned_->get_allocated_width();
    // An unallocated paned reports a width of 1, so the window's width is used instead.
    if (width < 2) {
        width = main_window_->get_width();
    }
    // For a width of 1000, the data paned splits at 500 and the favourites paned at 270.
    data_paned_->set_position(width / 2);
    fav_paned_->set_position(static_cast<int>(width * 0.27));
}

}  // namespace brenvik::ui
