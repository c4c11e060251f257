/*
 * Holds an editable copy of the settings for a dialog: the global options in one struct and, for
 * each profile, its name, its stored JSON and text or flag fields read through the Settings
 * accessors. Adding, renaming, removing, selecting and changing a profile's kind all touch only
 * the draft. validate checks the ports and timeouts of every profile as digit strings in range.
 * apply builds profile JSON from the fields, writes the profiles, the globals and the default
 * profile into a Settings and saves it, and restores the previous map if any step throws.
 */
#include "settings/settings_draft.h"

#include <algorithm>
#include <memory>

namespace brenvik {
namespace {

// The highest port number; validate accepts ports from 1 up to this.
constexpr long long MAX_PORT = 65535;
// Long enough for a slow receiver, short enough that a typo does not hang a transfer for hours.
constexpr long long MAX_TIMEOUT = 600;

// The number in `text` when it is made of digits only and lies in [min, max].
bool is_number_in(const std::string& text, long long min, long long max) {
    // Only 1 to 18 plain digits pass, so stoll below cannot overflow. "8080" is parsed, while "",
    // "+80", " 80" and "8e3" are rejected before parsing.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const long long value = std::stoll(text);
    return value >= min && value <= max;
}

// Numbers become decimal strings so the dialog can edit them as text; validate later checks them
// and profile_json turns them back. Missing keys read as the kind's defaults through the
// accessors.
SettingsDraft::Profile fields_of(const Settings& store) {
    SettingsDraft::Profile p;
    p.kind = store.setting_type();
    p.host = store.host();
    p.port = store.port();
    p.timeout = std::to_string(store.timeout());
    p.user = store.user();
    p.password = store.password();
    p.http_port = store.http_port();
    p.http_timeout = std::to_string(store.http_timeout());
    p.http_use_ssl = store.http_use_ssl();
    p.telnet_port = store.telnet_port();
    p.telnet_timeout = std::to_string(store.telnet_timeout());
    p.services_path = store.services_path();
    p.user_bouquet_path = store.user_bouquet_path();
    p.satellites_xml_path = store.satellites_xml_path();
    p.picons_path = store.picons_path();
    return p;
}

SettingsDraft::Globals globals_of(const Settings& s) {
    SettingsDraft::Globals g;
    g.backup_before_save = s.backup_before_save();
    g.backup_before_downloading = s.backup_before_downloading();
    g.fav_click_mode = s.fav_click_mode();
    g.play_streams_mode = s.play_streams_mode();
    g.stream_lib = s.stream_lib();
    g.language = s.language();
    g.load_last_config = s.load_last_config();
    g.show_bq_hints = s.show_bq_hints();
    g.show_srv_hints = s.show_srv_hints();
    g.profile_folder_is_default = s.profile_folder_is_default();
    g.default_data_path = s.default_data_path();
    g.default_backup_path = s.default_backup_path();
    g.default_picon_path = s.default_picon_path();
    g.records_path = s.records_path();
    g.activate_transcoding = s.activate_transcoding();
    g.active_preset = s.active_preset();
    g.list_picon_size = s.list_picon_size();
    g.undo_limit = s.undo_limit();
    g.tooltip_logo_size = s.tooltip_logo_size();
    g.list_font = s.list_font();
    g.enable_experimental = s.is_enable_experimental();
    g.use_colors = s.use_colors();
    g.new_color = s.new_color();
    g.extra_color = s.extra_color();
    g.v5_support = s.v5_support();
    g.force_bq_names = s.force_bq_names();
    g.http_api_support = s.http_api_support();
    g.enable_yt_dl = s.enable_yt_dl();
    g.enable_yt_dl_update = s.enable_yt_dl_update();
    g.enable_send_to = s.enable_send_to();
    g.dark_mode = s.dark_mode();
    g.alternate_layout = s.alternate_layout();
    g.is_themes_support = s.is_themes_support();
    g.theme = s.theme();
    g.icon_theme = s.icon_theme();
    return g;
}

// The common options are always written. The Enigma2-only group is written only when `enigma2` is
// true, so otherwise those keys keep their stored values. The appearance options are written only
// when not IS_LINUX.
void write_globals(const SettingsDraft::Globals& g, bool enigma2, Settings& s) {
    s.set_backup_before_save(g.backup_before_save);
    s.set_backup_before_downloading(g.backup_before_downloading);
    s.set_fav_click_mode(g.fav_click_mode);
    s.set_play_streams_mode(g.play_streams_mode);
    s.set_stream_lib(g.stream_lib);
    s.set_language(g.language);
    s.set_load_last_config(g.load_last_config);
    s.set_show_bq_hints(g.show_bq_hints);
    s.set_show_srv_hints(g.show_srv_hints);
    s.set_profile_folder_is_default(g.profile_folder_is_default);
    s.set_default_data_path(g.default_data_path);
    s.set_default_backup_path(g.default_backup_path);
    s.set_default_picon_path(g.default_picon_path);
    s.set_records_path(g.records_path);
    s.set_activate_transcoding(g.activate_transcoding);
    s.set_active_preset(g.active_preset);
    s.set_list_picon_size(g.list_picon_size);
    s.set_undo_limit(g.undo_limit);
    s.set_tooltip_logo_size(g.tooltip_logo_size);
    s.set_list_font(g.list_font);
    if (enigma2) {
        s.set_is_enable_experimental(g.enable_experimental);
        s.set_use_colors(g.use_colors);
        s.set_new_color(g.new_color);
        s.set_extra_color(g.extra_color);
        s.set_v5_support(g.v5_support);
        s.set_force_bq_names(g.force_bq_names);
        s.set_http_api_support(g.http_api_support);
        s.set_enable_yt_dl(g.enable_yt_dl);
        s.set_enable_yt_dl_update(g.enable_yt_dl_update);
        s.set_enable_send_to(g.enable_send_to);
    }
    if (!IS_LINUX) {
        s.set_dark_mode(g.dark_mode);
        s.set_alternate_layout(g.alternate_layout);
        s.set_is_themes_support(g.is_themes_support);
        s.set_theme(g.theme);
        s.set_icon_theme(g.icon_theme);
    }
}

// Each entry is preceded by a space the first time and by a comma later. Entries {"box","port"}
// and {"box","timeout"} give " box: port, box: timeout", and an empty profile name gives the bare
// field.
std::string fields_text(const std::vector<SettingsDraft::InvalidField>& invalid) {
    std::string text;
    for (const auto& f : invalid) {
        text += text.empty() ? " " : ", ";
        text += f.profile.empty() ? f.field : f.profile + ": " + f.field;
    }
    return text;
}

}  // namespace

SettingsDraft::Profile default_profile_fields(SettingsType kind) {
    // A store over one profile of that kind reads back exactly its defaults.
    Json map = Settings::get_default_settings();
    map["profiles"][Defaults::DEFAULT_PROFILE] = get_default_settings(kind);
    // An in-memory secret store keeps this throwaway store from creating or using the shared one.
    return fields_of(Settings(map, std::make_shared<MemorySecretStore>()));
}

SettingsDraft::SettingsDraft(const Settings& store) : globals_(globals_of(store)) {
    // A copy to read each profile through the store's accessors, with their fallbacks; it never
    // touches the secret store (the passwords are already in the map).
    Settings reader(store.settings(), std::make_shared<MemorySecretStore>());
    const Json profiles = store.profiles();
    for (const auto& [name, stored] : profiles.items()) {
        // set_current_profile throws for a name that cannot be used in a path, so a map holding
        // such a profile makes the draft fail to build.
        reader.set_current_profile(name);
        // The stored JSON is kept so that keys the fields do not cover survive apply.
        profiles_.push_back({name, stored, fields_of(reader)});
    }
    default_profile_ = store.default_profile();
    // When the named default profile is not in the map, the first profile takes its place.
    if (!find(default_profile_) && !profiles_.empty()) {
        default_profile_ = profiles_.front().name;
    }
    current_ = default_profile_;
}

std::vector<std::string> SettingsDraft::profile_names() const {
    std::vector<std::string> names;
    for (const auto& e : profiles_) {
        names.push_back(e.name);
    }
    return names;
}

// A linear search by name. The pointer stays valid only until profiles_ changes size.
const SettingsDraft::Entry* SettingsDraft::find(const std::string& name) const {
    auto it =
        std::find_if(profiles_.begin(), profiles_.end(), [&](const Entry& e) { return e.name == name; });
    return it == profiles_.end() ? nullptr : &*it;
}

// Throws SettingsException for an unknown name. select, remove_profile and set_default_profile
// call it only to check that the name exists.
SettingsDraft::Entry& SettingsDraft::entry(const std::string& name) {
    if (const Entry* e = find(name)) {
        return const_cast<Entry&>(*e);
    }
    throw SettingsException("No profile named '" + name + "'.");
}

void SettingsDraft::select(const std::string& name) {
    entry(name);
    current_ = name;
}

// Tries "profile", then "profile1", "profile2" and so on, returning the first unused name.
std::string SettingsDraft::proposed_profile_name() const {
    std::string name = "profile";
    for (int n = 1; find(name); ++n) {
        name = "profile" + std::to_string(n);
    }
    return name;
}

std::string SettingsDraft::add_profile() {
    // A new profile takes the current profile's kind, or Enigma2 when none exists. It starts from
    // that kind's defaults without a password and becomes current.
    const SettingsType kind = profiles_.empty() ? SettingsType::ENIGMA_2 : profile().kind;
    const std::string name = proposed_profile_name();
    Json stored = get_default_settings(kind);
    stored.erase("password");
    profiles_.push_back({name, stored, default_profile_fields(kind)});
    current_ = name;
    return name;
}

void SettingsDraft::rename_profile(const std::string& name, const std::string& new_name) {
    Entry& e = entry(name);
    // The checks run in order: unknown name, unchanged name (no-op), name already taken, unusable
    // name. The default and the current selection follow the rename.
    if (new_name == name) {
        return;
    }
    if (find(new_name)) {
        throw SettingsException("A profile with that name exists!");
    }
    if (!Settings::is_valid_profile_name(new_name)) {
        throw SettingsException("Invalid profile name: '" + new_name +
                                "'. A name may not be empty, \".\" or \"..\", nor hold a path separator.");
    }
    e.name = new_name;
    if (default_profile_ == name) {
        default_profile_ = new_name;
    }
    if (current_ == name) {
        current_ = new_name;
    }
}

void SettingsDraft::remove_profile(const std::string& name) {
    entry(name);
    // At least one profile always remains, so the fallbacks below always find a front entry.
    if (profiles_.size() == 1) {
        throw SettingsException("The last profile cannot be removed.");
    }
    std::erase_if(profiles_, [&](const Entry& e) { return e.name == name; });
    if (default_profile_ == name) {
        default_profile_ = profiles_.front().name;
    }
    if (current_ == name) {
        current_ = default_profile_;
    }
}

void SettingsDraft::set_default_profile(const std::string& name) {
    entry(name);
    default_profile_ = name;
}

const SettingsDraft::Profile& SettingsDraft::profile() const {
    // Reuses the non-const lookup, so it throws when current_ names no entry.
    return const_cast<SettingsDraft&>(*this).profile();
}

SettingsDraft::Profile& SettingsDraft::profile() {
    return entry(current_).fields;
}

void SettingsDraft::set_kind(SettingsType kind) {
    Profile& p = profile();
    // Changing the kind replaces every field, host, user and password included, with the new
    // kind's defaults. Choosing the same kind changes nothing.
    if (p.kind != kind) {
        p = default_profile_fields(kind);
    }
}

void SettingsDraft::reset_profile() {
    Profile& p = profile();
    p = default_profile_fields(p.kind);
}

void SettingsDraft::set_http_use_ssl(bool on) {
    Profile& p = profile();
    p.http_use_ssl = on;
    // Any custom port is overwritten: on gives "443" and off gives "80".
    p.http_port = on ? "443" : "80";
}

std::vector<SettingsDraft::InvalidField> SettingsDraft::validate() const {
    std::vector<InvalidField> invalid;
    // Every profile is checked, not only the current one. Each failing field is reported with its
    // profile name: ports must be 1..65535 and timeouts 1..600, so a timeout of "900" adds {name,
    // "timeout"}.
    for (const auto& e : profiles_) {
        const Profile& p = e.fields;
        const std::pair<const char*, const std::string*> ports[] = {
            {"port", &p.port}, {"http_port", &p.http_port}, {"telnet_port", &p.telnet_port}};
        for (const auto& [field, text] : ports) {
            if (!is_number_in(*text, 1, MAX_PORT)) {
                invalid.push_back({e.name, field});
            }
        }
        const std::pair<const char*, const std::string*> timeouts[] = {{"timeout", &p.timeout},
                                                                       {"http_timeout", &p.http_timeout},
                                                                       {"telnet_timeout", &p.telnet_timeout}};
        for (const auto& [field, text] : timeouts) {
            if (!is_number_in(*text, 1, MAX_TIMEOUT)) {
                invalid.push_back({e.name, field});
            }
        }
    }
    return invalid;
}

Json SettingsDraft::profile_json(const Entry& e) const {
    const Profile& p = e.fields;
    // Starting from the stored JSON keeps keys the fields do not cover. Ports stay strings, while
    // apply's call to validate ensures the three timeouts are in-range digit strings that stoi can
    // read.
    Json out = e.stored.is_object() ? e.stored : Json::object();
    out["setting_type"] = static_cast<int>(p.kind);
    out["host"] = p.host;
    out["port"] = p.port;
    out["timeout"] = std::stoi(p.timeout);
    out["user"] = p.user;
    // The store keeps the password here in memory and moves it to the secret store on save.
    out["password"] = p.password;
    out["http_port"] = p.http_port;
    out["http_timeout"] = std::stoi(p.http_timeout);
    out["http_use_ssl"] = p.http_use_ssl;
    out["telnet_port"] = p.telnet_port;
    out["telnet_timeout"] = std::stoi(p.telnet_timeout);
    out["services_path"] = p.services_path;
    out["user_bouquet_path"] = p.user_bouquet_path;
    out["satellites_xml_path"] = p.satellites_xml_path;
    out["picons_path"] = p.picons_path;
    return out;
}

void SettingsDraft::apply(Settings& store) const {
    if (const auto invalid = validate(); !invalid.empty()) {
        throw SettingsException("Error. Verify the data!" + fields_text(invalid));
    }
    Json profiles = Json::object();
    for (const auto& e : profiles_) {
        profiles[e.name] = profile_json(e);
    }
    // This snapshot lets the catch below restore the in-memory map. Secret-store changes made
    // inside save are not undone by it.
    const Json before = store.settings();
    try {
        store.set_profiles(profiles);
        // The Enigma2-only globals are written only when the draft's current profile is Enigma2.
        write_globals(globals_, profile().kind == SettingsType::ENIGMA_2, store);
        store.set_default_profile(default_profile_);
        store.save();
    } catch (...) {
        store.set_settings(before);
        throw;
    }
}

}  // namespace brenvik
