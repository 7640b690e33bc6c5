#pragma once
// Simulated window server: displays, the screen-capture permission, and the
// on-screen windows front to back, with their window information as the
// server reports it (ill-typed and missing keys included) and hit testing.
//
// Scene keys: "displays", "permissions", "windows", "failures.window_list"
// (docs/scenes.md).

#include <atomic>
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

  // How many times the window information list was asked for.
  int windowListCalls() const { return windowListCalls_.load(); }

 private:
  // One window, front to back in scene order.
  struct Window {
    Json info;            // the information dictionary, or a raw entry that is not one
    int64_t number = 0;   // for hit testing; 0: never hit
    Rect frame;           // top-left coordinates
    bool listed = true;   // appears in the information list
  };
  struct Display {
    uint32_t id = 0;
    Rect bounds;
    bool main = false;
  };
  const Display* findDisplay(uint32_t id) const;

  static Window windowOf(const Json& sceneWindow);
  double mainScreenHeight();

  std::vector<Display> displays_;
  std::vector<Window> windows_;
  bool windowListFails_ = false;
  std::atomic<int> windowListCalls_{0};
  bool displayQueryFails_ = false;
  bool screenCaptureAllowed_ = true;
  double statusBarThickness_ = 24;  // "status_bar_thickness"
};

}  // namespace handrel::sim
