// Runs under tests/support/with-keyring: a private session bus with gnome-keyring's Secret Service.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <memory>

#include "base/files.h"
#include "settings/secret_store.h"
#include "settings/settings.h"
#include "test_env.h"

namespace brenvik {
namespace {

// What another client of the Secret Service sees, asked through secret-tool.
std::string secret_tool_lookup(const std::string& profile) {
    // The profile goes into single quotes in a shell command. Stderr is discarded, so a missing
    // item gives an empty string.
    const std::string command =
        "secret-tool lookup application brenvik profile '" + profile + "' 2>/dev/null";
    // pclose runs as the deleter when the function returns. If popen fails, the pointer is null,
    // the loop does not run and the result is empty.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 256> buffer{};
    // fgets reads at most 255 bytes at a time, so longer output is joined from several chunks.
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) {
        out += buffer.data();
    }
    return out;
}

class Keyring : public testing::Test {
protected:
    void SetUp() override {
        // The variable is set by the wrapper script that starts the private bus. Without it, each
        // test skips instead of touching a real keyring.
        if (!getenv("BRENVIK_TEST_KEEP_BUS")) {
            GTEST_SKIP() << "run through tests/support/with-keyring";
        }
    }
};

TEST_F(Keyring, StoreLookupListAndClear) {
    LibsecretStore store;
    store.store("box one", "pässwörd");
    store.store("box two", "other");
    // is_persistent is checked only after a store, since it reports whether the keyring actually
    // answered.
    ASSERT_TRUE(store.is_persistent()) << "the keyring should answer";
    EXPECT_EQ(store.lookup("box one"), "pässwörd");
    EXPECT_EQ(secret_tool_lookup("box one"), "pässwörd");
    EXPECT_EQ(store.lookup("missing"), std::nullopt);
    EXPECT_TRUE(store.profiles().contains("box two"));

    // Storing to an existing profile replaces its item instead of adding a second one.
    store.store("box one", "changed");
    EXPECT_EQ(store.lookup("box one"), "changed") << "one item per profile";
    store.clear("box one");
    store.clear("box two");
    EXPECT_EQ(store.lookup("box one"), std::nullopt);
    EXPECT_FALSE(store.profiles().contains("box two"));
    EXPECT_TRUE(store.is_persistent());
}

// The config holds a plain-text password, and "removed" is stored in the keyring with no matching
// profile.
TEST_F(Keyring, PlainPasswordMigratesAndSurvivesARestart) {
    test::write_text(
        Settings::config_file(),
        R"({"version": 2, "default_profile": "default", "profiles": {"default": {"password": "from-file"},
                         "old": {}}})");
    auto store = std::make_shared<LibsecretStore>();
    store->store("removed", "stale");
    {
        Settings settings = Settings::load(store);
        EXPECT_EQ(settings.password(), "from-file");
        Json profiles = settings.profiles();
        profiles.erase("old");
        settings.set_profiles(profiles);
        settings.save();
    }
    // After saving, the password lives only in the keyring and no longer appears in the config
    // file.
    EXPECT_EQ(read_file(Settings::config_file()).find("password"), std::string::npos);
    EXPECT_EQ(secret_tool_lookup("default"), "from-file");
    EXPECT_EQ(secret_tool_lookup("removed"), "") << "items of profiles that no longer exist are deleted";

    // A new store object, as after a restart.
    Settings restarted = Settings::load(std::make_shared<LibsecretStore>());
    EXPECT_EQ(restarted.password(), "from-file");
    // Saving an empty password deletes the keyring item, as the following lookup shows.
    restarted.set_password("");
    restarted.save();
    EXPECT_EQ(secret_tool_lookup("default"), "");
}

}  // namespace
}  // namespace brenvik
