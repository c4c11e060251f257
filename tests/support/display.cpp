#include "display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brenvik::test {
namespace {

pid_t server = 0;
pid_t window_manager = 0;

void stop_servers() {
    for (pid_t pid : {window_manager, server}) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
}

pid_t spawn(const std::vector<std::string>& args, int keep_fd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing of ours reaches the test runner's output pipe, so ctest never waits on a server.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    (void)keep_fd;
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

// Whether a window manager has announced itself on the display's root window, as EWMH managers
// do once they manage the screen.
bool window_manager_ready(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                      &type, &format, &count, &left, &data);
    const bool ready = rc == Success && type == XA_WINDOW && count == 1;
    if (data) {
        XFree(data);
    }
    return ready;
}

// A test's first window shown before the manager took the screen would be taken over while it
// is being mapped and drawn: its placement and its first frames then depend on which came first.
void wait_for_window_manager() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!window_manager_ready(display) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XCloseDisplay(display);
}

}  // namespace

bool ensure_display() {
    if (const char* display = getenv("DISPLAY"); display && *display) {
        return true;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    server = spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1400x900x24", "-nolisten", "tcp"},
        fds[1]);
    close(fds[1]);
    if (server == 0) {
        close(fds[0]);
        return false;
    }
    // Xvfb writes the display number it chose, then a newline, once it accepts connections.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stop_servers();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    atexit(stop_servers);
    window_manager = spawn({"openbox", "--sm-disable"});
    if (window_manager > 0) {
        wait_for_window_manager();
    }
    return true;
}

}  // namespace brenvik::test
