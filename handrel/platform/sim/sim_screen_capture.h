#pragma once
// Simulated screen capture: the scene's displays and running applications
// as the shareable content, and screenshots composed from the scene's window
// pictures over the configured background, in stacking order, at the
// requested size, with the menu bar strip along the top of the main display.
// Both calls may be delayed (real time, per call) or fail as the scene says.
//
// Calls may run on any thread, several at once (a capture abandoned after a
// time-out may still be running). The object outlives its calls: its
// destructor waits for the calls in progress.
//
// Scene keys: "capture", and read-only "displays", "apps",
// "status_bar_thickness" (docs/scenes.md, "Capture").

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_capture.h"
#include "platform/sim/scene.h"

namespace handrel::sim {

class SimScreenCapture : public platform::ScreenCapture {
 public:
  explicit SimScreenCapture(const Scene& scene);
  ~SimScreenCapture() override;

  // The displays listed in "capture.displays" (default: every display) and
  // every running application (bundle id "" when it has none).
  platform::ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  // The display's source rectangle drawn into an image of the configured
  // size (a size that is 0 takes the source rectangle's size in points):
  // background colour, then the windows of the included applications from
  // back to front, each picture scaled into its frame, then, when the
  // filter keeps the menu bar (its default), the menu bar strip if the
  // display is the main one. Throws PlatformError for a scripted failure or
  // an output size beyond 16384 pixels a side.
  Image captureImage(const platform::ContentFilter& filter,
                     const platform::StreamConfiguration& configuration) override;

  // Calls made so far (tests).
  int contentQueries();
  int screenshots();

 private:
  struct Window {
    int32_t pid = 0;
    Rect frame;                  // global points
    std::optional<Image> picture;
    Color color{1, 1, 1, 1};     // when there is no picture
  };
  struct Display {
    uint32_t id = 0;
    Rect frame;
    bool main = false;
  };
  // Counts a call in progress for its lifetime.
  class CallGuard {
   public:
    explicit CallGuard(SimScreenCapture& owner);
    ~CallGuard();
   private:
    SimScreenCapture& owner_;
  };

  // Blocks for the delay of call number `index` in `delays` (real time).
  static void delay(const std::vector<double>& delaysMs, int index);
  void drawMenuBar(Image& image, double scaleY) const;

  std::vector<Display> displays_;
  std::vector<platform::ShareableApplication> applications_;
  std::vector<Window> windows_;  // front to back
  double menuBarHeight_ = 24;
  Color menuBarColor_{0.93, 0.93, 0.93, 1};
  std::optional<Image> menuBarPicture_;
  std::vector<double> contentDelaysMs_, screenshotDelaysMs_;
  std::optional<std::string> contentError_, screenshotError_;

  std::mutex mutex_;
  std::condition_variable idle_;
  int inProgress_ = 0;
  int contentQueries_ = 0, screenshots_ = 0;
};

// "#RRGGBB" as a colour; absent when malformed.
std::optional<Color> colorOf(const Json& value);

}  // namespace handrel::sim
