#pragma once

namespace brenvik::test {

// Makes sure a display is there for GTK: without DISPLAY, starts Xvfb on a free display number
// (and a window manager, when one is installed, so windows can be maximised) for the lifetime of
// the test program. Returns false when no display could be had.
bool ensure_display();

}  // namespace brenvik::test
