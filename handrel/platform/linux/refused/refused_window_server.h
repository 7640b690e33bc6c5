#pragma once
// A window server that cannot be reached: the list query fails, nothing is
// hit, there are no screens or displays and capture is not permitted.

#include "platform/window_server.h"

namespace handrel::linux_desktop {

class RefusedWindowServer : public platform::WindowServer {
 public:
  std::optional<Json> windowInfoList(uint32_t, uint32_t) override { return std::nullopt; }
  int64_t windowNumberAtPoint(Point, int64_t) override { return 0; }
  std::vector<Rect> screenFrames() override { return {}; }
  double statusBarThickness() override { return 0; }
  std::optional<std::vector<uint32_t>> activeDisplays(uint32_t) override { return std::nullopt; }
  Rect displayBounds(uint32_t) override { return Rect{}; }
  bool displayIsMain(uint32_t) override { return false; }
  bool preflightScreenCaptureAccess() override { return false; }
};

}  // namespace handrel::linux_desktop
