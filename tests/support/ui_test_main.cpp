/*
 * Sets up the process for the UI tests: it cuts the tests off from any session bus and desktop
 * session, keeps toolkit settings in memory, requires a display and GTK, then gives the tests a
 * temporary home and runs them all.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <stdlib.h>

#include <cstdio>

#include "display.h"
#include "test_env.h"
#include "ui/resources.h"

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    // No session bus: GApplication and libsecret must not autolaunch one through X11.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brenvik-test-bus", 1);
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("GNOME_DESKTOP_SESSION_ID");
    setenv("GSETTINGS_BACKEND", "memory", 1);
    if (!brenvik::test::ensure_display() || !gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "No display for the UI tests (is Xvfb installed?)\n");
        return 1;
    }
    // The gtkmm wrappers are registered before any test builds widgets from C++.
    Gtk::Main::init_gtkmm_internals();
    brenvik::test::install_temp_home();
    return RUN_ALL_TESTS();
}
