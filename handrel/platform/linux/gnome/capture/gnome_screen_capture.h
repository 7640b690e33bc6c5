#pragma once
// Screen capture on GNOME's Wayland session, through mutter's screen cast
// (org.gnome.Mutter.ScreenCast over D-Bus, frames from PipeWire).
//
// A screenshot draws only the windows of the included applications, bottom
// to top over the background colour, each from a stream of its own
// (RecordWindow: mutter renders the window by itself, so the parts other
// windows cover show too); with `includeMenuBar` the shell's top bar is
// drawn as well, from a stream of its area. A filter that includes no
// application shows the background (and that bar) only. The cursor is drawn
// into the windows' frames when the configuration shows it.
//
// Streams stay open for kLinger after a capture (cast_pool.h): a capture
// that follows within that time reads the newest frames of the streams it
// shares with the one before instead of waiting for new ones (a third of
// the time of GNOME's own screenshot instead of one and a half: see
// bench/handrel-gnome-capture). Meanwhile GNOME's top bar shows its
// screen-sharing indicator.
//
// What this class cannot know by itself it asks its sources: the displays,
// the running applications, the windows with their ids and stacking, the
// top bar. Sources are called from capture threads, any number at once, so
// each must be safe to call from any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/linux/gnome/capture/cast_layout.h"
#include "platform/linux/gnome/capture/cast_pool.h"
#include "platform/screen_capture.h"

namespace handrel::linux_desktop {

// A display that may be shared, with the pixel density of its cast frames.
struct CastDisplay {
  platform::ShareableDisplay display;
  double pixelsPerPoint = 1;
  bool primary = false;  // holds the top bar
};

struct GnomeCaptureSources {
  // The active displays; absent when they cannot be read.
  std::function<std::optional<std::vector<CastDisplay>>()> displays;
  // The running applications that may be shared.
  std::function<std::vector<platform::ShareableApplication>()> applications;
  // Every window the compositor lists, front to back.
  std::function<std::vector<CastWindow>()> windows;
  // The height of the shell's top bar along the top of the primary display,
  // in points; 0 when it is hidden.
  std::function<double()> topBarHeight;
};

class GnomeScreenCapture : public platform::ScreenCapture {
 public:
  // How long streams stay open after the capture that read them last.
  static constexpr std::chrono::milliseconds kLinger{8000};
  // How long a capture waits for new streams' first frames.
  static constexpr std::chrono::seconds kFirstFrameWait{10};

  explicit GnomeScreenCapture(GnomeCaptureSources sources, std::chrono::milliseconds linger = kLinger);
  ~GnomeScreenCapture() override;

  // The displays and applications the sources give. Throws PlatformError
  // when the displays cannot be read.
  platform::ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  // Throws PlatformError when the size asked for is invalid, or mutter's
  // screen cast or PipeWire cannot be reached, or a stream sends no frame
  // within kFirstFrameWait.
  Image captureImage(const platform::ContentFilter& filter,
                     const platform::StreamConfiguration& configuration) override;

  // How many streams are open now (they close once the linger has passed).
  size_t openStreams() { return pool_.openStreams(); }

 private:
  GnomeCaptureSources sources_;
  CastPool pool_;
};

}  // namespace handrel::linux_desktop
