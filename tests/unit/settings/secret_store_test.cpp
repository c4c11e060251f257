#include "settings/secret_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "test_env.h"

namespace brenvik {
namespace {

// No secret service answers on this address: the store must fall back to memory at once and
// still keep what it is given for the run.
TEST(LibsecretStore, FallsBackToMemoryWhenNoServiceAnswers) {
    const std::string address = "unix:path=" + test::home() + "/no-bus-here";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    LibsecretStore store;
    EXPECT_EQ(store.lookup("default"), std::nullopt);
    EXPECT_FALSE(store.is_persistent());
    store.store("default", "pw");
    store.store("other", "pw2");
    EXPECT_EQ(store.lookup("default"), "pw");
    store.clear("other");
    EXPECT_EQ(store.profiles(), std::set<std::string>{"default"});
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(MakeSecretStore, WithoutASessionBusPasswordsStayInMemory) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    auto store = make_secret_store();
    EXPECT_FALSE(store->is_persistent());
}

}  // namespace
}  // namespace brenvik
