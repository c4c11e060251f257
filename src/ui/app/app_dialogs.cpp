#include "ui/app/application.h"

namespace brenvik::ui {

// The windows connect to the actions the menus already name. A window that is open already
// comes to the front; a closed one is dropped once its signals have run, and the next command
// makes a new one.
void Application::init_dialog_actions() {
    connect_action("on_backup_tool_show", [this] {
        backup_dialog_.present([this] {
            BackupDialog::Frame frame;
            frame.open_data = lifeline_.bind([this](const std::string& folder) { open_data(folder); });
            frame.with_data_saved = [this](std::function<void()> then) { with_data_saved(std::move(then)); };
            return BackupDialog::create(*main_window_, settings_, std::move(frame));
        });
    });
    connect_action("on_settings", [this] {
        settings_dialog_.present([this] {
            SettingsDialog::Frame frame;
            frame.applied = lifeline_.bind([this] { on_settings_applied(); });
            frame.lists_unsaved = [this] { return lists_->has_unsaved_changes(); };
            return SettingsDialog::create(*main_window_, settings_, std::move(frame));
        });
    });
    connect_action("on_download", [this] {
        with_data_saved([this] {
            download_dialog_.present([this] {
                return DownloadDialog::create(*main_window_, settings_, transfers_, download_frame());
            });
        });
    });
}

// The profile box follows the stored profiles. The lists stay as they are while their profile is
// still there with the same receiver kind; a profile that went (removed or renamed) gives way to
// the one the settings window made current, whose data is loaded when the window showed data;
// another receiver kind empties the lists, as they were read for the other kind.
void Application::on_settings_applied() {
    const std::string shown = profile_combo_box_->get_active_id();
    profile_combo_box_->remove_all();
    const Json profiles = settings_.profiles();
    for (const auto& [name, profile] : profiles.items()) {
        profile_combo_box_->append(name, name);
    }
    const std::string current = settings_.current_profile();
    // The same profile selected again is no change, so the box's handler leaves the lists.
    profile_combo_box_->set_active_id(current);
    const bool other_profile = !shown.empty() && shown != current;
    const bool other_kind = settings_.setting_type() != s_type_;
    set_profile(current);
    if (other_kind) {
        lists_->clear();
    } else if (other_profile && lists_->document()) {
        open_data();
    }
    init_appearance(true);
    lists_->apply_undo_limit();
    if (download_dialog_) {
        download_dialog_->fill();
    }
}

}  // namespace brenvik::ui
