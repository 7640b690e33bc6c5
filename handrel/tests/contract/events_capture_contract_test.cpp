// Events and screen capture: a posted mouse move moves the pointer there (to
// the nearest pixel where the pointer has whole pixels);
// shareable displays are the active displays with their bounds; a screenshot
// has the configured pixel size and shows nothing but the background unless
// it includes an application; recognised text lies within the image.

#include <algorithm>

#include "backend_factory.h"
#include "platform/events.h"
#include "platform/screen_capture.h"
#include "platform/text_recognition.h"
#include "platform/window_server.h"
#include "platform/workspace.h"

namespace handrel::contract {
namespace {

class EventsContract : public ContractTest {};

TEST_P(EventsContract, APostedMouseMoveMovesThePointer) {
  auto& events = platform().events;
  // `value()` throws when the window server gives no list, which ends the test as a failure. The
  // targets are laid out from the first listed display's bounds, origin included.
  const Rect main = platform().windowServer.displayBounds(platform().windowServer.activeDisplays(16).value().front());
  // Two different targets, so a pointer that happens to rest on one of them cannot pass without
  // moving. On a 1280 by 800 display at the origin they are (10, 20) and (640, 266.67).
  for (Point target : {Point{main.x + 10, main.y + 20}, Point{main.x + main.width / 2, main.y + main.height / 3}}) {
    auto move =
        events.createMouseEvent(std::nullopt, platform::event_type::MouseMoved, target, platform::MouseButton::Left);
    ASSERT_TRUE(move);
    events.post(*move, platform::EventTap::Hid);
    // A pointer of whole pixels lands on the nearest one.
    const auto at = events.cursorLocation();
    ASSERT_TRUE(at);
    // Half a pixel is the furthest a coordinate can be from its nearest whole number: 266.67 lands
    // on 267, which is 0.33 away.
    EXPECT_NEAR(at->x, target.x, 0.5);
    EXPECT_NEAR(at->y, target.y, 0.5);
  }
}

class ScreenCaptureContract : public ContractTest {
 protected:
  // Joins two sources: the capture side lists the displays and the window server says which is the
  // main one. When none matches, the failure is recorded without stopping the caller, which goes
  // on with a default display.
  platform::ShareableDisplay mainDisplay() {
    auto content = platform().screenCapture.shareableContent(false, true);
    auto& server = platform().windowServer;
    for (const auto& display : content.displays)
      if (server.displayIsMain(display.displayId)) return display;
    ADD_FAILURE() << "the main display is not shareable";
    return {};
  }
};

TEST_P(ScreenCaptureContract, ShareableDisplaysAreTheActiveDisplays) {
  auto& server = platform().windowServer;
  const auto active = server.activeDisplays(16).value_or(std::vector<uint32_t>{});
  const auto content = platform().screenCapture.shareableContent(false, true);
  // Equal counts matter as well as the membership check in the loop, which alone would accept a
  // list that leaves out an active display.
  ASSERT_EQ(content.displays.size(), active.size());
  for (const auto& display : content.displays) {
    EXPECT_NE(std::find(active.begin(), active.end(), display.displayId), active.end()) << display.displayId;
    // Both interfaces must give the same rectangle for a display, as the tests below size their
    // captures from `frame`.
    EXPECT_EQ(display.frame, server.displayBounds(display.displayId)) << display.displayId;
  }
}

TEST_P(ScreenCaptureContract, AScreenshotHasTheConfiguredSizeAndItsTextLiesWithinIt) {
  const platform::ShareableDisplay display = mainDisplay();
  platform::ContentFilter filter{display, {}, std::nullopt};
  platform::StreamConfiguration configuration;
  configuration.sourceRect = Rect{0, 0, display.frame.width, display.frame.height};
  // Half the display's size, so an image that simply copies the source's size fails. The cast
  // drops fractions: 1366 by 768 gives 683 by 384, and a width of 1365 would give 682.
  configuration.width = static_cast<int64_t>(display.frame.width / 2);
  configuration.height = static_cast<int64_t>(display.frame.height / 2);
  const Image image = platform().screenCapture.captureImage(filter, configuration);
  ASSERT_EQ(image.width, configuration.width);
  ASSERT_EQ(image.height, configuration.height);
  // The buffer must be exactly four bytes per pixel: 683 by 384 needs 1049088 bytes.
  EXPECT_EQ(image.rgba.size(), static_cast<size_t>(image.width * image.height * 4));

  platform::RecognitionRequest request;
  request.languages = {"en-US"};
  for (const auto& line : platform().textRecognizer.recognize(image, request)) {
    EXPECT_LE(line.topCandidates.size(), request.maxCandidates);
    const Rect& box = line.boundingBox;
    // Boxes are fractions of the image, from 0 to 1, not pixels. The 1e-9 absorbs floating-point
    // rounding when position and extent are added for a box that touches the far edge.
    EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.width <= 1 + 1e-9 && box.y + box.height <= 1 + 1e-9)
        << box.x << " " << box.y << " " << box.width << " " << box.height;
    for (const auto& candidate : line.topCandidates) {
      EXPECT_GE(candidate.confidence, 0);
      EXPECT_LE(candidate.confidence, 1);
    }
  }
}

TEST_P(ScreenCaptureContract, OnlyIncludedApplicationsShow) {
  const platform::ShareableDisplay display = mainDisplay();
  const auto content = platform().screenCapture.shareableContent(false, true);
  const auto front = platform().workspace.frontmostApplication();
  ASSERT_TRUE(front);
  platform::StreamConfiguration configuration;
  configuration.sourceRect = Rect{0, 0, display.frame.width, display.frame.height};
  configuration.width = static_cast<int64_t>(display.frame.width);
  configuration.height = static_cast<int64_t>(display.frame.height);
  // Colour components run from 0 to 1 here but are bytes in the image, so this background reads
  // back as 0, 255, 0, 255.
  configuration.backgroundColor = Color{0, 1, 0, 1};
  // Pixels that are not the background's opaque green.
  auto notBackground = [](const Image& image) {
    int64_t count = 0;
    // Steps one pixel at a time. A pixel counts as soon as one of its four bytes differs, so a
    // wrong alpha is noticed as well.
    for (size_t k = 0; k < image.rgba.size(); k += 4)
      count += !(image.rgba[k] == 0 && image.rgba[k + 1] == 255 && image.rgba[k + 2] == 0 && image.rgba[k + 3] == 255);
    return count;
  };

  // With no application included the image must be pure background. This comes first as the
  // baseline: it shows that pixels counted in the second capture come from the included
  // application.
  platform::ContentFilter none{display, {}, false};
  EXPECT_EQ(notBackground(platform().screenCapture.captureImage(none, configuration)), 0);

  platform::ContentFilter frontOnly{display, {}, false};
  // The workspace and the capture interface have separate application records, joined here by pid.
  // The filter takes the capture interface's own record.
  for (const auto& app : content.applications)
    if (app.pid == front->pid) frontOnly.includedApplications.push_back(app);
  // Stops here because an empty list would repeat the `none` filter, and the blank image would
  // hide the real cause.
  ASSERT_FALSE(frontOnly.includedApplications.empty()) << "the front application is not shareable";
  EXPECT_GT(notBackground(platform().screenCapture.captureImage(frontOnly, configuration)), 0);
}

HANDREL_CONTRACT_SUITE(EventsContract);
HANDREL_CONTRACT_SUITE(ScreenCaptureContract);

}  // namespace
}  // namespace handrel::contract
