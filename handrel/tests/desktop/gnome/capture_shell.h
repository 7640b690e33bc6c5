#pragma once
// What the capture tests on GNOME read of the shell through handrel's
// extension, with the project's own client of it: the test program must be
// one of the extension's callers (HANDREL_GNOME_CALLERS when the session
// starts).

#include <sys/types.h>

#include <optional>

#include "platform/linux/gnome/capture/cast_layout.h"
#include "platform/linux/gnome/shell/shell_client.h"

namespace handrel::testing {

// The client of this test program, connected once (aborts the test
// program when there is no session bus).
linux_desktop::ShellClient& captureShell();

// The first shown window of `pid` as capture sees it, once the shell lists
// one (absent when none shows within `seconds`).
std::optional<linux_desktop::CastWindow> waitForCastWindow(pid_t pid, double seconds = 20);

}  // namespace handrel::testing
