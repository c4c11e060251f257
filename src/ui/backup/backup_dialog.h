#pragma once

#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menu.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/backups.h"
#include "ui/built_window.h"

namespace brenvik {
class Settings;
}

namespace brenvik::ui {

// The columns of the archives list, in the order of main_list_store.
class BackupColumns : public Gtk::TreeModelColumnRecord {
public:
    BackupColumns() {
        add(name);
        add(in_use);
    }
    Gtk::TreeModelColumn<Glib::ustring> name;  // the archive's file name without ".zip"
    Gtk::TreeModelColumn<bool> in_use;         // a restore from it is running
};

// The archives of the profile's backup folder: their contents, restoring all files or only the
// bouquets into the profile's data folder, and removing them. Restores and reading run on
// workers; questions and messages never nest a main loop.
class BackupDialog : public BuiltWindow {
public:
    // What the window asks of the main window.
    struct Frame {
        // Reloads the lists from the folder after a restore.
        std::function<void(const std::string& folder)> open_data;
        // Runs `then` once the lists' unsaved edits are saved or given up; never when the user
        // keeps them (a restore replaces the files the lists were read from).
        std::function<void(std::function<void()> then)> with_data_saved;
    };

    static std::unique_ptr<BackupDialog> create(Gtk::Window& parent, Settings& settings, Frame frame);

private:
    BackupDialog(Gtk::Window& parent, Settings& settings, Frame frame);
    static Handlers handlers(BackupDialog& self);
    static const BackupColumns& columns();

    void list_archives();
    void on_restore(document::RestoreType type);
    void restore(const std::string& name, document::RestoreType type);
    void on_remove();
    void remove(const std::vector<std::string>& names);
    bool on_view_popup_menu(GdkEventButton* event);
    void on_info_button_toggled();
    void show_details();
    bool on_key_release(GdkEventKey* event);

    // The names of the selected rows, in list order.
    std::vector<std::string> selected_names() const;
    std::string archive_path(const std::string& name) const;
    void set_in_use(const std::string& name, bool in_use);
    void set_busy(bool busy);

    Settings& settings_;
    Frame frame_;
    std::string data_folder_;
    std::string backup_folder_;
    SettingsType kind_;

    Glib::RefPtr<Gtk::ListStore> store_;
    Gtk::TreeView& view_;
    Gtk::TextView& text_view_;
    Gtk::Widget& details_;
    Gtk::ToggleButton& info_button_;
    Gtk::Menu& popup_menu_;
    // Each details request is numbered, so that a late answer for another row is dropped.
    unsigned details_request_ = 0;
    bool busy_ = false;
};

}  // namespace brenvik::ui
