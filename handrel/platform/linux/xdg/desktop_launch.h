#pragma once
// The command that starts a desktop entry's application, ready to hand to
// execv (no shell is involved).

#include "platform/linux/xdg/desktop_entry.h"
#include "platform/linux/xdg/exec_line.h"

namespace handrel::linux_desktop {

// The entry's Exec line expanded with no files, its program replaced by the
// absolute path found on PATH; for Terminal=true entries the command runs
// inside `x-terminal-emulator -e` (or `xterm -e`). The caller starts it in
// the entry's `workingDirectory` when that is set. Errors: no Exec line, a
// malformed line (see expandExec), a program or terminal that cannot be found.
ArgvOrError launchArgv(const DesktopEntry& entry);

}  // namespace handrel::linux_desktop
