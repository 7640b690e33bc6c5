/*
 * Captures an area or a single window by handing KWin the write end of a pipe and reading the
 * pixels from the other end. Both public methods build their leading arguments and pass them to
 * capture(), which adds the options and the pipe, makes the D-Bus call and collects the bytes on a
 * reader thread. The reader must be running before the call starts, and this process's write ends
 * must be closed for it to see the end of the data. The layout in the reply then lets
 * decodeScreenshot check the bytes and turn them into straight RGBA.
 */
#include "platform/linux/kde/kwin/kwin_screenshots.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/linux/capture/compose.h"

namespace handrel::linux_desktop {
namespace {

constexpr int kCallTimeoutMs = 10000;
constexpr auto kReadTimeout = std::chrono::seconds(10);

// QImage's numbers for the formats KWin writes.
enum QImageFormat : uint32_t { Rgb32 = 4, Argb32 = 5, Argb32Premultiplied = 6, Rgbx8888 = 16, Rgba8888 = 17,
                               Rgba8888Premultiplied = 18 };

// Reads a descriptor to its end (or the deadline) on a thread of its own,
// so that a writer filling the pipe never waits for the call to return.
class PipeReader {
 public:
  explicit PipeReader(int fd) : fd_(fd), thread_([this] { run(); }) {}
  // Joins before closing, so the thread is not left polling a descriptor number that may already
  // belong to something else. After take() the thread is no longer joinable and only the close
  // remains.
  ~PipeReader() {
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  std::string take() {
    // The join makes bytes_ complete and visible to this thread. Call take() once only, since a
    // second join would throw.
    thread_.join();
    return std::move(bytes_);
  }

 private:
  void run() {
    // Counted from the start of the thread, before the D-Bus call is made. When it passes, the
    // bytes read so far are kept, and decodeScreenshot rejects them if they are too few.
    const auto deadline = std::chrono::steady_clock::now() + kReadTimeout;
    char buffer[1 << 16];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd p{fd_, POLLIN, 0};
      // A timeout or an interrupted poll goes back to the deadline check. A closed write end also
      // wakes poll, and the read then returns 0, which ends the loop.
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return;
      bytes_.append(buffer, static_cast<size_t>(n));
    }
  }

  int fd_;
  std::string bytes_;
  // Declared last because the thread starts in the initialiser list and uses fd_ and bytes_ at
  // once, so both must be constructed before it.
  std::thread thread_;
};

GVariant* options(bool window) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&builder, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
  if (window) {
    g_variant_builder_add(&builder, "{sv}", "include-decoration", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&builder, "{sv}", "include-shadow", g_variant_new_boolean(FALSE));
  }
  return g_variant_builder_end(&builder);
}

// Accepts four integer types and gives -1 for a missing key or another type. The -1 then fails in
// decodeScreenshot: as a size it is impossible, and as a format it becomes 4294967295, which
// matches no case.
int64_t integerOf(GVariant* dictionary, const char* key) {
  GVariant* value = g_variant_lookup_value(dictionary, key, nullptr);
  if (!value) return -1;
  int64_t result = -1;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) result = g_variant_get_uint32(value);
  else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) result = g_variant_get_int32(value);
  else if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64)) result = static_cast<int64_t>(g_variant_get_uint64(value));
  else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) result = g_variant_get_int64(value);
  g_variant_unref(value);
  return result;
}

}  // namespace

ScreenshotResult decodeScreenshot(const std::string& bytes, int64_t width, int64_t height, int64_t stride,
                                  uint32_t format) {
  if (width <= 0 || height <= 0 || stride < width * 4)
    return std::string("KWin's screenshot has an impossible size");
  // The last row need not carry its padding. A 3 by 2 image with a stride of 16 needs 16 * 1 + 12
  // = 28 bytes, not 32.
  if (static_cast<int64_t>(bytes.size()) < stride * (height - 1) + width * 4)
    return "KWin's screenshot came short: " + std::to_string(bytes.size()) + " bytes";
  // Byte offsets of red, green, blue and alpha in memory (QImage's 32-bit
  // formats are native-endian words: BGRA on this machine; the 8888 ones
  // are bytes in order).
  int r = 0, g = 0, b = 0, a = -1;
  bool premultiplied = false;
  switch (format) {
    case Rgb32: r = 2, g = 1, b = 0; break;
    case Argb32: r = 2, g = 1, b = 0, a = 3; break;
    case Argb32Premultiplied: r = 2, g = 1, b = 0, a = 3, premultiplied = true; break;
    case Rgbx8888: r = 0, g = 1, b = 2; break;
    case Rgba8888: r = 0, g = 1, b = 2, a = 3; break;
    case Rgba8888Premultiplied: r = 0, g = 1, b = 2, a = 3, premultiplied = true; break;
    default: return "KWin's screenshot has an unknown pixel format " + std::to_string(format);
  }
  Image image(width, height);
  for (int64_t y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data()) + y * stride;
    uint8_t* out = image.pixel(0, y);
    for (int64_t x = 0; x < width; ++x, in += 4, out += 4) {
      // For formats without alpha `a` stays -1 and the pixel is made opaque, whatever its fourth
      // byte holds.
      const unsigned alpha = a < 0 ? 255 : in[a];
      if (premultiplied) {
        // Premultiplied colours are already scaled by alpha and cannot be copied as they are:
        // half-transparent white arrives as 128, 128, 128, 128, but its straight colour is 255,
        // 255, 255 with alpha 128.
        storeStraight(out, in[r], in[g], in[b], alpha);
      } else {
        out[0] = in[r], out[1] = in[g], out[2] = in[b], out[3] = static_cast<uint8_t>(alpha);
      }
    }
  }
  return image;
}

ScreenshotResult KWinScreenshots::area(const Rect& area) {
  const Box box = boxOf(area);
  // Must come before the call: width and height are sent as unsigned numbers, so a negative one
  // would turn into a huge size.
  if (box.width <= 0 || box.height <= 0) return std::string("an empty area to capture");
  return capture("CaptureArea", g_variant_new("(iiuu)", box.x, box.y, box.width, box.height), "(iiuua{sv}h)");
}

ScreenshotResult KWinScreenshots::window(const std::string& uuid) {
  return capture("CaptureWindow", g_variant_new("(s)", uuid.c_str()), "(sa{sv}h)");
}

// `leading` is a floating tuple that this method consumes on every path. `signature` is the type
// of the whole argument tuple: the types in `leading`, followed by a{sv} for the options and h for
// the pipe.
ScreenshotResult KWinScreenshots::capture(const char* method, GVariant* leading, const char* signature) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    // No call will take the floating reference, so it is sunk and dropped here to free the tuple.
    g_variant_unref(g_variant_ref_sink(leading));
    return std::string("no pipe for the screenshot");
  }
  GUnixFDList* fds = g_unix_fd_list_new();
  const gint index = g_unix_fd_list_append(fds, ends[1], nullptr);
  close(ends[1]);  // the list holds its own copy
  PipeReader reader(ends[0]);

  // The leading arguments, then the options and the pipe.
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE(signature));
  g_variant_ref_sink(leading);
  GVariantIter iter;
  g_variant_iter_init(&iter, leading);
  while (GVariant* child = g_variant_iter_next_value(&iter)) {
    g_variant_builder_add_value(&arguments, child);
    g_variant_unref(child);
  }
  g_variant_unref(leading);
  g_variant_builder_add_value(&arguments, options(std::string(method) == "CaptureWindow"));
  // An h value is an index into the descriptor list sent with the message, not the descriptor
  // number itself.
  g_variant_builder_add(&arguments, "h", index);

  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      connection_, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", method,
      g_variant_builder_end(&arguments), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
      fds, nullptr, nullptr, &error);
  g_object_unref(fds);  // our copy of the write end: the reader sees the end once KWin closes its own
  // Returning from here still runs the reader's destructor, which waits until the pipe closes or
  // the read deadline passes.
  if (!reply) {
    std::string message = std::string("KWin refused the screenshot: ") + (error ? error->message : "no answer");
    g_clear_error(&error);
    return message;
  }
  GVariant* layout = g_variant_get_child_value(reply, 0);
  const int64_t width = integerOf(layout, "width"), height = integerOf(layout, "height");
  const int64_t stride = integerOf(layout, "stride"), format = integerOf(layout, "format");
  g_variant_unref(layout);
  g_variant_unref(reply);
  // The reply can arrive before the last pixels do, so take() waits for the end of the pipe before
  // decoding.
  return decodeScreenshot(reader.take(), width, height, stride, static_cast<uint32_t>(format));
}

}  // namespace handrel::linux_desktop
