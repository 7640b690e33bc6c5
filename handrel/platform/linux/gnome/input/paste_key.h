#pragma once
// Which key combination pastes the clipboard in an application: Control+V,
// except in terminal emulators (desktop entries in the TerminalEmulator
// category), which keep Control+V for the program they run and paste with
// Control+Shift+V. (Shift+Insert would suit both in GTK and Qt, but pastes
// the primary selection in terminals, which a remote desktop cannot set.)

#include <optional>
#include <string>

namespace handrel::linux_desktop {

// Whether the paste key needs Shift: the application with this desktop entry
// file is a terminal emulator. False when the entry is unknown or unreadable.
bool pasteNeedsShift(const std::optional<std::string>& desktopEntryPath);

}  // namespace handrel::linux_desktop
