#pragma once
// What the capture tests on GNOME read of the shell through handrel's
// extension (org.handrel.Shell1 on the session bus): the windows with their
// ids, pids, frames and buffers, the top bar's height, moving and resizing a
// window. The test program must be one of the extension's callers
// (HANDREL_GNOME_CALLERS when the session starts).

#include <sys/types.h>

#include <optional>
#include <vector>

#include "platform/linux/gnome/capture/cast_layout.h"

namespace handrel::testing {

// Every window the shell lists, front to back; empty when the extension
// does not answer.
std::vector<linux_desktop::CastWindow> shellWindows();
// The first shown window of `pid`, once the shell lists one (absent when
// none shows within `seconds`).
std::optional<linux_desktop::CastWindow> waitForShellWindow(pid_t pid, double seconds = 20);
// The top bar's height in points (0 when hidden or unknown).
double shellTopBarHeight();
// Asks the shell to give a window this frame; false when it has no such window.
bool moveResizeShellWindow(uint64_t id, const Rect& frame);

}  // namespace handrel::testing
