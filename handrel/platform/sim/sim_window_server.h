#pragma once
// Simulated window server: displays and the screen-capture permission.
//
// Scene keys: "displays", "permissions" (docs/scenes.md).

#include <mutex>

#include "platform/sim/scene.h"
#include "platform/window_server.h"

namespace handrel::sim {

class SimWindowServer : public platform::WindowServer {
 public:
  explicit SimWindowServer(const Scene& scene);

  std::optional<Json> windowInfoList(uint32_t options, uint32_t relativeToWindow) override;
  int64_t windowNumberAtPoint(Point bottomLeftPoint, int64_t below) override;
  std::vector<Rect> screenFrames() override;
  double statusBarThickness() override;
  std::optional<std::vector<uint32_t>> activeDisplays(uint32_t maxDisplays) override;
  Rect displayBounds(uint32_t displayId) override;
  bool displayIsMain(uint32_t displayId) override;
  bool preflightScreenCaptureAccess() override;

 private:
  struct Display {
    uint32_t id = 0;
    Rect bounds;
    bool main = false;
  };
  const Display* findDisplay(uint32_t id) const;

  std::vector<Display> displays_;
  bool displayQueryFails_ = false;
  bool screenCaptureAllowed_ = true;
};

}  // namespace handrel::sim
