/*
 * Tests SettingsDraft, an editable copy of a Settings object whose profile, kind, default-mark and
 * global edits reach the Settings, its config file and its secret store only when apply is called.
 * Each test writes a config file through Stored, loads it with a fake persistent secret store, and
 * edits a draft. It then checks either the draft itself or what a fresh load of the same file and
 * store sees. Validation tests check that apply refuses bad digit fields with a message naming the
 * profile and field. They also check that a refused apply, or a failed save, leaves both the
 * in-memory map and the file as they were.
 */
#include "settings/settings_draft.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "fake_secret_store.h"
#include "test_env.h"

namespace brenvik {
namespace {

// A configuration file with the given profiles object, loaded as the application loads it.
struct Stored {
    // The same fake store is handed to the first load and to every reload, so passwords written at
    // apply are found again after a reload, as they would be after a restart.
    std::shared_ptr<test::PersistentFakeStore> secrets = std::make_shared<test::PersistentFakeStore>();
    Settings settings;

    // The file is written and loaded in the member initialiser; this relies on secrets being
    // declared, and so constructed, before settings.
    explicit Stored(const std::string& profiles, const std::string& default_profile = "default")
        : settings(load(profiles, default_profile, secrets)) {}

    // The profiles text and default_profile are spliced into the JSON unescaped, so the caller
    // must pass a valid JSON object and a name without quotes.
    static Settings load(const std::string& profiles, const std::string& default_profile,
                         std::shared_ptr<SecretStore> secrets) {
        test::write_text(Settings::config_file(), R"({"version": 2, "default_profile": ")" + default_profile +
                                                      R"(", "profiles": )" + profiles + "}");
        return Settings::load(std::move(secrets));
    }

    // Loads the file again with the same store, which acts as a restart: nothing held only in the
    // first Settings object carries over.
    Settings reload() const { return Settings::load(secrets); }
};

// Both profiles have setting_type 0, and "default" is listed before "box"; rename and remove tests
// rely on that row order in profile_names.
const std::string TWO_PROFILES =
    R"({"default": {"setting_type": 0, "host": "192.0.2.1"}, "box": {"setting_type": 0, "host": "192.0.2.2"}})";

// Names are tried as "profile", then "profile1", "profile2" and so on, and the first one not taken
// wins, whatever order the file lists the profiles in. For example, with "profile" and "profile2"
// taken, "profile1" is chosen.
TEST(SettingsDraftProfiles, AddTakesTheFirstFreeProfileName) {
    struct Case {
        std::string profiles;
        std::string added;
    };
    const std::vector<Case> cases = {
        {R"({"default": {}})", "profile"},
        {R"({"default": {}, "profile": {}})", "profile1"},
        {R"({"profile": {}, "default": {}, "profile1": {}})", "profile2"},
        {R"({"default": {}, "profile": {}, "profile2": {}})", "profile1"},
    };
    for (const auto& c : cases) {
        // Each case gets its own file and draft, so additions from earlier cases do not pile up.
        Stored stored(c.profiles);
        SettingsDraft draft(stored.settings);
        EXPECT_EQ(draft.add_profile(), c.added) << c.profiles;
        // The added profile comes last in the list and becomes current, while the default mark
        // stays where it was.
        EXPECT_EQ(draft.profile_names().back(), c.added);
        EXPECT_EQ(draft.current_profile(), c.added);
        EXPECT_EQ(draft.default_profile(), "default") << "a new profile carries no mark";
    }
}

// The new profile takes the kind of the profile that was current when it was added (setting_type 1
// here), together with that kind's default fields.
TEST(SettingsDraftProfiles, AddedProfileHasTheDefaultsOfTheCurrentKind) {
    Stored stored(R"({"default": {"setting_type": 1, "host": "192.0.2.1"}})");
    SettingsDraft draft(stored.settings);
    draft.add_profile();
    const auto& p = draft.profile();
    const auto expected = default_profile_fields(SettingsType::NEUTRINO_MP);
    EXPECT_EQ(p.kind, SettingsType::NEUTRINO_MP);
    EXPECT_EQ(p.host, expected.host);
    EXPECT_EQ(p.services_path, expected.services_path);
    EXPECT_EQ(p.http_timeout, expected.http_timeout);
    EXPECT_NE(p.host, "192.0.2.1") << "nothing is copied from the current profile";
}

// Every refused name must throw SettingsException with the listed message start and leave the
// profile list exactly as it was. A taken name is refused, and so is any name that is empty, a
// single or double dot, or contains a slash.
TEST(SettingsDraftProfiles, RenameRefusesTakenAndUnusableNames) {
    struct Case {
        std::string name;
        std::string message_start;
    };
    const std::vector<Case> cases = {
        {"box", "A profile with that name exists!"}, {"", "Invalid profile name: ''"},
        {".", "Invalid profile name: '.'"},          {"..", "Invalid profile name: '..'"},
        {"a/b", "Invalid profile name: 'a/b'"},      {"../box", "Invalid profile name: '../box'"},
    };
    Stored stored(TWO_PROFILES);
    SettingsDraft draft(stored.settings);
    // One draft serves all cases, so each refused rename must leave no partial change behind for
    // the next one.
    for (const auto& c : cases) {
        try {
            draft.rename_profile("default", c.name);
            ADD_FAILURE() << "renamed to '" << c.name << "'";
        } catch (const SettingsException& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message_start)) << e.what();
        }
        EXPECT_EQ(draft.profile_names(), (std::vector<std::string>{"default", "box"})) << c.name;
    }

    // A name equal to the profile's own is not treated as a clash with itself, so this must not
    // throw.
    draft.rename_profile("default", "default");  // its own name: nothing happens
    EXPECT_EQ(draft.default_profile(), "default");
}

// The password is saved to the store under "default" before the draft exists, so apply has to move
// it to the new name's item and delete the old one.
TEST(SettingsDraftProfiles, RenameCarriesTheMarkTheFieldsAndThePassword) {
    Stored stored(TWO_PROFILES);
    stored.settings.set_password("secret");
    stored.settings.save();
    SettingsDraft draft(stored.settings);
    draft.rename_profile("default", "living-room");
    EXPECT_EQ(draft.profile_names(), (std::vector<std::string>{"living-room", "box"}));
    EXPECT_EQ(draft.default_profile(), "living-room");
    EXPECT_EQ(draft.current_profile(), "living-room");
    EXPECT_EQ(draft.profile().host, "192.0.2.1");
    // Until this call every check was on the draft alone; apply is what writes the rename to the
    // Settings, the file and the store.
    draft.apply(stored.settings);

    Settings again = stored.reload();
    EXPECT_EQ(again.current_profile(), "living-room");
    EXPECT_EQ(again.password(), "secret");
    EXPECT_FALSE(stored.secrets->lookup("default").has_value()) << "the old name's item is gone";
}

// With a, b and c, and b as default, removing b moves both the mark and the current profile to the
// first remaining row, a; removing a then marks c. The last profile cannot be removed.
TEST(SettingsDraftProfiles, RemovingTheDefaultMovesTheMarkToTheFirstRow) {
    Stored stored(R"({"a": {}, "b": {}, "c": {}})", "b");
    SettingsDraft draft(stored.settings);
    draft.remove_profile("b");
    EXPECT_EQ(draft.default_profile(), "a");
    EXPECT_EQ(draft.current_profile(), "a");
    draft.remove_profile("a");
    EXPECT_EQ(draft.default_profile(), "c");
    EXPECT_THROW(draft.remove_profile("c"), SettingsException) << "the last profile stays";
    EXPECT_EQ(draft.profile_names(), std::vector<std::string>{"c"});

    // Applying must write c as the default and drop both removed profiles from the file.
    draft.apply(stored.settings);
    const Settings again = stored.reload();
    EXPECT_EQ(again.default_profile(), "c");
    EXPECT_EQ(again.profiles().size(), 1u);
}

TEST(SettingsDraftProfiles, SetDefaultMovesTheMarkAndApplyStoresIt) {
    Stored stored(TWO_PROFILES);
    SettingsDraft draft(stored.settings);
    draft.set_default_profile("box");
    EXPECT_EQ(draft.default_profile(), "box");
    // A name not among the draft's profiles is refused, and the mark stays on box.
    EXPECT_THROW(draft.set_default_profile("missing"), SettingsException);
    draft.apply(stored.settings);
    EXPECT_EQ(stored.reload().default_profile(), "box");
}

// Runs in both directions between the two kinds. Setting the same kind again keeps the edits,
// while switching resets host, ports, timeouts and folders to the new kind's defaults.
TEST(SettingsDraftFields, SwitchingTheKindResetsHostPortsAndFolders) {
    for (const auto& [from, to] : {std::pair{SettingsType::ENIGMA_2, SettingsType::NEUTRINO_MP},
                                   std::pair{SettingsType::NEUTRINO_MP, SettingsType::ENIGMA_2}}) {
        // The kind is written as its integer value, the form setting_type takes in the file.
        Stored stored(R"({"default": {"setting_type": )" + std::to_string(static_cast<int>(from)) + "}}");
        SettingsDraft draft(stored.settings);
        auto& p = draft.profile();
        p.host = "192.0.2.9";
        p.port = "2121";
        p.http_port = "8080";
        p.telnet_port = "2323";
        p.telnet_timeout = "9";
        p.services_path = "/media/hdd/lists/";
        p.picons_path = "/media/usb/picon/";

        draft.set_kind(from);  // the same kind keeps the edits
        EXPECT_EQ(draft.profile().host, "192.0.2.9");

        draft.set_kind(to);
        const auto defaults = default_profile_fields(to);
        const auto& now = draft.profile();
        EXPECT_EQ(now.kind, to);
        EXPECT_EQ(now.host, defaults.host);
        EXPECT_EQ(now.port, defaults.port);
        EXPECT_EQ(now.http_port, defaults.http_port);
        EXPECT_EQ(now.telnet_port, defaults.telnet_port);
        EXPECT_EQ(now.telnet_timeout, defaults.telnet_timeout);
        EXPECT_EQ(now.services_path, defaults.services_path);
        EXPECT_EQ(now.picons_path, defaults.picons_path);
        // The two kinds differ in services_path, so the test cannot pass by leaving that field
        // untouched.
        EXPECT_NE(now.services_path, default_profile_fields(from).services_path);
    }
}

TEST(SettingsDraftFields, TheSslSwitchSetsTheHttpPort) {
    Stored stored(TWO_PROFILES);
    SettingsDraft draft(stored.settings);
    draft.profile().http_port = "8080";
    // The switch overwrites whatever http_port held, here 8080, with 443 when on and 80 when off.
    draft.set_http_use_ssl(true);
    EXPECT_EQ(draft.profile().http_port, "443");
    draft.set_http_use_ssl(false);
    EXPECT_EQ(draft.profile().http_port, "80");
}

// Each case holds a pointer to one string member of the draft profile, so one loop can set any
// digit field. For ports, a blank, a leading space, a letter, a sign, 0, 65536 and a number too
// large for any integer type all fail, while 65535 passes. For timeouts, 0 and 601 fail and 30
// passes.
TEST(SettingsDraftValidation, DigitFieldsOutOfRangeAreReportedByNameAndBlockApply) {
    struct Case {
        std::string SettingsDraft::Profile::*field;
        const char* name;
        std::string text;
        bool valid;
    };
    using P = SettingsDraft::Profile;
    const std::vector<Case> cases = {
        {&P::port, "port", "", false},
        {&P::port, "port", "  ", false},
        {&P::port, "port", " 21", false},
        {&P::port, "port", "2l", false},
        {&P::port, "port", "-21", false},
        {&P::port, "port", "0", false},
        {&P::port, "port", "65536", false},
        {&P::port, "port", "99999999999999999999999", false},
        {&P::port, "port", "65535", true},
        {&P::http_port, "http_port", "", false},
        {&P::telnet_port, "telnet_port", "x", false},
        {&P::timeout, "timeout", "0", false},
        {&P::http_timeout, "http_timeout", "", false},
        {&P::telnet_timeout, "telnet_timeout", "601", false},
        {&P::telnet_timeout, "telnet_timeout", "30", true},
    };
    for (const auto& c : cases) {
        Stored stored(TWO_PROFILES);
        // Snapshots of the file text and the in-memory map, compared at the end to show that a
        // refused apply touched neither.
        const std::string file_before = read_file(Settings::config_file());
        const Json store_before = stored.settings.settings();

        SettingsDraft draft(stored.settings);
        // The bad value goes into box rather than the profile current at load, so the report must
        // name the profile the field was found in.
        draft.select("box");
        // A valid edit made alongside the bad one, which a refused apply must also discard.
        draft.profile().host = "192.0.2.77";
        draft.profile().*c.field = c.text;

        // validate returns one entry per bad field, paired with its profile name; an empty result
        // means apply may go ahead.
        const auto invalid = draft.validate();
        if (c.valid) {
            EXPECT_TRUE(invalid.empty()) << c.name << " '" << c.text << "'";
            EXPECT_NO_THROW(draft.apply(stored.settings));
            continue;
        }
        // Exactly one entry is expected: the host edit is valid and the other profile is
        // untouched.
        EXPECT_EQ(invalid, (std::vector<SettingsDraft::InvalidField>{{"box", c.name}}))
            << c.name << " '" << c.text << "'";
        try {
            draft.apply(stored.settings);
            ADD_FAILURE() << c.name << " '" << c.text << "' applied";
        } catch (const SettingsException& e) {
            const std::string message = e.what();
            // The message opens with a fixed line and lists each bad field as "profile: field".
            EXPECT_TRUE(message.starts_with("Error. Verify the data!")) << message;
            EXPECT_NE(message.find(std::string("box: ") + c.name), std::string::npos) << message;
        }
        EXPECT_EQ(stored.settings.settings(), store_before);
        EXPECT_EQ(read_file(Settings::config_file()), file_before);
    }
}

// Draft edits of every kind are made: fields, a password, a new profile, a rename, the default
// mark and globals. None may reach the Settings map, the file or the secret store before apply.
TEST(SettingsDraftApply, TheStoreIsUnchangedUntilApply) {
    Stored stored(TWO_PROFILES);
    const Json before = stored.settings.settings();
    const std::string file_before = read_file(Settings::config_file());

    SettingsDraft draft(stored.settings);
    draft.profile().host = "192.0.2.50";
    draft.profile().password = "pw";
    draft.add_profile();
    draft.rename_profile("box", "box2");
    draft.set_default_profile("box2");
    draft.globals().list_font = "Mono 9";
    draft.globals().backup_before_save = false;

    EXPECT_EQ(stored.settings.settings(), before);
    EXPECT_EQ(read_file(Settings::config_file()), file_before);
    EXPECT_TRUE(stored.secrets->profiles().empty());
}

// epg_options is not a field the draft edits, yet it must survive the round trip unchanged.
TEST(SettingsDraftApply, EditsSurviveARestartAndPasswordsStayOutOfTheFile) {
    Stored stored(R"({"default": {"setting_type": 0, "host": "192.0.2.1", "epg_options": {"xml_source": 1}},
                      "box": {"setting_type": 0}})");
    SettingsDraft draft(stored.settings);
    auto& p = draft.profile();
    p.host = "192.0.2.10";
    p.port = "2121";
    p.timeout = "7";
    p.user = "admin";
    p.password = "s3cret-pw";
    p.http_use_ssl = true;
    p.satellites_xml_path = "/etc/tuxbox/sat/";
    // add_profile makes the new profile current, so the next host edit goes to it rather than to
    // "default".
    draft.add_profile();
    draft.profile().host = "192.0.2.11";
    auto& g = draft.globals();
    g.backup_before_save = false;
    g.list_font = "Mono 9";
    g.list_picon_size = 48;
    g.undo_limit = 25;
    g.play_streams_mode = PlayStreamsMode::M3U;
    g.default_data_path = test::home() + "/Lists/";
    g.v5_support = true;
    g.new_color = "rgb(1,2,3)";

    draft.apply(stored.settings);

    const std::string text = read_file(Settings::config_file());
    // The password reaches the secret store only; neither its value nor a "password" key appears
    // in the file text.
    EXPECT_EQ(text.find("s3cret-pw"), std::string::npos);
    EXPECT_EQ(text.find("\"password\""), std::string::npos);

    // A fresh load starts on the default profile, which is still "default" because the added
    // profile carries no mark.
    Settings again = stored.reload();
    EXPECT_EQ(again.host(), "192.0.2.10");
    EXPECT_EQ(again.port(), "2121");
    EXPECT_EQ(again.timeout(), 7);
    EXPECT_EQ(again.user(), "admin");
    EXPECT_EQ(again.password(), "s3cret-pw");
    EXPECT_TRUE(again.http_use_ssl());
    EXPECT_EQ(again.satellites_xml_path(), "/etc/tuxbox/sat/");
    EXPECT_EQ(again.epg_options(), Json::parse(R"({"xml_source": 1})")) << "keys off the page survive";
    EXPECT_EQ(again.profiles().size(), 3u);
    // The added profile took the first free name, "profile".
    again.set_current_profile("profile");
    EXPECT_EQ(again.host(), "192.0.2.11");
    EXPECT_FALSE(again.backup_before_save());
    EXPECT_EQ(again.list_font(), "Mono 9");
    EXPECT_EQ(again.list_picon_size(), 48);
    EXPECT_EQ(again.undo_limit(), 25);
    EXPECT_EQ(again.play_streams_mode(), PlayStreamsMode::M3U);
    EXPECT_EQ(again.default_data_path(), test::home() + "/Lists/");
    EXPECT_TRUE(again.v5_support());
    EXPECT_EQ(again.new_color(), "rgb(1,2,3)");

    // A second draft of the reloaded store shows what was applied.
    SettingsDraft reread(again);
    // A draft built from the reloaded Settings shows numbers as text again, so the stored timeout
    // 7 reads back as "7".
    EXPECT_EQ(reread.profile().host, "192.0.2.10");
    EXPECT_EQ(reread.profile().timeout, "7");
    EXPECT_EQ(reread.globals().list_font, "Mono 9");
}

// Options set on the draft that belong only to kind ENIGMA_2 do not take effect for a profile of
// setting_type 1: both read back false after the reload.
TEST(SettingsDraftApply, Enigma2OnlyOptionsAreKeptForANeutrinoProfile) {
    Stored stored(R"({"default": {"setting_type": 1}})");
    SettingsDraft draft(stored.settings);
    draft.globals().v5_support = true;
    draft.globals().enable_send_to = true;
    draft.globals().show_bq_hints = false;  // a shared option is written for every kind
    draft.apply(stored.settings);

    const Settings again = stored.reload();
    EXPECT_FALSE(again.v5_support());
    EXPECT_FALSE(again.enable_send_to());
    EXPECT_FALSE(again.show_bq_hints());
}

// Replacing the file with a folder makes the save fail. apply must then throw
// SettingsReadException and leave the Settings map as before, the profile removal included.
TEST(SettingsDraftApply, AFailedSaveLeavesTheStoreAsItWas) {
    Stored stored(TWO_PROFILES);
    const Json before = stored.settings.settings();
    std::filesystem::remove(Settings::config_file());
    std::filesystem::create_directories(Settings::config_file());  // a folder where the file goes

    SettingsDraft draft(stored.settings);
    draft.profile().host = "192.0.2.99";
    draft.remove_profile("box");
    EXPECT_THROW(draft.apply(stored.settings), SettingsReadException);
    EXPECT_EQ(stored.settings.settings(), before);
}

}  // namespace
}  // namespace brenvik
