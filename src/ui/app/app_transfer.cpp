#include <glibmm/miscutils.h>

#include <iostream>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "document/download.h"
#include "net/connection_tests.h"
#include "net/transfer.h"
#include "ui/app/application.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// The main window's commands that start a transfer; off while one runs.
constexpr const char* TRANSFER_ACTIONS[] = {"on_download_data", "upload_all", "upload_bouquets"};

}  // namespace

// The quick commands connect to the actions the menus and accelerators already name. A download
// replaces the files the lists were read from and an upload sends them: both offer to save unsaved
// edits first.
void Application::init_transfer_actions() {
    connect_action("on_download_data", [this] {
        with_data_saved(lifeline_.bind([this] { quick_download(); }), nullptr, download_question());
    });
    connect_action("upload_all",
                   [this] { with_data_saved([this] { quick_upload(net::DownloadType::ALL); }); });
    connect_action("upload_bouquets",
                   [this] { with_data_saved([this] { quick_upload(net::DownloadType::BOUQUETS); }); });
    const auto busy_changed = lifeline_.bind([this](bool busy) {
        for (const char* name : TRANSFER_ACTIONS) {
            auto action = Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(lookup_action(name));
            if (action) {
                action->set_enabled(!busy);
            }
        }
    });
    transfers_->signal_changed.connect([busy_changed](bool busy) { busy_changed(busy); });
    // The transfer window shows the current profile.
    const auto refill = lifeline_.bind([this] {
        if (download_dialog_) {
            download_dialog_->fill();
        }
    });
    signal_profile_changed.connect([refill] { run_idle(refill); });
}

// Progress of the quick commands: every line on the standard output, the latest in the info bar.
net::Report Application::transfer_report() {
    const auto show = lifeline_.bind([this](const std::string& line) {
        info_label_->set_text(line);
        info_bar_->set_message_type(Gtk::MESSAGE_INFO);
        info_bar_->show();
    });
    return [show](const std::string& text) {
        std::cout << text << std::flush;
        std::string line(trim(text));
        if (!line.empty()) {
            run_idle([show, line = std::move(line)] { show(line); });
        }
    };
}

// A download replaces the lists and the files they were read from: the question before it says
// what becomes of unsaved edits.
std::string Application::download_question() const {
    std::string text = get_message("There are unsaved changes.") + "\n\n";
    if (settings_.backup_before_downloading()) {
        return text + get_message(
                          "The download replaces the lists with the receiver's. Saved now, the edits go "
                          "into a backup with the files they replace; discarded, they are lost.");
    }
    return text + get_message(
                      "The download replaces the lists and their files with the receiver's, and no "
                      "backup is made: the edits are lost, saved or not.");
}

// Backs the data folder up first when the settings ask for it, as the transfer window does, and
// puts it back when the download fails.
void Application::quick_download() {
    if (transfers_->busy()) {
        return;
    }
    // The worker gets copies: a profile changed meanwhile cannot redirect this download.
    const net::TransferProfile profile = net::TransferProfile::from(settings_);
    const document::DownloadBackup backup{settings_.backup_before_downloading(),
                                          as_folder(settings_.profile_backup_path()),
                                          settings_.setting_type()};
    const net::Report report = transfer_report();
    using Outcome = Result<std::optional<std::string>>;
    const auto finished = lifeline_.bind([this, folder = profile.data_path](const Outcome& result) {
        if (!result.ok()) {
            show_error_message(
                failure_logged("Downloading data error", download_failure_text(result.error())));
            return;
        }
        std::string text = get_message("Done!");
        if (result.value()) {
            text += " " + get_message("The replaced files are kept in the backup") + " " +
                    Glib::path_get_basename(*result.value()) + ".";
        }
        show_info_message(text);
        // The lists show the new files unless they show another profile by now.
        if (as_folder(folder) == as_folder(settings_.profile_data_path())) {
            open_data();
        }
    });
    run_transfer(
        transfers_,
        [profile, backup, report] {
            return document::download_with_backup(profile, net::DownloadType::ALL, backup, report);
        },
        finished);
}

// An Enigma2 receiver reloads its lists through the web interface when that answers; otherwise,
// and always for Neutrino, the upload stops and restarts it through telnet.
void Application::quick_upload(net::DownloadType type) {
    if (transfers_->busy()) {
        return;
    }
    const net::TransferProfile profile = net::TransferProfile::from(settings_);
    const net::Report report = transfer_report();
    const int http_timeout = settings_.http_timeout();
    const auto finished = lifeline_.bind([this](const Result<void>& result) {
        if (result.ok()) {
            show_info_message("Done!");
            return;
        }
        show_error_message(failure_logged("Uploading data error", report_text(result.error())));
    });
    run_transfer(
        transfers_,
        [profile, type, report, http_timeout] {
            net::UploadOptions options;
            options.remove_unused = true;
            options.http.timeout_seconds = http_timeout;
            if (profile.receiver.kind == SettingsType::ENIGMA_2) {
                const auto& receiver = profile.receiver;
                try {
                    net::test_http(receiver.host, receiver.http_port, receiver.user, receiver.password, 5,
                                   receiver.use_ssl, true, receiver.kind);
                    options.use_http = true;
                } catch (const net::TestException& e) {
                    log(std::string("The web interface did not answer, reloading through telnet: ") +
                            e.what(),
                        LogLevel::WARNING);
                    report("The web interface did not answer (" + std::string(e.what()) +
                           "); the receiver restarts through telnet.\n");
                }
            }
            net::upload_data(profile, type, report, options);
        },
        finished);
}

// What the transfer window asks of the main window.
DownloadDialog::Frame Application::download_frame() {
    DownloadDialog::Frame frame;
    frame.open_data = lifeline_.bind([this](const std::string& folder) {
        // A download for a profile that is no longer current leaves the lists alone.
        if (as_folder(folder) == as_folder(settings_.profile_data_path())) {
            open_data();
        }
    });
    frame.select_profile = [this](const std::string& name) { profile_combo_box_->set_active_id(name); };
    frame.with_data_saved = [this](std::function<void()> then) { with_data_saved(std::move(then)); };
    frame.open_settings = [this] { activate_action("on_settings"); };
    frame.open_backups = [this] { activate_action("on_backup_tool_show"); };
    return frame;
}

}  // namespace brenvik::ui
