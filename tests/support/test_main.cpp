#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "test_env.h"

int main(int argc, char** argv) {
    // Tests never talk to the developer's own session bus (and so never to their keyring);
    // the keyring test sets BRENVIK_TEST_KEEP_BUS for the private bus it starts.
    if (!getenv("BRENVIK_TEST_KEEP_BUS")) {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("XDG_RUNTIME_DIR");
    }
    testing::InitGoogleMock(&argc, argv);
    brenvik::test::install_temp_home();
    return RUN_ALL_TESTS();
}
