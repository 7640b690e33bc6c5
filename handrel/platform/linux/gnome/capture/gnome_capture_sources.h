#pragma once
// What capture on GNOME's desktop is told by the shell's extension (through
// its client) and by mutter's DisplayConfig.

#include <functional>
#include <vector>

#include "platform/linux/gnome/capture/gnome_screen_capture.h"
#include "platform/linux/gnome/shell/shell_client.h"

namespace handrel::linux_desktop {

// The displays from DisplayConfig and the windows and top bar from the
// extension, through `shell` (which must outlive the sources); the
// applications from `applications`. Safe to call from any thread when
// `applications` is.
GnomeCaptureSources gnomeCaptureSources(ShellClient& shell,
                                        std::function<std::vector<platform::ShareableApplication>()> applications);

// A window of the extension's list as capture sees it.
CastWindow castWindowOf(const ShellWindow& window);

}  // namespace handrel::linux_desktop
