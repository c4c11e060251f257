/*
 * Keeps the profile box and the settings' current profile in step. init_profiles fills the box at
 * startup and, when the last session is to be restored, selects its profile and arranges for its
 * bouquet to be reopened after the first data load. on_profile_changed handles a selection in the
 * box, asking to save edits before another profile's data is loaded. set_profile makes a profile
 * current and schedules the title and page visibility updates on idle; reverting_profile_ lets the
 * box be put back without that counting as a new choice.
 */
#include "base/log.h"
#include "ui/app/application.h"
#include "ui/columns.h"
#include "ui/resources.h"

namespace brenvik::ui {

void Application::init_profiles() {
    profile_combo_box_->remove_all();
    const Json profiles = settings_.profiles();
    for (const auto& [name, profile] : profiles.items()) {
        profile_combo_box_->append(name, name);
    }
    if (!settings_.load_last_config()) {
        // Selecting the current profile loads nothing: the window starts with the info panel.
        profile_combo_box_->set_active_id(settings_.current_profile());
        return;
    }
    // A missing or non-object last_config gives an empty profile name.
    const Json last = settings_.get("last_config", Json::object());
    const std::string last_profile =
        last.is_object() ? last.value("last_profile", std::string()) : std::string();
    const bool has_bouquet = last.is_object() && last.contains("last_bouquet") &&
                             last["last_bouquet"].is_string() &&
                             !last["last_bouquet"].get<std::string>().empty();
    // Disconnecting first keeps a single connection; reopen_last_bouquet disconnects it again, so
    // only the first load reopens the bouquet.
    if (has_bouquet) {
        last_bouquet_connection_.disconnect();
        last_bouquet_connection_ = signal_data_load_done.connect(
            [this](const std::string& profile) { reopen_last_bouquet(profile); });
    }
    profile_combo_box_->set_active_id(last_profile);
    if (last_profile == settings_.default_profile()) {
        // Selecting the profile that is already current changes nothing, so load it here.
        open_data();
    }
}

// Another profile shows another data folder: the lists' unsaved edits are offered a save (into
// the profile they belong to) first, and keeping them puts the box back on that profile.
void Application::on_profile_changed() {
    // Set while put_back selects the old profile, so that selection is not taken for a new choice.
    if (reverting_profile_) {
        return;
    }
    const std::string name = profile_combo_box_->get_active_text();
    if (name.empty()) {
        return;
    }
    const std::string current = settings_.current_profile();
    // The name is made current only if a stored profile still has it; data are reloaded and
    // listeners told only when it differs from the profile current at the time of the choice.
    const auto change = [this, name, current] {
        if (settings_.profiles().contains(name)) {
            set_profile(name);
        }
        if (name != current) {
            open_data();
            signal_profile_changed.emit();
        }
    };
    if (name == current) {
        change();
        return;
    }
    // Runs when the save question is declined or the profiles changed meanwhile, returning the box
    // to the profile the unsaved lists belong to.
    const auto put_back = lifeline_.bind([this, current] {
        reverting_profile_ = true;
        profile_combo_box_->set_active_id(current);
        reverting_profile_ = false;
    });
    with_data_saved(lifeline_.bind([this, name, current, change, put_back] {
        // The profiles may have changed while the question was open.
        if (settings_.current_profile() == current && profile_combo_box_->get_active_text() == name) {
            change();
        } else {
            put_back();
        }
    }),
                    put_back);
}

void Application::set_profile(const std::string& name) {
    try {
        // On failure s_type_, is_enigma_, the title and the page visibility keep their previous
        // values.
        settings_.set_current_profile(name);
    } catch (const SettingsException& e) {
        show_error_message(e.what());
        return;
    }
    s_type_ = settings_.setting_type();
    run_idle(lifeline_.bind([this] { update_title(); }));
    // Setting the property drives every binding on is-enigma, including the enabled state of the
    // Enigma-only page actions.
    is_enigma_ = s_type_ == SettingsType::ENIGMA_2;
    run_idle(lifeline_.bind([this] { update_page_visibility(); }));
}

void Application::update_title() {
    auto& ip_label = get_widget<Gtk::Label>(builder_, "current_ip_label");
    const std::string text = ip_label.get_text();
    // Keeps the label's text up to the first colon: "Host: old" becomes "Host: " followed by the
    // current host.
    ip_label.set_text(text.substr(0, text.find(':')) + ": " + settings_.host());

    std::string title = "Brenvik [" + get_message("Profile:") + " " + settings_.current_profile();
    if (s_type_ == SettingsType::ENIGMA_2) {
        // The version shown is 5 when v5_support holds and 4 otherwise.
        title += " - Enigma2 v." + std::to_string(settings_.v5_support() ? 5 : 4) + "]";
    } else {
        title += " - Neutrino-MP]";
    }
    main_window_->set_title(title);
}

void Application::reopen_last_bouquet(const std::string&) {
    last_bouquet_connection_.disconnect();
    // Deferred to idle so the lists have finished taking in the loaded data; the name is read
    // again here, and a non-string value shows no bouquet.
    run_idle(lifeline_.bind([this] {
        const Json last = settings_.get("last_config", Json::object());
        if (last.is_object() && last.contains("last_bouquet") && last["last_bouquet"].is_string()) {
            lists_->show_bouquet_named(last["last_bouquet"].get<std::string>());
        }
    }));
}

}  // namespace brenvik::ui
