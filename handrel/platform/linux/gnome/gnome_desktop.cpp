// GNOME Shell's Wayland session. Not served yet: every service refuses.

#include "platform/linux/session/desktops.h"

namespace handrel::linux_desktop {

std::unique_ptr<platform::Desktop> openGnomeDesktop() {
  return openRefusedDesktop("GNOME's Wayland session is not served by this build");
}

}  // namespace handrel::linux_desktop
