#pragma once
// Which desktop a Linux helper serves, chosen once at start-up from the
// session it was started in.

#include <functional>
#include <string>

namespace handrel::linux_desktop {

enum class SessionKind {
  X11,          // an X server (DISPLAY): EWMH, XTest, Composite, RandR
  Gnome,        // GNOME Shell's Wayland session (Mutter's D-Bus services)
  Kde,          // KDE Plasma's Wayland session (KWin)
  None,         // no display server reachable: every desktop service refuses
};

// What the choice reads: the process environment and the session bus.
struct SessionEnvironment {
  std::string override;        // HANDREL_SESSION: "x11", "gnome" or "kde" forces the choice
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string display;         // DISPLAY
  std::string sessionType;     // XDG_SESSION_TYPE
  std::string currentDesktop;  // XDG_CURRENT_DESKTOP (a colon-separated list)
  // Whether a well-known name is owned on the session bus (false when there
  // is no bus); asked only when the variables leave the compositor open.
  std::function<bool(const std::string& name)> busNameOwned;
};

// The environment of this process, with a bus check on the session bus.
SessionEnvironment processSessionEnvironment();

struct SessionChoice {
  SessionKind kind = SessionKind::None;
  // Why, in words for standard error (empty for a plain X11 or Wayland
  // session that was recognised).
  std::string note;
};

// The choice: an override wins; a Wayland session (WAYLAND_DISPLAY or
// XDG_SESSION_TYPE=wayland) is GNOME's or KDE's by XDG_CURRENT_DESKTOP, else
// by the compositor's bus names (org.gnome.Shell, org.kde.KWin); another
// Wayland compositor falls back to X11 through Xwayland when DISPLAY is set
// (its note says that only X11 applications are reached), else None; without
// Wayland, DISPLAY means X11; nothing means None.
SessionChoice chooseSession(const SessionEnvironment& environment);

}  // namespace handrel::linux_desktop
