#pragma once
// The Linux desktops a helper can serve, one opener each; open_desktop.cpp
// picks one by the session (session_kind.h). Each returns a desktop whose
// services report refusal, with the reason on standard error, when its
// display server cannot be reached.

#include <memory>
#include <string>

#include "platform/desktop.h"

namespace handrel::linux_desktop {

// X11: the server that DISPLAY names (linux_desktop.cpp).
std::unique_ptr<platform::Desktop> openX11Desktop();
// GNOME Shell's Wayland session (gnome/gnome_desktop.cpp).
std::unique_ptr<platform::Desktop> openGnomeDesktop();
// KDE Plasma's Wayland session (kde/kde_desktop.cpp).
std::unique_ptr<platform::Desktop> openKdeDesktop();
// No desktop: every service refuses; `reason` says why.
std::unique_ptr<platform::Desktop> openRefusedDesktop(const std::string& reason);

}  // namespace handrel::linux_desktop
