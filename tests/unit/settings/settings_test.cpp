/*
 * Tests Settings, which holds the whole configuration as one JSON map, with per-profile keys under
 * "profiles" and global keys at the top level. Accessors read the current profile and fall back to
 * the defaults of its kind, or to global defaults, when a key is missing or of the wrong type.
 * Setters change only the map; save writes the file and moves passwords between it and the secret
 * store. Tests cover file defaults, layout and errors, reset with backup copies, the shared
 * instance, paths derived from the data folder and profile name, profile name checks, and deep
 * copying of the map.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "fake_secret_store.h"
#include "process_state.h"
#include "test_env.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;

std::string config_text() {
    return read_file(Settings::config_file());
}

void write_config(const std::string& text) {
    test::write_text(Settings::config_file(), text);
}

Json parse_config() {
    return Json::parse(config_text());
}

// A memory-only store: passwords given to it last only as long as the pointer is shared, so each
// call starts empty.
std::shared_ptr<MemorySecretStore> memory_store() {
    return std::make_shared<MemorySecretStore>();
}

// The smallest valid file with the given profiles object.
std::string config_with(const std::string& profiles, const std::string& extra = "") {
    // extra is placed right after the profiles object, so it must begin with a comma.
    return R"({"version": 2, "default_profile": "default", "profiles": )" + profiles + extra + "}";
}

// Both a missing file and an empty one load the defaults and also write them out, so afterwards
// the file parses to exactly get_default_settings.
TEST(SettingsFile, MissingOrEmptyFileIsReplacedByTheDefaults) {
    for (const bool empty : {false, true}) {
        if (empty) {
            write_config("");
        } else {
            fs::remove(Settings::config_file());
        }
        Settings settings = Settings::load(memory_store());
        EXPECT_EQ(settings.current_profile(), "default");
        EXPECT_EQ(settings.setting_type(), SettingsType::ENIGMA_2);
        EXPECT_EQ(settings.profiles().size(), 1u);
        EXPECT_EQ(parse_config(), Settings::get_default_settings());
    }
}

// The default file uses four-space indent and a fixed key order rather than sorted keys, and it
// holds no password key.
TEST(SettingsFile, DefaultFileLayoutIsFourSpaceIndentInDocumentedOrder) {
    Settings::reset_to_default();
    const std::string text = config_text();
    EXPECT_TRUE(text.starts_with(
        "{\n    \"version\": 2,\n    \"default_profile\": \"default\",\n    \"profiles\": {\n"
        "        \"default\": {\n            \"setting_type\": 0,\n"
        "            \"host\": \"127.0.0.1\",\n"))
        << text;
    EXPECT_TRUE(text.ends_with(
        "    \"new_color\": \"rgb(255,230,204)\",\n    \"extra_color\": \"rgb(179,230,204)\"\n}"))
        << text;
    EXPECT_EQ(text.find("password"), std::string::npos);
    const Json map = parse_config();
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items()) {
        keys.push_back(key);
    }
    // These are the only top-level keys the default file writes; every other global reads its
    // default through an accessor.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "default_profile", "profiles",
                                              "profile_folder_is_default", "records_path", "v5_support",
                                              "http_api_support", "enable_yt_dl", "enable_send_to",
                                              "fav_click_mode", "use_colors", "new_color", "extra_color"}));
    // Folders in the defaults are built from the home folder.
    EXPECT_EQ(map["records_path"], test::home() + "/Brenvik/records/");
}

TEST(SettingsFile, SaveKeepsKeyOrderUnknownKeysAndEscapesNonAscii) {
    write_config(R"({"version": 2, "zz_unknown": [1, {"b": 2, "a": 1}], "default_profile": "default",
                     "profiles": {"default": {"host": "10.0.0.2", "setting_type": 0}}})");
    Settings settings = Settings::load(memory_store());
    settings.set_list_font("Ubuntu Моно 11");
    // add stores a key that no accessor covers, and get reads it back after a reload.
    settings.add("window_size", Json::array({1200, 800}));
    settings.save();

    const std::string text = config_text();
    EXPECT_NE(text.find(R"("list_font": "Ubuntu \u041c\u043e\u043d\u043e 11")"), std::string::npos) << text;
    EXPECT_EQ(text.find("Моно"), std::string::npos);
    EXPECT_LT(text.find("zz_unknown"), text.find("default_profile"));
    EXPECT_NE(text.find("\"b\": 2,\n            \"a\": 1"), std::string::npos) << text;

    Settings again = Settings::load(memory_store());
    EXPECT_EQ(again.list_font(), "Ubuntu Моно 11");
    EXPECT_EQ(again.host(), "10.0.0.2");
    EXPECT_EQ(again.get("window_size"), Json::array({1200, 800}));
}

struct BadConfig {
    const char* name;
    std::string text;
    std::string message;
};

// The messages must match exactly. A version other than 2, a missing version, or a top level that
// is not an object all count as an outdated format. A default_profile absent from profiles, or not
// a usable name, is reported with that name in brackets.
TEST(SettingsFile, UnusableFilesFailWithTheirMessage) {
    const std::vector<BadConfig> cases = {
        {"version 1", R"({"version": 1, "profiles": {"default": {}}})",
         "Outdated version of the settings format!"},
        {"no version", R"({"profiles": {"default": {}}})", "Outdated version of the settings format!"},
        {"not an object", R"([1, 2])", "Outdated version of the settings format!"},
        {"missing profile", R"({"version": 2, "default_profile": "box", "profiles": {"default": {}}})",
         "Error reading settings [box]."},
        {"unsafe profile name", R"({"version": 2, "default_profile": "..", "profiles": {"..": {}}})",
         "Error reading settings [..]."},
    };
    for (const auto& c : cases) {
        write_config(c.text);
        try {
            Settings::load(memory_store());
            ADD_FAILURE() << c.name << " loaded";
        } catch (const SettingsException& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
    }

    // Truncated JSON passes the parser's own message on, which contains "parse error".
    write_config(R"({"version": 2, "profiles": )");
    try {
        Settings::load(memory_store());
        ADD_FAILURE() << "truncated JSON loaded";
    } catch (const SettingsException& e) {
        EXPECT_NE(std::string(e.what()).find("parse error"), std::string::npos) << e.what();
    }
}

// A version 2 file without profiles loads a single "default" profile of the default kind, and save
// writes that profile into the file with the change.
TEST(SettingsFile, MissingProfilesMeanOneDefaultEnigma2Profile) {
    write_config(R"({"version": 2})");
    Settings settings = Settings::load(memory_store());
    EXPECT_EQ(settings.current_profile(), "default");
    EXPECT_EQ(settings.services_path(), "/etc/enigma2/");
    settings.set_host("192.0.2.7");
    settings.save();
    EXPECT_EQ(parse_config()["profiles"]["default"]["host"], "192.0.2.7");
}

TEST(SettingsFile, UnreadableFileIsAReadError) {
    // Unlike a missing file, a path that cannot be read as a file is an error rather than a reason
    // to write the defaults.
    fs::create_directories(Settings::config_file());  // a folder where the file should be
    EXPECT_THROW(Settings::load(memory_store()), SettingsReadException);
}

// reset_to_default copies the replaced file next to the config file and returns the copy's path. A
// second reset makes a new copy under another path rather than overwriting the first. With no file
// there is nothing to copy and no path is returned.
TEST(SettingsFile, ResetToDefaultKeepsACopyOfWhatItReplaces) {
    const std::string broken = R"({"version": 1, "profiles": {"mine": {"host": "192.0.2.1"}}})";
    write_config(broken);
    const auto kept = Settings::reset_to_default();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(fs::path(*kept).parent_path(), fs::path(Settings::config_file()).parent_path());
    EXPECT_EQ(read_file(*kept), broken);
    EXPECT_EQ(parse_config(), Settings::get_default_settings());

    // A second reset keeps a second copy rather than overwriting the first.
    const auto second = Settings::reset_to_default();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *kept);
    EXPECT_EQ(read_file(*kept), broken);

    fs::remove(Settings::config_file());
    EXPECT_FALSE(Settings::reset_to_default().has_value()) << "nothing to keep";
}

TEST(SettingsFile, GetInstanceReadsTheFileOnceFromHome) {
    // The instance is dropped before and after, so this test and later ones never see a shared
    // Settings loaded from another test's file.
    Settings::drop_instance();
    write_config(config_with(R"({"default": {"host": "192.0.2.9"}})"));
    Settings& shared = Settings::get_instance();
    EXPECT_EQ(shared.host(), "192.0.2.9");
    // Later calls return the same object rather than loading again.
    EXPECT_EQ(&Settings::get_instance(), &shared);
    Settings::drop_instance();
}

// Keys missing from a profile come from the defaults of that profile's kind: http_timeout and
// telnet_timeout are 5 for setting_type 0, and 2 and 1 for setting_type 1. get_default gives the
// same kind-based value, and a key with no default, such as epg_options, reads as null.
TEST(SettingsAccessors, ProfileKeysFallBackToTheDefaultsOfTheProfileKind) {
    Settings settings(Json::parse(
        config_with(R"({"default": {"setting_type": 0, "host": "192.0.2.1"}, "nm": {"setting_type": 1}})")));
    EXPECT_EQ(settings.http_timeout(), 5);
    EXPECT_EQ(settings.telnet_timeout(), 5);
    EXPECT_EQ(settings.satellites_xml_path(), "/etc/tuxbox/");
    EXPECT_EQ(settings.host(), "192.0.2.1");
    EXPECT_EQ(settings.get_default("http_timeout"), 5);
    EXPECT_TRUE(settings.epg_options().is_null());

    // nm sets no host, so switching to it changes every fallback, the host included.
    settings.set_current_profile("nm");
    EXPECT_EQ(settings.setting_type(), SettingsType::NEUTRINO_MP);
    EXPECT_EQ(settings.http_timeout(), 2);
    EXPECT_EQ(settings.telnet_timeout(), 1);
    EXPECT_EQ(settings.services_path(), "/var/tuxbox/config/zapit/");
    EXPECT_EQ(settings.user_bouquet_path(), "/var/tuxbox/config/zapit/");
    EXPECT_EQ(settings.picons_path(), "/usr/share/tuxbox/neutrino/icons/logo/");
    EXPECT_EQ(settings.host(), "127.0.0.1");
    EXPECT_EQ(settings.get_default("http_timeout"), 2);
}

// An object built from only a version returns the default of every global accessor, with folders
// under the home folder. Setters write into the map: play_streams_mode is stored as its integer, 2
// for M3U, and the experimental switch is stored under enable_experimental.
TEST(SettingsAccessors, GlobalKeysReturnTheirDefaultsAndStoreChanges) {
    Settings settings(Json::parse(R"({"version": 2})"));
    EXPECT_FALSE(settings.profile_folder_is_default());
    EXPECT_EQ(settings.default_data_path(), test::home() + "/Brenvik/");
    EXPECT_EQ(settings.default_backup_path(), test::home() + "/Brenvik/backup/");
    EXPECT_EQ(settings.default_picon_path(), test::home() + "/Brenvik/picons/");
    EXPECT_EQ(settings.records_path(), test::home() + "/Brenvik/records/");
    EXPECT_EQ(settings.active_preset(), "720p TV/device");
    EXPECT_EQ(settings.transcoding_presets()["1080p TV/device"]["vb"], "3500");
    EXPECT_EQ(settings.transcoding_presets()["720p TV/device"]["samplerate"], "44100");
    EXPECT_EQ(settings.play_streams_mode(), PlayStreamsMode::BUILT_IN);
    EXPECT_EQ(settings.stream_lib(), "vlc");
    EXPECT_TRUE(settings.backup_before_save());
    EXPECT_TRUE(settings.http_api_support());
    EXPECT_TRUE(settings.use_http());
    EXPECT_TRUE(settings.remove_unused_bouquets());
    EXPECT_FALSE(settings.debug_mode());
    EXPECT_EQ(settings.list_picon_size(), 32);
    EXPECT_EQ(settings.undo_limit(), 100);
    EXPECT_EQ(settings.tooltip_logo_size(), 96);
    EXPECT_EQ(settings.new_color(), "rgb(255,230,204)");
    EXPECT_EQ(settings.theme(), "Default");
    EXPECT_EQ(settings.icon_theme(), "Adwaita");
    EXPECT_FALSE(settings.is_enable_experimental());
    EXPECT_EQ(Settings::themes_path(), test::home() + "/.themes/");
    EXPECT_EQ(Settings::icon_themes_path(), test::home() + "/.icons/");

    settings.set_play_streams_mode(PlayStreamsMode::M3U);
    settings.set_is_enable_experimental(true);
    settings.set_debug_mode(true);
    const Json map = settings.settings();
    EXPECT_EQ(map["play_streams_mode"], 2);
    EXPECT_EQ(map["enable_experimental"], true);
    EXPECT_EQ(map["debug_mode"], true);
    EXPECT_EQ(settings.play_streams_mode(), PlayStreamsMode::M3U);
}

// With no language set, language derives from LC_ALL: "de_DE.UTF-8" gives de_DE with the encoding
// cut off, and "C" gives en_US. A language set explicitly wins over the locale.
TEST(SettingsAccessors, LanguageDefaultsToTheSystemLocale) {
    Settings settings(Json::parse(R"({"version": 2})"));
    {
        const test::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(settings.language(), "de_DE");
        setenv("LC_ALL", "C", 1);
        EXPECT_EQ(settings.language(), "en_US");
    }
    settings.set_language("uk_UA");
    EXPECT_EQ(settings.language(), "uk_UA");
}

// A string "7" for timeout reads as 7, and the number 2121 for port reads as the text "2121". An
// array for http_timeout falls back to 5 and null for list_picon_size falls back to 32. A missing
// undo_limit gives 100.
TEST(SettingsAccessors, WrongTypesInTheFileReadAsDefaults) {
    Settings settings(
        Json::parse(config_with(R"({"default": {"timeout": "7", "http_timeout": [1], "port": 2121}})",
                                R"(, "use_colors": "yes", "list_picon_size": null)")));
    EXPECT_EQ(settings.timeout(), 7);
    EXPECT_EQ(settings.http_timeout(), 5);
    EXPECT_EQ(settings.port(), "2121");
    EXPECT_TRUE(settings.use_colors());
    EXPECT_EQ(settings.list_picon_size(), 32);
    EXPECT_EQ(settings.undo_limit(), 100);
}

// Picon path lists are global keys, one per kind: kind 0 reads picon_paths, five entries by
// default, and kind 1 reads neutrino_picon_paths. Setting the list while one kind is current
// leaves the other kind's list alone.
TEST(SettingsAccessors, PiconPathsFollowTheProfileKind) {
    Settings settings(
        Json::parse(config_with(R"({"default": {"setting_type": 0}, "nm": {"setting_type": 1}})")));
    EXPECT_EQ(settings.picons_paths().size(), 5u);
    settings.set_picons_paths({"/media/hdd/picon/"});
    settings.set_current_profile("nm");
    EXPECT_EQ(settings.picons_paths(), std::vector<std::string>{"/usr/share/tuxbox/neutrino/icons/logo/"});
    settings.set_picons_paths({"/var/logos/"});
    const Json map = settings.settings();
    EXPECT_EQ(map["picon_paths"], Json::array({"/media/hdd/picon/"}));
    EXPECT_EQ(map["neutrino_picon_paths"], Json::array({"/var/logos/"}));
}

// For profile box, data, picons and backup folders are data/box/, picons/box/ and backup/box/
// under the data folder. With profile_folder_is_default set, picons and backup move inside the
// profile's data folder. A data path given without a trailing slash gets one, so "/srv/lists"
// yields "/srv/lists/data/box/".
TEST(SettingsPaths, DerivedFromTheDataFolderAndProfile) {
    Settings settings(Json::parse(config_with(R"({"default": {}, "box": {}})")));
    settings.set_current_profile("box");
    const auto root = test::home() + "/Brenvik/";
    EXPECT_EQ(settings.profile_data_path(), root + "data/box/");
    EXPECT_EQ(settings.profile_picons_path(), root + "picons/box/");
    EXPECT_EQ(settings.profile_backup_path(), root + "backup/box/");

    settings.set_profile_folder_is_default(true);
    EXPECT_EQ(settings.profile_picons_path(), root + "data/box/picons/");
    EXPECT_EQ(settings.profile_backup_path(), root + "data/box/backup/");

    settings.set_default_data_path("/srv/lists");
    EXPECT_EQ(settings.profile_data_path(), "/srv/lists/data/box/");
}

// Overrides set on one object do not reach another built from the same map, and save writes none
// of them to the file.
TEST(SettingsPaths, OverridesBelongToOneObjectAndAreNeverSaved) {
    write_config(config_with(R"({"default": {}})"));
    Settings shared = Settings::load(memory_store());
    Settings copy(shared.settings());
    copy.set_profile_picons_path("/tmp/chosen/");
    copy.set_profile_backup_path("/tmp/backups/");
    copy.set_profile_data_path("/tmp/data/");
    EXPECT_EQ(copy.profile_picons_path(), "/tmp/chosen/");
    EXPECT_EQ(copy.profile_backup_path(), "/tmp/backups/");
    EXPECT_EQ(copy.profile_data_path(), "/tmp/data/");
    EXPECT_EQ(shared.profile_picons_path(), test::home() + "/Brenvik/picons/default/");
    copy.save();
    EXPECT_EQ(config_text().find("/tmp/"), std::string::npos);
}

// Names that are empty, a single or double dot, contain a slash, or contain a NUL are refused by
// each of the three setters, and the profile list and current profile stay as they were.
TEST(SettingsProfiles, NamesThatWouldLeaveTheDataFolderAreRefused) {
    Settings settings(Json::parse(config_with(R"({"default": {}})")));
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "a/b", "../up", std::string("x\0y", 3)}) {
        EXPECT_THROW(settings.set_current_profile(bad), SettingsException) << bad;
        EXPECT_THROW(settings.set_default_profile(bad), SettingsException) << bad;
        Json profiles = settings.profiles();
        profiles[bad] = Json::object();
        EXPECT_THROW(settings.set_profiles(profiles), SettingsException) << bad;
        EXPECT_FALSE(Settings::is_valid_profile_name(bad));
    }
    EXPECT_EQ(settings.current_profile(), "default");
    EXPECT_EQ(settings.profiles().size(), 1u);
}

// Setters write only to the current profile, so user lands in b while default gets no user key.
TEST(SettingsProfiles, SwitchingProfilesChangesWhatAccessorsUse) {
    Settings settings(
        Json::parse(config_with(R"({"default": {"host": "192.0.2.1"}, "b": {"host": "192.0.2.2"}})")));
    settings.set_current_profile("b");
    EXPECT_EQ(settings.host(), "192.0.2.2");
    settings.set_user("admin");
    EXPECT_EQ(settings.profiles()["b"]["user"], "admin");
    EXPECT_FALSE(settings.profiles()["default"].contains("user"));
    EXPECT_EQ(settings.current_profile_settings()["host"], "192.0.2.2");
    settings.set_default_profile("b");
    EXPECT_EQ(settings.settings()["default_profile"], "b");
}

// reset replaces the keys of the kind's profile table with that kind's defaults, here host and
// http_timeout 2 for setting_type 1. epg_options lies outside that table and stays. reset()
// changes only memory, while reset(true) also saves.
TEST(SettingsProfiles, ResetCopiesTheKindDefaultsIntoTheCurrentProfile) {
    write_config(config_with(
        R"({"default": {"setting_type": 1, "host": "192.0.2.3", "http_timeout": 9, "epg_options": {"xml_source": 1}}})"));
    Settings settings = Settings::load(memory_store());
    settings.reset();
    EXPECT_EQ(settings.host(), "127.0.0.1");
    EXPECT_EQ(settings.http_timeout(), 2) << "Neutrino default";
    EXPECT_EQ(settings.epg_options()["xml_source"], 1) << "not a key of the profile table";
    EXPECT_EQ(parse_config()["profiles"]["default"]["host"], "192.0.2.3") << "reset alone does not save";
    settings.reset(true);
    EXPECT_EQ(parse_config()["profiles"]["default"]["host"], "127.0.0.1");
}

// settings() returns a copy and set_settings takes one, so later edits to the Json on either side
// never reach the other.
TEST(SettingsCopies, SettingsIsADeepCopyInBothDirections) {
    Settings settings(Json::parse(config_with(R"({"default": {"host": "192.0.2.1"}})")));
    Json copy = settings.settings();
    copy["profiles"]["default"]["host"] = "192.0.2.99";
    EXPECT_EQ(settings.host(), "192.0.2.1");
    settings.set_settings(copy);
    copy["profiles"]["default"]["host"] = "192.0.2.100";
    EXPECT_EQ(settings.host(), "192.0.2.99");
}

// A password written in the file is read at load. With a persistent store, save moves it into the
// store under the profile name and strips it from the file, and a new load finds it in the store.
TEST(SettingsPasswords, PlainPasswordMovesToTheSecretStoreAtSave) {
    auto store = std::make_shared<test::PersistentFakeStore>();
    write_config(config_with(R"({"default": {"host": "192.0.2.1", "password": "s3cret"}})"));
    Settings settings = Settings::load(store);
    EXPECT_EQ(settings.password(), "s3cret");
    settings.save();

    EXPECT_EQ(config_text().find("password"), std::string::npos);
    EXPECT_EQ(config_text().find("s3cret"), std::string::npos);
    EXPECT_EQ(store->lookup("default"), "s3cret");
    EXPECT_EQ(Settings::load(store).password(), "s3cret") << "after a restart";
}

// With a memory store, save keeps a password already in the file and writes no new one; a password
// set this run lives only in this object. A reload with the same store sees the file's old
// password for "default".
TEST(SettingsPasswords, WithoutASecretStoreAPlainPasswordIsNotDropped) {
    auto store = memory_store();
    write_config(config_with(R"({"default": {"password": "old"}, "new": {}})"));
    Settings settings = Settings::load(store);
    settings.set_current_profile("new");
    settings.set_password("typed this run");
    settings.save();

    const Json saved = parse_config();
    EXPECT_EQ(saved["profiles"]["default"]["password"], "old");
    EXPECT_FALSE(saved["profiles"]["new"].contains("password")) << "new passwords stay in memory only";
    EXPECT_EQ(settings.password(), "typed this run");
    EXPECT_EQ(Settings::load(store).password(), "old") << "default profile after restart";
}

// save deletes store items for profiles no longer in the file ("gone") and for profiles whose
// password is now empty ("default"), and writes "kept".
TEST(SettingsPasswords, SaveDeletesItemsOfRemovedProfilesAndEmptyPasswords) {
    auto store = std::make_shared<test::PersistentFakeStore>();
    store->store("gone", "x");
    store->store("default", "y");
    write_config(config_with(R"({"default": {}, "kept": {}})"));
    Settings settings = Settings::load(store);
    EXPECT_EQ(settings.password(), "y");
    settings.set_password("");
    settings.set_current_profile("kept");
    settings.set_password("z");
    settings.save();
    EXPECT_EQ(store->profiles(), (std::set<std::string>{"kept"}));
    EXPECT_EQ(store->lookup("kept"), "z");
}

}  // namespace
}  // namespace brenvik
