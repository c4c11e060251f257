#pragma once

#include <string>
#include <vector>

#include "settings/settings.h"

namespace brenvik {

// The settings dialog's working copy. It is made from the store when the dialog opens and holds
// everything the dialog edits: the profile list with its default mark, each profile's connection
// and receiver folders as the text the fields show, and the global options. Edits change only the
// draft; `apply` checks every field and, when all are valid, writes the draft into the store and
// saves it, or else throws and leaves the store as it was. The digit fields stay text here so that
// what the user typed can be reported rather than silently turned into a number. Passwords are
// carried in memory only: the store moves them to the secret store when it saves. Plain C++
// without GTK, so the dialog only maps widgets to fields and handlers to calls.
class SettingsDraft {
public:
    // One profile as the profile page shows it.
    struct Profile {
        SettingsType kind = SettingsType::ENIGMA_2;
        std::string host;
        std::string port;  // FTP
        std::string timeout;
        std::string user;
        std::string password;
        std::string http_port;
        std::string http_timeout;
        bool http_use_ssl = false;
        std::string telnet_port;
        std::string telnet_timeout;
        std::string services_path;
        std::string user_bouquet_path;
        std::string satellites_xml_path;
        std::string picons_path;
    };

    // The options shared by all profiles.
    struct Globals {
        bool backup_before_save = true;
        bool backup_before_downloading = true;
        int fav_click_mode = 0;
        PlayStreamsMode play_streams_mode = PlayStreamsMode::BUILT_IN;
        std::string stream_lib;
        std::string language;
        bool load_last_config = false;
        bool show_bq_hints = true;
        bool show_srv_hints = true;
        bool profile_folder_is_default = false;
        std::string default_data_path;
        std::string default_backup_path;
        std::string default_picon_path;
        std::string records_path;
        bool activate_transcoding = false;
        std::string active_preset;
        int list_picon_size = 0;
        int undo_limit = 0;
        int tooltip_logo_size = 0;
        std::string list_font;
        // Written only while the current profile is an Enigma2 one.
        bool enable_experimental = false;
        bool use_colors = true;
        std::string new_color;
        std::string extra_color;
        bool v5_support = false;
        bool force_bq_names = false;
        bool http_api_support = true;
        bool enable_yt_dl = false;
        bool enable_yt_dl_update = false;
        bool enable_send_to = false;
        // Written only on systems other than Linux, where the dialog offers them.
        bool dark_mode = false;
        bool alternate_layout = false;
        bool is_themes_support = false;
        std::string theme;
        std::string icon_theme;
    };

    // A field whose text is not a number in its range; `profile` is empty for a global field.
    struct InvalidField {
        std::string profile;
        std::string field;
        bool operator==(const InvalidField&) const = default;
    };

    // Starts from the store's data; the default profile is the current one.
    explicit SettingsDraft(const Settings& store);

    // Profile names in the store's order.
    std::vector<std::string> profile_names() const;
    const std::string& default_profile() const { return default_profile_; }
    const std::string& current_profile() const { return current_; }
    // Throws SettingsException for an unknown name.
    void select(const std::string& name);

    // The name `add_profile` would give: "profile", else the first free "profile1", "profile2"...
    std::string proposed_profile_name() const;
    // Appends a profile with the defaults of the current profile's kind and makes it current.
    std::string add_profile();
    // Throws SettingsException with the message to show when the name is taken or is not a plain
    // folder name (it becomes part of the local data paths). Renaming to the same name does nothing.
    void rename_profile(const std::string& name, const std::string& new_name);
    // The default mark moves to the first remaining profile when its profile goes; the current
    // profile becomes the default one when it goes. The last profile cannot be removed.
    void remove_profile(const std::string& name);
    void set_default_profile(const std::string& name);

    // The current profile's fields.
    const Profile& profile() const;
    Profile& profile();
    // Another receiver kind resets the current profile to that kind's defaults; the same kind
    // changes nothing.
    void set_kind(SettingsType kind);
    // The current profile's fields return to the defaults of its kind.
    void reset_profile();
    // The SSL switch also sets the HTTP port to the usual one for it.
    void set_http_use_ssl(bool on);

    const Globals& globals() const { return globals_; }
    Globals& globals() { return globals_; }

    // Every digit field that is empty or not a number in its range, profiles in order.
    std::vector<InvalidField> validate() const;

    // Writes the draft into the store and saves it. Throws SettingsException naming the invalid
    // fields, or the store's own error, and then the store keeps its earlier data. The store's
    // current profile name is left alone: the caller selects the profile it wants afterwards.
    void apply(Settings& store) const;

private:
    struct Entry {
        std::string name;
        Json stored;  // the profile object as read, so that keys the page does not show survive
        Profile fields;
    };

    Entry& entry(const std::string& name);
    const Entry* find(const std::string& name) const;
    Json profile_json(const Entry& entry) const;

    std::vector<Entry> profiles_;
    std::string default_profile_;
    std::string current_;
    Globals globals_;
};

// The fields of a profile holding the defaults of a receiver kind.
SettingsDraft::Profile default_profile_fields(SettingsType kind);

}  // namespace brenvik
