/*
 * Copies a rectangle of a drawable out of the X server and decodes it to RGBA. A read tries a
 * shared segment first and falls back to a plain request, and both ways end in the same decoder.
 * Setup failures of the segment switch shared memory off for the reader's life, while a single
 * failed read does not. X errors arrive asynchronously, so the code compares the connection's
 * error count before and after its requests.
 */
#include "platform/linux/capture/drawable_reader.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>

#include "platform/linux/capture/compose.h"

namespace handrel::linux_desktop {
namespace {

// Where each channel of a 32-bit pixel sits in memory, for the masks almost
// every 24- and 32-bit visual uses (red 0xff0000, green 0xff00, blue 0xff).
struct ByteOffsets {
  // Byte indexes within one pixel.
  int red, green, blue, alpha;
};

std::optional<ByteOffsets> standardOffsets(const XImage& image, const Visual& visual) {
  if (image.bits_per_pixel != 32 || visual.red_mask != 0xff0000 || visual.green_mask != 0xff00 ||
      visual.blue_mask != 0xff)
    return std::nullopt;
  // A pixel value 0xAARRGGBB lies in memory as B, G, R, A with the low byte first, and as A, R, G,
  // B otherwise.
  if (image.byte_order == LSBFirst) return ByteOffsets{2, 1, 0, 3};
  return ByteOffsets{1, 2, 3, 0};
}

// One channel of a pixel scaled to 0..255 from its mask.
unsigned channel(unsigned long pixel, unsigned long mask) {
  // A zero mask would make the shift below invalid and the division one by zero.
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  unsigned long max = mask >> shift;
  // For the five-bit mask 0xf800 the shift is 11 and max is 31, so a value of 16 becomes 16 * 255
  // / 31 = 131.
  return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

std::optional<Image> decodeXImage(const XImage& image, const Visual& visual, bool alpha) {
  if (visual.c_class != TrueColor || image.bits_per_pixel < 15 || image.width <= 0 || image.height <= 0)
    return std::nullopt;
  Image out(image.width, image.height);
  if (auto offsets = standardOffsets(image, visual)) {
    for (int y = 0; y < image.height; ++y) {
      // Rows are found by the image's own stride, which may include padding beyond width * 4.
      const auto* in = reinterpret_cast<const uint8_t*>(image.data) + static_cast<size_t>(y) * image.bytes_per_line;
      uint8_t* row = out.pixel(0, y);
      if (!alpha) {
        for (int x = 0; x < image.width; ++x, in += 4, row += 4) {
          // The fourth byte is ignored here, as it carries no alpha the caller asked for.
          row[0] = in[offsets->red], row[1] = in[offsets->green], row[2] = in[offsets->blue], row[3] = 255;
        }
      } else {
        for (int x = 0; x < image.width; ++x, in += 4, row += 4)
          storeStraight(row, in[offsets->red], in[offsets->green], in[offsets->blue], in[offsets->alpha]);
      }
    }
    return out;
  }
  // Any other TrueColor layout, pixel by pixel.
  auto& source = const_cast<XImage&>(image);
  // Alpha is whatever 32-bit pixels leave outside the colour masks. The final mask drops the upper
  // half that the inversion sets where unsigned long has 64 bits.
  unsigned long alphaMask = alpha && image.depth == 32
                                ? ~(visual.red_mask | visual.green_mask | visual.blue_mask) & 0xffffffffUL
                                : 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // XGetPixel deals with byte order and pixel size, at the price of a call per pixel.
      unsigned long pixel = XGetPixel(&source, x, y);
      storeStraight(out.pixel(x, y), channel(pixel, visual.red_mask), channel(pixel, visual.green_mask),
                    channel(pixel, visual.blue_mask), alphaMask ? channel(pixel, alphaMask) : 255);
    }
  }
  return out;
}

struct DrawableReader::SharedSegment {
  Display* display = nullptr;
  XShmSegmentInfo info{};
  size_t size = 0;

  // The server lets go first, and the sync makes sure it has handled that before the memory is
  // unmapped here. The display must therefore still be open when the reader is destroyed.
  ~SharedSegment() {
    XShmDetach(display, &info);
    XSync(display, False);
    shmdt(info.shmaddr);
  }
};

DrawableReader::DrawableReader(XConnection& x) : x_(x) {
  shmAvailable_ = XShmQueryExtension(x.display());
}

// Defined here because the unique_ptr needs the complete SharedSegment to delete it.
DrawableReader::~DrawableReader() = default;

std::optional<Image> DrawableReader::read(Drawable drawable, const DrawableFormat& format, int x, int y, int width,
                                          int height) {
  if (width <= 0 || height <= 0 || !format.visual) return std::nullopt;
  if (shmAvailable_) {
    // Any failure, including a rectangle the server refuses, is tried once more as a plain read.
    if (auto image = readShared(drawable, format, x, y, width, height)) return image;
  }
  return readPlain(drawable, format, x, y, width, height);
}

std::optional<Image> DrawableReader::readShared(Drawable drawable, const DrawableFormat& format, int x, int y,
                                                int width, int height) {
  Display* display = x_.display();
  // Created without data, just to learn the stride and so the number of bytes the segment needs.
  XImage* image = XShmCreateImage(display, format.visual, static_cast<unsigned>(format.depth), ZPixmap, nullptr,
                                  nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!image) return std::nullopt;
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
  // Only ever replaced by a larger one: a segment of 40000 bytes made for 100 x 100 pixels at 4
  // bytes each also serves smaller reads.
  if (!shm_ || shm_->size < bytes) {
    shm_.reset();
    auto segment = std::make_unique<SharedSegment>();
    segment->display = display;
    segment->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    // shmat reports failure as -1, not null, so a failed shmget is mapped to the same value.
    void* address = segment->info.shmid >= 0 ? shmat(segment->info.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (address == reinterpret_cast<void*>(-1)) {
      if (segment->info.shmid >= 0) shmctl(segment->info.shmid, IPC_RMID, nullptr);
      XDestroyImage(image);
      shmAvailable_ = false;
      return std::nullopt;
    }
    segment->info.shmaddr = static_cast<char*>(address);
    segment->info.readOnly = False;
    segment->size = bytes;
    const uint64_t errorsBefore = x_.errors().count();
    bool attached = XShmAttach(display, &segment->info);
    // Forces an answer to the attach request, so that a refusal is counted before the check below.
    XSync(display, False);
    // Removed now: the segment lives until both sides detach.
    shmctl(segment->info.shmid, IPC_RMID, nullptr);
    if (!attached || x_.errors().count() != errorsBefore) {
      // A server that cannot attach (another host or IPC namespace): plain
      // reads from now on.
      shmdt(segment->info.shmaddr);
      XDestroyImage(image);
      shmAvailable_ = false;
      return std::nullopt;
    }
    shm_ = std::move(segment);
  }
  image->data = shm_->info.shmaddr;
  // XShmGetImage finds the segment through obdata. A local copy is enough, since the image is
  // destroyed before this returns.
  XShmSegmentInfo info = shm_->info;
  image->obdata = reinterpret_cast<char*>(&info);
  const uint64_t errorsBefore = x_.errors().count();
  bool ok = XShmGetImage(display, drawable, image, x, y, AllPlanes);
  XSync(display, False);
  std::optional<Image> pixels;
  // Decoding copies the pixels out, which leaves the segment free for the next read.
  if (ok && x_.errors().count() == errorsBefore) pixels = decodeXImage(*image, *format.visual, format.depth == 32);
  image->data = nullptr;  // the segment is not the image's to free
  XDestroyImage(image);
  return pixels;
}

std::optional<Image> DrawableReader::readPlain(Drawable drawable, const DrawableFormat& format, int x, int y,
                                               int width, int height) {
  const uint64_t errorsBefore = x_.errors().count();
  // XGetImage waits for its reply, so no sync is needed before the error count is checked.
  XImage* image = XGetImage(x_.display(), drawable, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  std::optional<Image> pixels;
  if (x_.errors().count() == errorsBefore) pixels = decodeXImage(*image, *format.visual, format.depth == 32);
  // Unlike in the shared read, the pixel data belongs to this image and is freed with it.
  XDestroyImage(image);
  return pixels;
}

}  // namespace handrel::linux_desktop
