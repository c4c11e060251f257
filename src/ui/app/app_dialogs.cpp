#include "ui/app/application.h"

namespace brenvik::ui {

// A window that is open already comes to the front; a closed one is dropped once its signals
// have run, and the next command makes a new one.
template <class Window, class Make>
void Application::present_window(std::unique_ptr<Window>& slot, Make make) {
    if (!slot) {
        slot = make();
        slot->set_on_closed([&slot] { slot.reset(); });
        slot->show();
        return;
    }
    slot->present();
}

// The windows connect to the actions the menus already name.
void Application::init_dialog_actions() {
    connect_action("on_backup_tool_show", [this] {
        present_window(backup_dialog_, [this] {
            return BackupDialog::create(
                *main_window_, settings_,
                lifeline_.bind([this](const std::string& folder) { open_data(folder); }));
        });
    });
    connect_action("on_settings", [this] {
        present_window(settings_dialog_, [this] {
            return SettingsDialog::create(*main_window_, settings_,
                                          lifeline_.bind([this] { on_settings_applied(); }));
        });
    });
}

// The profile box follows the stored profiles; the current one stays selected, which refreshes
// the title and the pages for its receiver kind without reloading the lists.
void Application::on_settings_applied() {
    profile_combo_box_->remove_all();
    const Json profiles = settings_.profiles();
    for (const auto& [name, profile] : profiles.items()) {
        profile_combo_box_->append(name, name);
    }
    profile_combo_box_->set_active_id(settings_.current_profile());
    init_appearance(true);
}

}  // namespace brenvik::ui
