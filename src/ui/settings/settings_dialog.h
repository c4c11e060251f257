#pragma once

#include <gtkmm/cellrenderertext.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menu.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/spinner.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/settings_draft.h"
#include "ui/built_window.h"

namespace brenvik {
class Settings;
}

namespace brenvik::ui {

class OptionPages;

// The columns of the profile list, in the order of profile_list_store.
class ProfileColumns : public Gtk::TreeModelColumnRecord {
public:
    ProfileColumns() {
        add(name);
        add(default_icon);
    }
    Gtk::TreeModelColumn<Glib::ustring> name;
    Gtk::TreeModelColumn<Glib::ustring> default_icon;  // set only on the default profile's row
};

// The settings window. It edits a working copy (`SettingsDraft`) of the store: the profile list
// and the current profile's connection and receiver folders. Apply and OK write the copy into
// the store and save it when every field is valid; otherwise the window shows why and the edits
// stay. Cancel and closing drop the copy. Two lists are shared with the store at once, as they
// are not a profile's own: the receiver picon folders of each receiver kind. The connection
// tests run on a worker with the values the fields show, before anything is applied.
class SettingsDialog : public BuiltWindow {
public:
    // What the window asks of the main window.
    struct Frame {
        // Runs after the store took the working copy, so that the main window follows the
        // profiles.
        std::function<void()> applied;
        // Whether the main window's lists hold edits not yet saved.
        std::function<bool()> lists_unsaved;
    };

    static std::unique_ptr<SettingsDialog> create(Gtk::Window& parent, Settings& settings, Frame frame);
    ~SettingsDialog() override;

private:
    SettingsDialog(Gtk::Window& parent, Settings& settings, Frame frame);
    // The question before apply; it warns when applying drops the lists' unsaved edits (their
    // profile goes, or its receiver kind changes).
    std::string apply_question() const;
    static Handlers handlers(SettingsDialog& self);
    static const ProfileColumns& columns();

    void load_profiles();
    void fill_fields();
    // The parts that follow the receiver kind: title, warning, picon folders.
    void init_ui_elements();
    void fill_picon_paths();
    void mark_invalid_fields();
    void on_field_changed();
    void on_settings_type_changed();
    void on_http_ssl_toggled();
    void on_profile_selected();
    void on_profile_add();
    void on_profile_remove();
    void on_profile_set_default();
    void on_profile_edited(const std::string& path, const std::string& new_name);
    void on_profile_edit();
    bool on_profile_key(GdkEventKey* event);
    void on_picons_path_changed();
    void on_add_picon_path();
    void on_remove_picon_path();
    void on_field_icon_press(Gtk::Entry& entry);
    void on_connection_test();
    void on_reset();
    void on_main_settings_visible();
    std::string selected_profile() const;
    // Asks first; `then` runs after the store took the copy.
    void on_apply(std::function<void()> then);

    Settings& settings_;
    Frame frame_;
    SettingsDraft draft_;

    Glib::RefPtr<Gtk::ListStore> store_;
    Gtk::TreeView& view_;
    Gtk::RadioButton& enigma_button_;
    Gtk::RadioButton& neutrino_button_;
    Gtk::CheckButton& ssl_button_;
    Gtk::Widget& remove_button_;
    Gtk::Menu& popup_menu_;
    Gtk::ComboBoxText& picon_paths_box_;
    Gtk::Spinner& test_spinner_;
    // The pages of the options shared by all profiles.
    std::unique_ptr<OptionPages> pages_;
    // Set while the widgets are filled from the copy, so that their signals change nothing.
    bool filling_ = false;
};

}  // namespace brenvik::ui
