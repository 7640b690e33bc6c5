// The Linux desktop as a program's backend: no arguments; the desktop is the
// session the helper was started in (session/session_kind.h).

#include <cstdio>

#include "platform/desktop.h"
#include "platform/linux/session/desktops.h"
#include "platform/linux/session/session_kind.h"
#include "platform/platform_error.h"

namespace handrel::platform {

std::unique_ptr<Desktop> openDesktop(int argc, char** argv) {
  if (argc > 1) throw PlatformError("usage: handrel (no arguments; the desktop is the session's own)");
  (void)argv;
  using namespace linux_desktop;
  const SessionChoice choice = chooseSession(processSessionEnvironment());
  // A refused desktop prints its own reason.
  if (choice.kind != SessionKind::None && !choice.note.empty()) std::fprintf(stderr, "handrel: %s\n", choice.note.c_str());
  switch (choice.kind) {
    case SessionKind::X11:
      return openX11Desktop();
    case SessionKind::Gnome:
      return openGnomeDesktop();
    case SessionKind::Kde:
      return openKdeDesktop();
    case SessionKind::None:
      break;
  }
  return openRefusedDesktop(choice.note);
}

}  // namespace handrel::platform
