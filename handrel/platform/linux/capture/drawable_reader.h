#pragma once
// Reads a rectangle of an X drawable (the root window, or a window's own
// pixmap kept by the Composite extension) as RGBA pixels. Shared memory
// (MIT-SHM) when the server offers it, a plain image request otherwise.

#include <X11/Xlib.h>

#include <memory>
#include <optional>

#include "platform/linux/x11/x_connection.h"
#include "values/image.h"

namespace handrel::linux_desktop {

// What a drawable holds: its visual and depth decide how pixels decode.
struct DrawableFormat {
  Visual* visual = nullptr;
  int depth = 0;
};

// One reader per connection and thread; it keeps a shared-memory segment
// large enough for the biggest read so far.
class DrawableReader {
 public:
  explicit DrawableReader(XConnection& x);
  ~DrawableReader();
  DrawableReader(const DrawableReader&) = delete;
  DrawableReader& operator=(const DrawableReader&) = delete;

  // The pixels of (x, y, width, height) of `drawable`, in the drawable's own
  // coordinates. Pixels of a 32-bit (ARGB) drawable keep their alpha, made
  // straight; every other depth reads as opaque. Absent when the server
  // refuses the read (a vanished window, a rectangle outside the drawable,
  // a visual other than TrueColor).
  std::optional<Image> read(Drawable drawable, const DrawableFormat& format, int x, int y, int width, int height);

  // True when reads go through shared memory.
  bool sharedMemory() const { return shm_ != nullptr; }

 private:
  struct SharedSegment;
  std::optional<Image> readShared(Drawable drawable, const DrawableFormat& format, int x, int y, int width,
                                  int height);
  std::optional<Image> readPlain(Drawable drawable, const DrawableFormat& format, int x, int y, int width,
                                 int height);

  XConnection& x_;
  std::unique_ptr<SharedSegment> shm_;
  bool shmAvailable_ = false;
};

// Decodes an XImage of a TrueColor visual into RGBA (exposed for tests).
// `alpha` keeps the top byte of 32-bit pixels as premultiplied alpha and
// makes it straight; otherwise every pixel is opaque. Absent for formats it
// does not know (not TrueColor, or fewer than 15 bits per pixel).
std::optional<Image> decodeXImage(const XImage& image, const Visual& visual, bool alpha);

}  // namespace handrel::linux_desktop
