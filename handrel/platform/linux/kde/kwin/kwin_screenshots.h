#pragma once
// Screenshots from KWin's org.kde.KWin.ScreenShot2 D-Bus interface: an area
// of the global space, or one window drawn on its own (whole even where
// other windows cover it). KWin writes the raw pixels into a pipe this
// process gives with the call and answers with their layout.
//
// KWin serves only programs that its desktop entry grant names
// (X-KDE-DBUS-Restricted-Interfaces); others get "NoAuthorized".
//
// Threads: any thread, several at once; each call reads its own pipe.

#include <gio/gio.h>

#include <string>
#include <variant>

#include "values/geometry.h"
#include "values/image.h"

namespace handrel::linux_desktop {

// An image, or why there is none.
using ScreenshotResult = std::variant<Image, std::string>;

// The pixels KWin wrote, as straight RGBA: `format` is a QImage format
// (RGB32, ARGB32 and its premultiplied form, RGBX/RGBA8888 and its
// premultiplied form), rows `stride` bytes apart. An error for another
// format or too few bytes.
ScreenshotResult decodeScreenshot(const std::string& bytes, int64_t width, int64_t height, int64_t stride,
                                  uint32_t format);

class KWinScreenshots {
 public:
  // Calls go over `connection` (owned by the caller, outliving this).
  explicit KWinScreenshots(GDBusConnection* connection) : connection_(connection) {}

  // An area of the global space at native resolution, without the pointer.
  ScreenshotResult area(const Rect& area);
  // A window by KWin's id, its frame (server-side decoration included,
  // client-side shadows not) at native resolution, without the pointer.
  ScreenshotResult window(const std::string& uuid);

 private:
  ScreenshotResult capture(const char* method, GVariant* leadingArguments, const char* signature);

  GDBusConnection* connection_;
};

}  // namespace handrel::linux_desktop
