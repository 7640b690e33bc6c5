#include "platform/sim/sim_screen_capture.h"

#include "platform/platform_error.h"

namespace handrel::sim {

SimScreenCapture::SimScreenCapture(const Scene&) {}

platform::ShareableContent SimScreenCapture::shareableContent(bool, bool) {
  throw platform::PlatformError("The user declined screen recording.");
}

Image SimScreenCapture::captureImage(const platform::ContentFilter&, const platform::StreamConfiguration&) {
  throw platform::PlatformError("The user declined screen recording.");
}

}  // namespace handrel::sim
