#pragma once
// The Linux desktop: every service of the seam over X11 (window server,
// workspace, input), AT-SPI (accessibility), XDG (catalogue) and tesseract
// (text recognition), each with its own connections.
//
// Without an X server every desktop service answers as refused: no windows,
// displays or applications, untrusted accessibility, no input, capture
// failing with the reason.

#include <memory>
#include <string>

#include "platform/desktop.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/x11/x_connection.h"

namespace handrel::linux_desktop {

class LinuxDesktop : public platform::Desktop {
 public:
  // A desktop on the X server of the two connections (one for the request
  // thread, one for the main loop).
  LinuxDesktop(std::unique_ptr<XConnection> requests, std::unique_ptr<XConnection> mainLoop);
  // A desktop without an X server; `reason` says why.
  explicit LinuxDesktop(const std::string& reason);
  ~LinuxDesktop() override;

  platform::Platform& platform() override { return *platform_; }
  platform::Limits limits() const override { return limits_; }

 private:
  struct Services;

  platform::Limits limits_;
  std::unique_ptr<XConnection> requests_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<platform::Platform> platform_;
};

}  // namespace handrel::linux_desktop
