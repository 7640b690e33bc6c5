#pragma once
// Reads of GNOME Shell's windows for tests on GNOME's Wayland session,
// through handrel's GNOME Shell extension (the test program must be among
// its callers: scripts/desktop/start-gnome.sh lists HANDREL_GNOME_CALLERS).
// One connection to the session bus for the whole program.

#include <sys/types.h>

#include <optional>
#include <vector>

#include "platform/linux/gnome/shell/shell_client.h"

namespace handrel::testing {

// The program's client of the extension; null (with a test failure) when
// there is no session bus.
linux_desktop::ShellClient* shellClient();

// The windows of a process the shell lists, front to back (pop-ups too).
std::vector<linux_desktop::ShellWindow> shellWindowsOfPid(pid_t pid);

// Waits until the shell shows a normal window of the process; absent when
// `seconds` pass first.
std::optional<linux_desktop::ShellWindow> waitForShellWindow(pid_t pid, double seconds = 20);

// The process of the focused window, or absent.
std::optional<pid_t> shellFocusedPid();

// Activates the process's front window through the shell and waits until
// it has the focus; false when it does not within `seconds`.
bool activateThroughShell(pid_t pid, double seconds = 10);

}  // namespace handrel::testing
