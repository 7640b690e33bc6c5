// KDE Plasma's Wayland session. Not served yet: every service refuses.

#include "platform/linux/session/desktops.h"

namespace handrel::linux_desktop {

std::unique_ptr<platform::Desktop> openKdeDesktop() {
  return openRefusedDesktop("KDE Plasma's Wayland session is not served by this build");
}

}  // namespace handrel::linux_desktop
