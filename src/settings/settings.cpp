/*
 * Loads, checks, edits and writes the program's JSON configuration: global keys plus a "profiles"
 * object keyed by profile name. load reads the file, writing the defaults first when it is missing
 * or empty. It builds a Settings through the constructor's version and profile checks, then fills
 * each profile's password from the secret store. save writes a copy of the map: it moves non-empty
 * passwords into the secret store and drops them from the copy, unless a password came from the
 * file and the store is not persistent. get_instance keeps one lazily loaded store per process in
 * a static slot until drop_instance resets it. Typed accessors read the current profile or the
 * global keys, falling back to per-kind defaults or fixed values when a key is missing or has the
 * wrong JSON type.
 */
#include "settings/settings.h"

#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;

constexpr const char* PROFILES = "profiles";

// Function-local static, so make_secret_store runs once, on the first call. Every Settings built
// without its own store shares that instance.
std::shared_ptr<SecretStore> shared_secret_store() {
    static std::shared_ptr<SecretStore> store = make_secret_store();
    return store;
}

// Returned by reference so that get_instance can fill the slot and drop_instance can empty it in
// place.
std::unique_ptr<Settings>& instance_slot() {
    static std::unique_ptr<Settings> instance;
    return instance;
}

std::string dump_config(const Json& map) {
    // Four-space indent, insertion order, everything outside ASCII as \u escapes.
    return map.dump(4, ' ', true, Json::error_handler_t::replace);
}

// The folder is created before the write. A FileError from either step is rethrown as
// SettingsReadException, so callers only ever see the settings exception types, even when writing
// fails.
void write_config(const Json& map) {
    try {
        make_folders(Settings::config_path());
        write_file_atomic(Settings::config_file(), dump_config(map));
    } catch (const FileError& e) {
        throw SettingsReadException(e.what());
    }
}

// Strings come back unchanged and numbers as their JSON text, so 8001 gives "8001". Booleans,
// null, arrays and objects give the fallback.
std::string text_of(const Json& value, const std::string& fallback) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number()) {
        return value.dump();
    }
    return fallback;
}

// Strings are parsed and accepted only inside int range: "80" gives 80, while "99999999999" or
// "abc" give the fallback. Other non-number types give the fallback too.
int int_of(const Json& value, int fallback) {
    if (value.is_number()) {
        return value.get<int>();
    }
    if (value.is_string()) {
        const auto number = parse_integer(value.get<std::string>());
        if (number && *number >= INT_MIN && *number <= INT_MAX) {
            return static_cast<int>(*number);
        }
    }
    return fallback;
}

// Only real JSON booleans count; the string "true" or the number 1 give the fallback.
bool bool_of(const Json& value, bool fallback) {
    return value.is_boolean() ? value.get<bool>() : fallback;
}

// Local time as year-month-day_hour-minute-second, written with dashes and an underscore so it can
// sit inside a file name.
std::string timestamp() {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d_%H-%M-%S", &local);
    return buffer;
}

}  // namespace

// A missing or non-numeric "version" counts as 0, so such a map is rejected before anything in it
// is changed. A map that is not an object fails the same way, so the code below always works on an
// object.
Settings::Settings(const Json& settings, std::shared_ptr<SecretStore> secrets)
    : settings_(settings), secrets_(secrets ? std::move(secrets) : shared_secret_store()) {
    double version = 0;
    if (settings_.is_object()) {
        if (auto it = settings_.find("version"); it != settings_.end() && it->is_number()) {
            version = it->get<double>();
        }
    }
    if (version < Defaults::SETTINGS_VERSION) {
        throw SettingsException("Outdated version of the settings format!");
    }
    // Only a map with no "profiles" key gets a default Enigma2 profile, stored under the fixed
    // default name.
    if (!settings_.contains(PROFILES)) {
        settings_[PROFILES] = Json::object(
            {{Defaults::DEFAULT_PROFILE, brenvik::get_default_settings(SettingsType::ENIGMA_2)}});
    }
    // The current profile starts as the map's "default_profile", or "default" when that is absent.
    // If the map names "box" but has no "profiles", only "default" is created above, so the check
    // below rejects it.
    current_profile_ = default_profile();
    const Json& profiles = settings_[PROFILES];
    if (!profiles.is_object() || !profiles.contains(current_profile_) ||
        !profiles[current_profile_].is_object() || !is_valid_profile_name(current_profile_)) {
        throw SettingsException("Error reading settings [" + current_profile_ + "].");
    }
}

// load errors propagate and leave the slot empty, so the next call reads the file again.
Settings& Settings::get_instance() {
    auto& instance = instance_slot();
    if (!instance) {
        instance = std::make_unique<Settings>(load());
    }
    return *instance;
}

void Settings::drop_instance() {
    instance_slot().reset();
}

Settings Settings::load(std::shared_ptr<SecretStore> secrets) {
    const std::string file = config_file();
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    // The checks take an error code and return false instead of throwing. Only a missing path, or
    // an existing regular file of size 0, gets the defaults written.
    if (!exists || (fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0)) {
        write_config(get_default_settings());
    }

    std::string text;
    try {
        text = read_file(file);
    } catch (const FileError& e) {
        throw SettingsReadException(e.what());
    }
    Json map;
    try {
        // Bad JSON becomes SettingsException, while read failures are SettingsReadException, so
        // callers can tell bad content from an unreadable file.
        map = Json::parse(text);
    } catch (const Json::exception& e) {
        throw SettingsException(e.what());
    }

    // The constructor's checks run before any password is merged, so "profiles" is an object here.
    Settings settings(map, std::move(secrets));
    for (auto& [name, profile] : settings.settings_[PROFILES].items()) {
        if (!profile.is_object()) {
            continue;
        }
        if (profile.contains("password")) {
            // Written by an older version: the value moves to the secret store at the next save.
            settings.plain_password_profiles_.insert(name);
        } else if (auto password = settings.secrets_->lookup(name)) {
            // A password from the secret store goes into the in-memory profile, so the accessors
            // and save treat it like any other key.
            profile["password"] = *password;
        }
    }
    return settings;
}

std::optional<std::string> Settings::reset_to_default() {
    const std::string file = config_file();
    std::optional<std::string> kept;
    std::error_code ec;
    // Only a non-empty regular file is copied. An empty or missing one is simply overwritten and
    // nullopt is returned.
    if (fs::exists(file, ec) && fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0) {
        std::string copy = file + "." + timestamp() + ".bak";
        // While the name is taken, "-1", "-2" and so on are appended, so two resets within the
        // same second keep both copies.
        for (int n = 1; fs::exists(copy, ec); ++n) {
            copy = file + "." + timestamp() + "-" + std::to_string(n) + ".bak";
        }
        fs::copy_file(file, copy, ec);
        // A failed copy throws before the defaults are written, so the old file stays in place.
        if (ec) {
            throw SettingsReadException("Cannot keep a copy of '" + file + "': " + ec.message());
        }
        kept = copy;
    }
    write_config(get_default_settings());
    return kept;
}

Json Settings::get_default_settings(const std::string& profile_name) {
    Json map = Json::object();
    map["version"] = Defaults::SETTINGS_VERSION;
    map["default_profile"] = profile_name;
    // The free get_default_settings supplies the Enigma2 profile values. "password" is erased so
    // that a fresh file never holds one.
    Json profile = brenvik::get_default_settings(SettingsType::ENIGMA_2);
    profile.erase("password");
    map[PROFILES] = Json::object({{profile_name, profile}});
    map["profile_folder_is_default"] = false;
    map["records_path"] = data_path() + "records/";
    map["v5_support"] = false;
    map["http_api_support"] = true;
    map["enable_yt_dl"] = false;
    map["enable_send_to"] = false;
    map["fav_click_mode"] = 0;
    map["use_colors"] = true;
    map["new_color"] = Defaults::NEW_COLOR;
    map["extra_color"] = Defaults::EXTRA_COLOR;
    return map;
}

Json Settings::get_default_transcoding_presets() {
    const auto preset = [](const char* vb, const char* width, const char* height) {
        return Json::object({{"vcodec", "h264"},
                             {"vb", vb},
                             {"width", width},
                             {"height", height},
                             {"acodec", "mp3"},
                             {"ab", "192"},
                             {"channels", "2"},
                             {"samplerate", "44100"},
                             {"scodec", "none"}});
    };
    // Each preset is keyed by its name followed by SEP and "device". All of its values are
    // strings, even the numeric ones.
    Json presets = Json::object();
    presets[std::string("720p TV") + SEP + "device"] = preset("1500", "1280", "720");
    presets[std::string("1080p TV") + SEP + "device"] = preset("3500", "1920", "1080");
    return presets;
}

std::string Settings::config_path() {
    return home_folder() + "/.config/brenvik/";
}

std::string Settings::config_file() {
    return config_path() + "config.json";
}

std::string Settings::data_path() {
    return home_folder() + "/Brenvik/";
}

std::string Settings::themes_path() {
    return home_folder() + "/.themes/";
}

std::string Settings::icon_themes_path() {
    return home_folder() + "/.icons/";
}

bool Settings::is_valid_profile_name(const std::string& name) {
    return is_safe_name(name);
}

void Settings::save() {
    // Works on a copy, so the in-memory map keeps its passwords after saving.
    Json out = settings_;
    if (out.contains(PROFILES) && out[PROFILES].is_object()) {
        Json& profiles = out[PROFILES];
        for (auto& [name, profile] : profiles.items()) {
            if (!profile.is_object()) {
                continue;
            }
            const std::string password = text_of(profile.value("password", Json()), "");
            const auto stored = secrets_->lookup(name);
            // An empty or missing password clears any stored secret. A changed one replaces it,
            // and an equal one leaves the store untouched.
            if (password.empty()) {
                if (stored) {
                    secrets_->clear(name);
                }
            } else if (stored != password) {
                secrets_->store(name, password);
            }
            // Once the secret store is persistent, a password that was read from the file is no
            // longer written back to it.
            if (secrets_->is_persistent()) {
                plain_password_profiles_.erase(name);
            }
            // Without a secret store a password that the file already held stays there, rather
            // than being lost at exit.
            if (!plain_password_profiles_.contains(name)) {
                profile.erase("password");
            }
        }
        // Secrets whose profile is no longer in the map are cleared, so a removed or renamed
        // profile leaves no password behind.
        for (const auto& name : secrets_->profiles()) {
            if (!profiles.contains(name)) {
                secrets_->clear(name);
            }
        }
    }
    write_config(out);
}

void Settings::reset(bool force_write) {
    Json& current = profile();
    // The kind is read before any key is overwritten. Keys the defaults lack are kept. When the
    // current profile is missing from the map, the values land in detached_profile_ and are not
    // saved.
    const Json defaults = brenvik::get_default_settings(setting_type());
    for (const auto& [key, value] : defaults.items()) {
        current[key] = value;
    }
    if (force_write) {
        save();
    }
}

Json Settings::get_default(const std::string& key) const {
    const Json defaults = brenvik::get_default_settings(setting_type());
    auto it = defaults.find(key);
    // Null when the profile's kind has no such key.
    return it == defaults.end() ? Json() : *it;
}

void Settings::add(const std::string& key, Json value) {
    settings_[key] = std::move(value);
}

Json Settings::get(const std::string& key, Json default_value) const {
    auto it = settings_.find(key);
    return it == settings_.end() ? default_value : *it;
}

// Only the object type is tested; the constructor's version and profile checks are not repeated,
// and current_profile_ stays as it was.
void Settings::set_settings(const Json& settings) {
    if (!settings.is_object()) {
        throw SettingsException("Invalid settings: not an object.");
    }
    settings_ = settings;
}

// The name need not exist in "profiles". detached_profile_ is emptied, so values written under an
// earlier missing name do not carry over.
void Settings::set_current_profile(const std::string& name) {
    if (!is_valid_profile_name(name)) {
        throw SettingsException("Invalid profile name: '" + name + "'.");
    }
    current_profile_ = name;
    detached_profile_ = Json::object();
}

std::string Settings::default_profile() const {
    return global_text("default_profile", Defaults::DEFAULT_PROFILE);
}

void Settings::set_default_profile(const std::string& name) {
    if (!is_valid_profile_name(name)) {
        throw SettingsException("Invalid profile name: '" + name + "'.");
    }
    add("default_profile", name);
}

Json Settings::profiles() const {
    auto it = settings_.find(PROFILES);
    return it != settings_.end() && it->is_object() ? *it : Json::object();
}

void Settings::set_profiles(const Json& profiles) {
    if (!profiles.is_object()) {
        throw SettingsException("Invalid profiles: not an object.");
    }
    for (const auto& [name, profile] : profiles.items()) {
        if (!is_valid_profile_name(name)) {
            throw SettingsException("Invalid profile name: '" + name + "'.");
        }
    }
    settings_[PROFILES] = profiles;
}

// Falls back to detached_profile_ when "profiles" is missing or not an object, or when it lacks
// the current name as an object.
const Json& Settings::profile() const {
    auto it = settings_.find(PROFILES);
    if (it != settings_.end() && it->is_object()) {
        auto found = it->find(current_profile_);
        if (found != it->end() && found->is_object()) {
            return *found;
        }
    }
    return detached_profile_;
}

Json& Settings::profile() {
    // Reuses the const lookup. The cast only removes const from a reference into this object's own
    // members.
    return const_cast<Json&>(std::as_const(*this).profile());
}

SettingsType Settings::setting_type() const {
    auto it = profile().find("setting_type");
    // A missing or non-integer value reads as Enigma2; a stored 1.0 is not an integer here.
    if (it == profile().end() || !it->is_number_integer()) {
        return SettingsType::ENIGMA_2;
    }
    return settings_type_from_int(it->get<long long>());
}

void Settings::set_setting_type(SettingsType type) {
    set_profile("setting_type", static_cast<int>(type));
}

Json Settings::profile_value(const char* key) const {
    auto it = profile().find(key);
    return it == profile().end() ? get_default(key) : *it;
}

// Two fallback levels. A value of the wrong type gives the kind's default, converted the same way,
// and then "". profile_int and profile_bool work alike, so a "timeout" stored as true reads as the
// default timeout, or 0.
std::string Settings::profile_text(const char* key) const {
    return text_of(profile_value(key), text_of(get_default(key), ""));
}

int Settings::profile_int(const char* key) const {
    return int_of(profile_value(key), int_of(get_default(key), 0));
}

bool Settings::profile_bool(const char* key) const {
    return bool_of(profile_value(key), bool_of(get_default(key), false));
}

void Settings::set_profile(const char* key, Json value) {
    Json& current = profile();
    // detached_profile_ starts as null until set_current_profile makes it an object, so it is
    // turned into an object before a key is set.
    if (!current.is_object()) {
        current = Json::object();
    }
    current[key] = std::move(value);
}

Json Settings::epg_options() const {
    auto it = profile().find("epg_options");
    return it != profile().end() && it->is_object() ? *it : Json();
}

std::string Settings::global_text(const char* key, const std::string& fallback) const {
    auto it = settings_.find(key);
    // A missing key and a value of the wrong type both give the fallback.
    return it == settings_.end() ? fallback : text_of(*it, fallback);
}

int Settings::global_int(const char* key, int fallback) const {
    auto it = settings_.find(key);
    return it == settings_.end() ? fallback : int_of(*it, fallback);
}

bool Settings::global_bool(const char* key, bool fallback) const {
    auto it = settings_.find(key);
    return it == settings_.end() ? fallback : bool_of(*it, fallback);
}

std::vector<std::string> Settings::picons_paths(SettingsType kind) const {
    const bool neutrino = kind == SettingsType::NEUTRINO_MP;
    std::vector<std::string> paths;
    // A stored array wins even when it is empty or holds no strings; non-string entries are
    // dropped. The built-in receiver folders apply only when the key is absent or not an array.
    if (auto it = settings_.find(neutrino ? "neutrino_picon_paths" : "picon_paths");
        it != settings_.end() && it->is_array()) {
        for (const auto& path : *it) {
            if (path.is_string()) {
                paths.push_back(path.get<std::string>());
            }
        }
        return paths;
    }
    if (neutrino) {
        return {"/usr/share/tuxbox/neutrino/icons/logo/"};
    }
    return {"/usr/share/enigma2/picon/", "/media/hdd/picon/", "/media/usb/picon/", "/media/mmc/picon/",
            "/media/cf/picon/"};
}

void Settings::set_picons_paths(SettingsType kind, const std::vector<std::string>& paths) {
    add(kind == SettingsType::NEUTRINO_MP ? "neutrino_picon_paths" : "picon_paths", paths);
}

Json Settings::transcoding_presets() const {
    auto it = settings_.find("transcoding_presets");
    return it != settings_.end() && it->is_object() ? *it : get_default_transcoding_presets();
}

PlayStreamsMode Settings::play_streams_mode() const {
    const int fallback = IS_DARWIN ? 1 : 0;
    const int mode = global_int("play_streams_mode", fallback);
    // Values outside 0..2 or of the wrong type give 1 when IS_DARWIN and 0 otherwise.
    return mode >= 0 && mode <= 2 ? static_cast<PlayStreamsMode>(mode)
                                  : static_cast<PlayStreamsMode>(fallback);
}

std::string Settings::profile_data_path() const {
    if (data_override_) {
        return *data_override_;
    }
    // An override wins. Otherwise the path is the default data folder, then "data/", then the
    // profile name joined by safe_join and ending in SEP; so the profile "box" with the default
    // data path lands under Brenvik/data/box.
    return safe_join(as_folder(default_data_path()) + "data/", current_profile_) + SEP;
}

std::string Settings::profile_picons_path() const {
    if (picons_override_) {
        return *picons_override_;
    }
    // With profile_folder_is_default, picons sit inside the profile's data folder. Otherwise each
    // profile gets its own folder under default_picon_path.
    if (profile_folder_is_default()) {
        return profile_data_path() + "picons/";
    }
    return safe_join(default_picon_path(), current_profile_) + SEP;
}

std::string Settings::profile_backup_path() const {
    if (backup_override_) {
        return *backup_override_;
    }
    // Same choice as for picons, with "backup/" and default_backup_path.
    if (profile_folder_is_default()) {
        return profile_data_path() + "backup/";
    }
    return safe_join(default_backup_path(), current_profile_) + SEP;
}

}  // namespace brenvik
