#pragma once

#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>

#include <functional>
#include <memory>
#include <string>

#include "net/ftp.h"
#include "ui/built_window.h"
#include "ui/download/transfer_slot.h"

namespace brenvik {
class Settings;
}

namespace brenvik::ui {

// What a failed download did to the data folder (put back from its backup, or where the backup
// lies), for the messages of the transfer window and the main window.
std::string download_failure_text(const std::exception_ptr& error);

// The transfer window: downloads the current profile's settings from the receiver into its data
// folder, or uploads them back, showing the transfer's lines as they come. A download is guarded
// by a backup that is restored when it fails; after a good one the main lists reload. The
// transfer runs on a worker with a copy of the profile taken when it starts, and only one
// transfer of the whole window runs at a time (the slot it shares with the main window).
class DownloadDialog : public BuiltWindow {
public:
    // What the window asks of the main window.
    struct Frame {
        // Reloads the lists from the folder a download wrote, when it is still the current
        // profile's. Called also when the window was closed meanwhile.
        std::function<void(const std::string& folder)> open_data;
        // Makes the profile current in the main window (its lists follow).
        std::function<void(const std::string& name)> select_profile;
        // The unsaved-changes check of the main lists; runs its argument when they may be replaced.
        std::function<void(std::function<void()>)> with_data_saved;
        // The settings and backups windows.
        std::function<void()> open_settings;
        std::function<void()> open_backups;
    };

    static std::unique_ptr<DownloadDialog> create(Gtk::Window& parent, Settings& settings,
                                                  std::shared_ptr<TransferSlot> slot, Frame frame);
    ~DownloadDialog() override;

    // The profiles or the current profile changed elsewhere: the controls follow the store.
    void fill();
    net::DownloadType download_type() const;

private:
    DownloadDialog(Gtk::Window& parent, Settings& settings, std::shared_ptr<TransferSlot> slot, Frame frame);
    static Handlers handlers(DownloadDialog& self);

    void on_receive();
    void on_send();
    void on_profile_changed();
    void download();
    void upload();
    // Clears the output and returns the report that appends to it from the worker.
    net::Report start_output();
    void set_busy(bool busy);

    Settings& settings_;
    std::shared_ptr<TransferSlot> slot_;
    Frame frame_;
    sigc::connection slot_connection_;
    bool filling_ = false;

    Gtk::TextView& text_view_;
    Gtk::Expander& expander_;
    Gtk::Entry& host_entry_;
    Gtk::Entry& data_path_entry_;
    Gtk::CheckButton& remove_unused_button_;
    Gtk::Switch& use_http_switch_;
    Gtk::ComboBoxText& profile_box_;
    Gtk::RadioButton& webtv_button_;
};

}  // namespace brenvik::ui
