#pragma once
// Reads of the real desktop's screen and windows for tests, through a
// short-lived X connection of their own (DISPLAY). X errors from windows that
// vanish between two reads are ignored: the read then returns nothing for
// them. (Xlib's macros, None and Bool among them, clash with gtest: test
// files use these functions instead of including Xlib after gtest.)

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "pixel_colour.h"
#include "values/image.h"

namespace handrel::testing {

struct WindowFrame {
  int x = 0, y = 0;  // top-left corner in root coordinates
  int width = 0, height = 0;
};

struct ScreenInfo {
  int width = 0, height = 0, depth = 0;
};

// The default screen's size and depth; absent when the X server does not
// answer.
std::optional<ScreenInfo> defaultScreen();

// True when the X server has the extension (as XQueryExtension names it).
bool serverHasExtension(const std::string& name);

// The window manager's client windows (_NET_CLIENT_LIST, and windows with
// WM_STATE it does not list there, as i3 does not list docks) whose
// _NET_WM_PID is `pid` and that are viewable, in the list's order. Empty when the X
// server or the window manager does not answer.
std::vector<unsigned long> viewableClientWindowsOfPid(pid_t pid);

// A client window's rectangle in root coordinates, without the frame the
// window manager draws; absent when the window does not exist.
std::optional<WindowFrame> clientWindowFrame(unsigned long window);

// The screen as it is (the root window's pixels, read with a plain image
// request; the test desktop's 24-bit TrueColor visual), opaque RGBA; absent
// when the X server does not answer.
std::optional<Image> screenPixels();

// Waits until the screen shows `hex` at a point (an application paints some
// time after its window maps); false when it does not within `seconds`.
bool waitForScreenColour(int64_t x, int64_t y, const std::string& hex, double seconds = 10);

// The pid of the window that has the input focus according to the window
// manager (_NET_ACTIVE_WINDOW), or absent.
std::optional<pid_t> activeWindowPid();

}  // namespace handrel::testing
