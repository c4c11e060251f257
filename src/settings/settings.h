#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "settings/platform.h"
#include "settings/secret_store.h"
#include "settings/settings_type.h"

namespace brenvik {

// The settings are unusable (outdated format, missing current profile, not JSON).
class SettingsException : public Error {
public:
    using Error::Error;
};

// The configuration file could not be read or written; carries the system's message.
class SettingsReadException : public Error {
public:
    using Error::Error;
};

// Defaults of the global options that other parts name directly.
namespace Defaults {
inline constexpr int SETTINGS_VERSION = 2;
inline constexpr const char* DEFAULT_PROFILE = "default";
inline constexpr const char* NEW_COLOR = "rgb(255,230,204)";
inline constexpr const char* EXTRA_COLOR = "rgb(179,230,204)";
inline constexpr int LIST_PICON_SIZE = 32;
inline constexpr int UNDO_LIMIT = 100;
inline constexpr int TOOLTIP_LOGO_SIZE = 96;
inline constexpr const char* THEME = "Default";
inline constexpr const char* ICON_THEME = "Adwaita";
inline constexpr const char* ACTIVE_PRESET = "720p TV/device";
inline constexpr const char* STREAM_LIB = IS_WIN ? "mpv" : "vlc";
}  // namespace Defaults

// Every persistent option: global keys and the profiles, each profile one receiver. One shared
// store per process (`get_instance`); dialogs edit a copy made from `settings()` and assign it
// back. Used on the main loop only; workers read plain values.
class Settings {
public:
    // A store over the given map, with the same checks as for the file. Passwords are taken
    // from the map as they are (a working copy already holds them).
    explicit Settings(const Json& settings, std::shared_ptr<SecretStore> secrets = nullptr);

    // The shared store, read from the configuration file on first use.
    static Settings& get_instance();
    // Forgets the shared store, so that the next get_instance reads the file again.
    static void drop_instance();

    // Reads the configuration file, writing the defaults first when it is missing or empty, and
    // takes the profiles' passwords from the secret store. Throws SettingsReadException or
    // SettingsException.
    static Settings load(std::shared_ptr<SecretStore> secrets = nullptr);

    // Writes the default configuration. An existing file is first copied beside it (its name
    // returned), so that settings that could not be read are never lost.
    static std::optional<std::string> reset_to_default();

    // The default configuration and transcoding presets.
    static Json get_default_settings(const std::string& profile_name = Defaults::DEFAULT_PROFILE);
    static Json get_default_transcoding_presets();

    static std::string config_path();  // HOME/.config/brenvik/
    static std::string config_file();  // config_path() + "config.json"
    static std::string data_path();    // HOME/Brenvik/

    // A profile name must be a plain folder name: it becomes part of the local data paths.
    static bool is_valid_profile_name(const std::string& name);

    // Writes the whole map to the configuration file; passwords go to the secret store.
    void save();
    // Copies the defaults of the current profile's kind into it; saves when asked.
    void reset(bool force_write = false);

    Json get_default(const std::string& key) const;
    void add(const std::string& key, Json value);
    Json get(const std::string& key, Json default_value = nullptr) const;

    Json settings() const { return settings_; }
    void set_settings(const Json& settings);

    const std::string& current_profile() const { return current_profile_; }
    void set_current_profile(const std::string& name);
    std::string default_profile() const;
    void set_default_profile(const std::string& name);
    Json current_profile_settings() const { return profile(); }
    Json profiles() const;
    void set_profiles(const Json& profiles);

    SettingsType setting_type() const;
    void set_setting_type(SettingsType type);

    // Profile options; missing keys read as the default of the profile's kind.
    std::string host() const { return profile_text("host"); }
    void set_host(const std::string& v) { set_profile("host", v); }
    std::string port() const { return profile_text("port"); }
    void set_port(const std::string& v) { set_profile("port", v); }
    int timeout() const { return profile_int("timeout"); }
    void set_timeout(int v) { set_profile("timeout", v); }
    std::string user() const { return profile_text("user"); }
    void set_user(const std::string& v) { set_profile("user", v); }
    std::string password() const { return profile_text("password"); }
    void set_password(const std::string& v) { set_profile("password", v); }
    std::string http_port() const { return profile_text("http_port"); }
    void set_http_port(const std::string& v) { set_profile("http_port", v); }
    int http_timeout() const { return profile_int("http_timeout"); }
    void set_http_timeout(int v) { set_profile("http_timeout", v); }
    bool http_use_ssl() const { return profile_bool("http_use_ssl"); }
    void set_http_use_ssl(bool v) { set_profile("http_use_ssl", v); }
    std::string telnet_port() const { return profile_text("telnet_port"); }
    void set_telnet_port(const std::string& v) { set_profile("telnet_port", v); }
    int telnet_timeout() const { return profile_int("telnet_timeout"); }
    void set_telnet_timeout(int v) { set_profile("telnet_timeout", v); }
    std::string services_path() const { return profile_text("services_path"); }
    void set_services_path(const std::string& v) { set_profile("services_path", v); }
    std::string user_bouquet_path() const { return profile_text("user_bouquet_path"); }
    void set_user_bouquet_path(const std::string& v) { set_profile("user_bouquet_path", v); }
    std::string satellites_xml_path() const { return profile_text("satellites_xml_path"); }
    void set_satellites_xml_path(const std::string& v) { set_profile("satellites_xml_path", v); }
    std::string picons_path() const { return profile_text("picons_path"); }
    void set_picons_path(const std::string& v) { set_profile("picons_path", v); }
    // The EPG dialog's options; null when absent.
    Json epg_options() const;
    void set_epg_options(const Json& v) { set_profile("epg_options", v); }

    // Receiver picon folders: "picon_paths" for Enigma2 profiles, "neutrino_picon_paths" for Neutrino.
    std::vector<std::string> picons_paths() const { return picons_paths(setting_type()); }
    void set_picons_paths(const std::vector<std::string>& paths) { set_picons_paths(setting_type(), paths); }
    // The list of a given receiver kind, whatever the current profile is.
    std::vector<std::string> picons_paths(SettingsType kind) const;
    void set_picons_paths(SettingsType kind, const std::vector<std::string>& paths);

    // Global options.
    bool profile_folder_is_default() const { return global_bool("profile_folder_is_default", false); }
    void set_profile_folder_is_default(bool v) { add("profile_folder_is_default", v); }
    std::string default_data_path() const { return global_text("default_data_path", data_path()); }
    void set_default_data_path(const std::string& v) { add("default_data_path", v); }
    std::string default_backup_path() const {
        return global_text("default_backup_path", data_path() + "backup/");
    }
    void set_default_backup_path(const std::string& v) { add("default_backup_path", v); }
    std::string default_picon_path() const {
        return global_text("default_picon_path", data_path() + "picons/");
    }
    void set_default_picon_path(const std::string& v) { add("default_picon_path", v); }
    std::string records_path() const { return global_text("records_path", data_path() + "records/"); }
    void set_records_path(const std::string& v) { add("records_path", v); }
    bool activate_transcoding() const { return global_bool("activate_transcoding", false); }
    void set_activate_transcoding(bool v) { add("activate_transcoding", v); }
    std::string active_preset() const { return global_text("active_preset", Defaults::ACTIVE_PRESET); }
    void set_active_preset(const std::string& v) { add("active_preset", v); }
    Json transcoding_presets() const;
    void set_transcoding_presets(const Json& v) { add("transcoding_presets", v); }
    PlayStreamsMode play_streams_mode() const;
    void set_play_streams_mode(PlayStreamsMode v) { add("play_streams_mode", static_cast<int>(v)); }
    std::string stream_lib() const { return global_text("stream_lib", Defaults::STREAM_LIB); }
    void set_stream_lib(const std::string& v) { add("stream_lib", v); }
    bool backup_before_save() const { return global_bool("backup_before_save", true); }
    void set_backup_before_save(bool v) { add("backup_before_save", v); }
    bool backup_before_downloading() const { return global_bool("backup_before_downloading", true); }
    void set_backup_before_downloading(bool v) { add("backup_before_downloading", v); }
    bool v5_support() const { return global_bool("v5_support", false); }
    void set_v5_support(bool v) { add("v5_support", v); }
    bool force_bq_names() const { return global_bool("force_bq_names", false); }
    void set_force_bq_names(bool v) { add("force_bq_names", v); }
    bool http_api_support() const { return global_bool("http_api_support", true); }
    void set_http_api_support(bool v) { add("http_api_support", v); }
    bool enable_yt_dl() const { return global_bool("enable_yt_dl", false); }
    void set_enable_yt_dl(bool v) { add("enable_yt_dl", v); }
    bool enable_yt_dl_update() const { return global_bool("enable_yt_dl_update", false); }
    void set_enable_yt_dl_update(bool v) { add("enable_yt_dl_update", v); }
    bool enable_send_to() const { return global_bool("enable_send_to", false); }
    void set_enable_send_to(bool v) { add("enable_send_to", v); }
    int fav_click_mode() const { return global_int("fav_click_mode", 0); }
    void set_fav_click_mode(int v) { add("fav_click_mode", v); }
    std::string language() const { return global_text("language", system_language()); }
    void set_language(const std::string& v) { add("language", v); }
    bool load_last_config() const { return global_bool("load_last_config", false); }
    void set_load_last_config(bool v) { add("load_last_config", v); }
    bool show_srv_hints() const { return global_bool("show_srv_hints", true); }
    void set_show_srv_hints(bool v) { add("show_srv_hints", v); }
    bool show_bq_hints() const { return global_bool("show_bq_hints", true); }
    void set_show_bq_hints(bool v) { add("show_bq_hints", v); }
    std::string list_font() const { return global_text("list_font", ""); }
    void set_list_font(const std::string& v) { add("list_font", v); }
    // How many edits of the lists undo can take back.
    int undo_limit() const { return global_int("undo_limit", Defaults::UNDO_LIMIT); }
    void set_undo_limit(int v) { add("undo_limit", v); }
    int list_picon_size() const { return global_int("list_picon_size", Defaults::LIST_PICON_SIZE); }
    void set_list_picon_size(int v) { add("list_picon_size", v); }
    int tooltip_logo_size() const { return global_int("tooltip_logo_size", Defaults::TOOLTIP_LOGO_SIZE); }
    void set_tooltip_logo_size(int v) { add("tooltip_logo_size", v); }
    bool use_colors() const { return global_bool("use_colors", true); }
    void set_use_colors(bool v) { add("use_colors", v); }
    std::string new_color() const { return global_text("new_color", Defaults::NEW_COLOR); }
    void set_new_color(const std::string& v) { add("new_color", v); }
    std::string extra_color() const { return global_text("extra_color", Defaults::EXTRA_COLOR); }
    void set_extra_color(const std::string& v) { add("extra_color", v); }
    bool dark_mode() const { return global_bool("dark_mode", false); }
    void set_dark_mode(bool v) { add("dark_mode", v); }
    bool alternate_layout() const { return global_bool("alternate_layout", IS_DARWIN); }
    void set_alternate_layout(bool v) { add("alternate_layout", v); }
    bool bq_details_first() const { return global_bool("bq_details_first", false); }
    void set_bq_details_first(bool v) { add("bq_details_first", v); }
    bool is_themes_support() const { return global_bool("is_themes_support", false); }
    void set_is_themes_support(bool v) { add("is_themes_support", v); }
    std::string theme() const { return global_text("theme", Defaults::THEME); }
    void set_theme(const std::string& v) { add("theme", v); }
    std::string icon_theme() const { return global_text("icon_theme", Defaults::ICON_THEME); }
    void set_icon_theme(const std::string& v) { add("icon_theme", v); }
    bool use_http() const { return global_bool("use_http", true); }
    void set_use_http(bool v) { add("use_http", v); }
    bool remove_unused_bouquets() const { return global_bool("remove_unused_bouquets", true); }
    void set_remove_unused_bouquets(bool v) { add("remove_unused_bouquets", v); }
    bool debug_mode() const { return global_bool("debug_mode", false); }
    void set_debug_mode(bool v) { add("debug_mode", v); }
    bool is_enable_experimental() const { return global_bool("enable_experimental", false); }
    void set_is_enable_experimental(bool v) { add("enable_experimental", v); }

    // Fixed theme folders.
    static std::string themes_path();       // HOME/.themes/
    static std::string icon_themes_path();  // HOME/.icons/

    // Local folders of the current profile, computed on each call unless overridden on this object
    // (an override is never written to the file). Throw UnsafePathError for an unusable name.
    std::string profile_data_path() const;
    std::string profile_picons_path() const;
    std::string profile_backup_path() const;
    void set_profile_data_path(const std::string& path) { data_override_ = path; }
    void set_profile_picons_path(const std::string& path) { picons_override_ = path; }
    void set_profile_backup_path(const std::string& path) { backup_override_ = path; }

    SecretStore& secret_store() const { return *secrets_; }

private:
    const Json& profile() const;
    Json& profile();
    Json profile_value(const char* key) const;
    std::string profile_text(const char* key) const;
    int profile_int(const char* key) const;
    bool profile_bool(const char* key) const;
    void set_profile(const char* key, Json value);

    std::string global_text(const char* key, const std::string& fallback) const;
    int global_int(const char* key, int fallback) const;
    bool global_bool(const char* key, bool fallback) const;

    Json settings_;
    std::string current_profile_;
    // Stands in for the current profile while its name is missing from "profiles".
    Json detached_profile_;
    // Profiles whose password came from a plain "password" key of the file.
    std::set<std::string> plain_password_profiles_;
    std::shared_ptr<SecretStore> secrets_;
    std::optional<std::string> data_override_;
    std::optional<std::string> picons_override_;
    std::optional<std::string> backup_override_;
};

}  // namespace brenvik
