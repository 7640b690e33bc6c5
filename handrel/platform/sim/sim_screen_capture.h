#pragma once
// Simulated screen capture.

#include "platform/screen_capture.h"
#include "platform/sim/scene.h"

namespace handrel::sim {

class SimScreenCapture : public platform::ScreenCapture {
 public:
  explicit SimScreenCapture(const Scene& scene);
  platform::ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  Image captureImage(const platform::ContentFilter& filter,
                     const platform::StreamConfiguration& configuration) override;
};

}  // namespace handrel::sim
