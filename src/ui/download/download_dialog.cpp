/*
 * Implements the transfer window and the text shown when a download fails. The constructor builds
 * the widgets from glade, subscribes to the shared TransferSlot so that the Receive and Send
 * buttons follow its busy state, and fills the controls from Settings. Receive passes through the
 * main window's unsaved-changes check; download() then copies the profile, the type and the backup
 * settings and hands them to a worker through run_transfer. Send asks for confirmation, and
 * upload() does the same for an upload. Worker output reaches the text view through a report that
 * schedules appends on the main loop, and results come back through callbacks bound to the
 * lifeline.
 */
#include "ui/download/download_dialog.h"

#include <optional>

#include "base/files.h"
#include "base/log.h"
#include "document/download.h"
#include "net/transfer.h"
#include "settings/settings.h"
#include "ui/dialogs.h"
#include "ui/list_helpers.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {

// Starts from the general report text and, only for a DownloadError, adds what happened to the
// data folder. If it was restored, that is said; otherwise, when the archive is not empty, the
// restore failure and the archive holding the files are added. Rethrowing is how the exception's
// type is tested; any other exception is swallowed, since the base text already stands.
std::string download_failure_text(const std::exception_ptr& error) {
    std::string text = get_message(report_text(error));
    try {
        std::rethrow_exception(error);
    } catch (const document::DownloadError& e) {
        if (e.restored) {
            text += "\n" + get_message("The data folder was restored from the backup.");
        } else if (!e.archive.empty()) {
            text += "\n" + get_message("The backup could not be restored:") + " " + e.restore_failure + "\n" +
                    get_message("The files are in") + " " + e.archive;
        }
    } catch (...) {
    }
    return text;
}

// The constructor is private, so create is the only way to get this window, and always as a
// unique_ptr.
std::unique_ptr<DownloadDialog> DownloadDialog::create(Gtk::Window& parent, Settings& settings,
                                                       std::shared_ptr<TransferSlot> slot, Frame frame) {
    return std::unique_ptr<DownloadDialog>(
        new DownloadDialog(parent, settings, std::move(slot), std::move(frame)));
}

DownloadDialog::DownloadDialog(Gtk::Window& parent, Settings& settings, std::shared_ptr<TransferSlot> slot,
                               Frame frame)
    : BuiltWindow("download_dialog.glade", "download_dialog_window", parent, handlers(*this)),
      settings_(settings),
      slot_(std::move(slot)),
      frame_(std::move(frame)),
      text_view_(widget<Gtk::TextView>("text_view")),
      expander_(widget<Gtk::Expander>("expander")),
      host_entry_(widget<Gtk::Entry>("host_entry")),
      data_path_entry_(widget<Gtk::Entry>("data_path_entry")),
      remove_unused_button_(widget<Gtk::CheckButton>("remove_unused_check_button")),
      use_http_switch_(widget<Gtk::Switch>("use_http_switch")),
      profile_box_(widget<Gtk::ComboBoxText>("profile_combo_box")),
      webtv_button_(widget<Gtk::RadioButton>("webtv_radio_button")) {
    use_info_bar("info_bar", "info_bar_message_label");
    // The slot is shared with the main window. The handler calls through a function bound to the
    // lifeline, and the destructor disconnects it.
    slot_connection_ = slot_->signal_changed.connect([busy_changed = lifeline_.bind([this](bool busy) {
        set_busy(busy);
    })](bool busy) { busy_changed(busy); });
    fill();
    // Sets the buttons for a transfer that is already running when the window opens, such as one
    // started from the main window.
    set_busy(slot_->busy());
}

DownloadDialog::~DownloadDialog() {
    slot_connection_.disconnect();
}

// Maps the glade handler names to actions. Most are wrapped by guarding(self), while the switch,
// check button and info-bar handlers take SignalArgs directly. Frame callbacks may be empty, which
// call tolerates.
Handlers DownloadDialog::handlers(DownloadDialog& self) {
    const auto guarded = guarding(self);
    const auto call = [](const std::function<void()>& fn) {
        if (fn) {
            fn();
        }
    };
    return {
        {"on_receive", guarded([&self] { self.on_receive(); })},
        {"on_send", guarded([&self] { self.on_send(); })},
        {"on_settings", guarded([&self, call] { call(self.frame_.open_settings); })},
        {"on_backups", guarded([&self, call] { call(self.frame_.open_backups); })},
        {"on_profile_changed", guarded([&self] { self.on_profile_changed(); })},
        {"on_use_http_state_set",
         [&self](const SignalArgs& args) {
             // The switch is already active or not when its state is asked to follow.
             if (!self.filling_) {
                 self.settings_.set_use_http(self.use_http_switch_.get_active());
             }
             // Returning false lets the switch's default handler move its state to match the
             // active value.
             args.set_return(false);
         }},
        {"on_remove_unused_bouquets_toggled",
         [&self](const SignalArgs&) {
             // filling_ keeps the set_active calls made by fill() from writing the same value back
             // to the store.
             if (!self.filling_) {
                 self.settings_.set_remove_unused_bouquets(self.remove_unused_button_.get_active());
             }
         }},
        {"on_info_bar_close", [&self](const SignalArgs&) { self.hide_message(); }},
    };
}

void DownloadDialog::fill() {
    // filling_ covers the whole method, so the handlers fired by these setters do nothing. The
    // profile list is rebuilt from the store each time, and set_active_id selects the current
    // profile.
    filling_ = true;
    profile_box_.remove_all();
    const Json profiles = settings_.profiles();
    for (const auto& [name, profile] : profiles.items()) {
        profile_box_.append(name, name);
    }
    profile_box_.set_active_id(settings_.current_profile());
    host_entry_.set_text(settings_.host());
    data_path_entry_.set_text(settings_.profile_data_path());
    const bool neutrino = settings_.setting_type() == SettingsType::NEUTRINO_MP;
    webtv_button_.set_visible(neutrino);
    // The WebTV choice exists only for Neutrino-MP settings. If it is selected under another type,
    // the selection falls back to All, so download_type does not return WEBTV there.
    if (!neutrino && webtv_button_.get_active()) {
        widget<Gtk::RadioButton>("all_radio_button").set_active(true);
    }
    use_http_switch_.set_active(settings_.use_http());
    remove_unused_button_.set_active(settings_.remove_unused_bouquets());
    filling_ = false;
}

net::DownloadType DownloadDialog::download_type() const {
    // The radio buttons are checked in order (bouquets, satellites, WebTV); when none of them is
    // active, the result is ALL.
    if (widget<Gtk::RadioButton>("bouquets_radio_button").get_active()) {
        return net::DownloadType::BOUQUETS;
    }
    if (widget<Gtk::RadioButton>("satellites_radio_button").get_active()) {
        return net::DownloadType::SATELLITES;
    }
    if (webtv_button_.get_active()) {
        return net::DownloadType::WEBTV;
    }
    return net::DownloadType::ALL;
}

// The main window makes the profile current, so that its lists, the store and this window agree
// on it; the controls then show what the store holds.
void DownloadDialog::on_profile_changed() {
    if (filling_) {
        return;
    }
    const std::string name = profile_box_.get_active_text();
    // Ignores an empty selection, the profile that is already current, and a name no longer in the
    // store.
    if (name.empty() || name == settings_.current_profile() || !settings_.profiles().contains(name)) {
        return;
    }
    if (frame_.select_profile) {
        frame_.select_profile(name);
    }
    // Not within the box's own signal: filling it again replaces its rows.
    run_idle(lifeline_.bind([this] { fill(); }));
}

// A download replaces the files the main lists were read from: unsaved edits are offered a save
// first.
void DownloadDialog::on_receive() {
    // Ignores the click while any transfer holds the slot; the button is also insensitive then.
    if (slot_->busy()) {
        return;
    }
    // The download starts from idle after the unsaved check has answered, not inside that check's
    // callback; both levels are bound to the lifeline. Without with_data_saved it starts straight
    // away.
    const auto start = lifeline_.bind([this] { run_idle(lifeline_.bind([this] { download(); })); });
    if (frame_.with_data_saved) {
        frame_.with_data_saved(start);
    } else {
        start();
    }
}

void DownloadDialog::on_send() {
    if (slot_->busy()) {
        return;
    }
    // The question is opened from idle, and its answer, bound to the lifeline, starts upload only
    // on OK. The empty text makes it ask "Are you sure?".
    run_idle(lifeline_.bind([this] {
        ask_async(&window(), {}, lifeline_.bind([this](bool yes) {
            if (yes) {
                upload();
            }
        }));
    }));
}

void DownloadDialog::download() {
    // Checked again because the slot may have been taken between the click and this idle call.
    if (slot_->busy()) {
        return;
    }
    // The worker gets copies: a profile changed meanwhile cannot redirect this transfer.
    const net::DownloadType type = download_type();
    const net::TransferProfile profile = net::TransferProfile::from(settings_);
    const document::DownloadBackup backup{settings_.backup_before_downloading(),
                                          as_folder(settings_.profile_backup_path()),
                                          settings_.setting_type()};
    // The old message and the old output are cleared before the worker starts.
    hide_message();
    const net::Report report = start_output();
    using Outcome = Result<std::optional<std::string>>;
    const auto finished = lifeline_.bind([this](const Outcome& result) {
        if (result.ok()) {
            show_message("Done!");
            return;
        }
        // A failure is logged together with the error kind, then shown both in the output and in
        // the info bar.
        const std::string text =
            failure_logged("Downloading data error", download_failure_text(result.error()));
        append_text_to_tview("\n" + text + "\n", text_view_);
        show_message(text, Gtk::MESSAGE_ERROR);
    });
    run_transfer(
        slot_,
        [profile, type, backup, report] {
            return document::download_with_backup(profile, type, backup, report);
        },
        // The lists reload also when the window was closed meanwhile.
        [open = frame_.open_data, folder = profile.data_path, type, finished](const Outcome& result) {
            // Satellite downloads do not reload the lists. Other successful types open the folder
            // captured when the transfer started, not whatever profile is current when it ends.
            if (result.ok() && type != net::DownloadType::SATELLITES && open) {
                open(folder);
            }
            finished(result);
        });
}

void DownloadDialog::upload() {
    if (slot_->busy()) {
        return;
    }
    const net::DownloadType type = download_type();
    const net::TransferProfile profile = net::TransferProfile::from(settings_);
    net::UploadOptions options;
    // Upload options are read from the controls at this moment; the worker gets a copy.
    options.remove_unused = remove_unused_button_.get_active();
    options.use_http = use_http_switch_.get_active();
    options.http.timeout_seconds = settings_.http_timeout();
    const net::Report report = start_output();
    show_message("Please, wait...");
    const auto finished = lifeline_.bind([this](const Result<void>& result) {
        if (result.ok()) {
            show_message("Done!");
            return;
        }
        show_message(failure_logged("Uploading data error", report_text(result.error())), Gtk::MESSAGE_ERROR);
    });
    run_transfer(
        slot_, [profile, type, report, options] { net::upload_data(profile, type, report, options); },
        finished);
}

net::Report DownloadDialog::start_output() {
    // Opens the expander and clears any earlier output before the new transfer writes to it.
    expander_.set_expanded(true);
    text_view_.get_buffer()->set_text("");
    // Bound here, on the main loop; the worker only schedules the bound call.
    const auto append =
        lifeline_.bind([this](const std::string& text) { append_text_to_tview(text, text_view_); });
    // The returned report only schedules each line with run_idle, so the worker never touches the
    // widget; the text is copied into the closure.
    return [append](const std::string& text) { run_idle([append, text] { append(text); }); };
}

// While a transfer runs, here or from the main window, the commands that start one wait.
void DownloadDialog::set_busy(bool busy) {
    // Both buttons follow the slot's state, whichever window took the slot.
    for (const char* id : {"receive_button", "send_button"}) {
        widget<Gtk::Widget>(id).set_sensitive(!busy);
    }
}

}  // namespace brenvik::ui
