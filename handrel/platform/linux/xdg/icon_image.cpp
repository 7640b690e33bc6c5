/*
 * Turns an icon file into a square image with straight alpha, choosing the decoder by file
 * extension. SVG is drawn by librsvg onto a cairo surface and converted pixel by pixel, while
 * other formats are decoded and scaled by gdk-pixbuf and copied into the middle of the square. The
 * C library objects are held in owning pointers, so the early returns on failure release them.
 */
#include "platform/linux/xdg/icon_image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <memory>

namespace handrel::linux_desktop {
namespace {

// Makes a C release function part of the pointer's type, so the owning pointers need no stored
// function pointer.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* value) const { Free(value); }
};
template <typename T>
void unrefObject(T* object) { g_object_unref(object); }

using Pixbuf = std::unique_ptr<GdkPixbuf, Deleter<GdkPixbuf, unrefObject<GdkPixbuf>>>;
using SvgHandle = std::unique_ptr<RsvgHandle, Deleter<RsvgHandle, unrefObject<RsvgHandle>>>;
using Surface = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using Cairo = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;

bool isSvg(std::string_view path) { return path.ends_with(".svg") || path.ends_with(".svgz"); }

// librsvg fits the whole document into the square, keeping its proportions.
std::optional<Image> renderSvg(const std::string& path, int edge) {
  SvgHandle handle(rsvg_handle_new_from_file(path.c_str(), nullptr));
  if (!handle) return std::nullopt;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, edge, edge));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    // The drawing context is destroyed at the end of this block, before the surface's pixels are
    // read.
    Cairo cairo(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, static_cast<double>(edge), static_cast<double>(edge)};
    if (!rsvg_handle_render_document(handle.get(), cairo.get(), &viewport, nullptr)) return std::nullopt;
  }
  // Cairo requires a flush before direct access, so that pending drawing has reached the pixel
  // memory.
  cairo_surface_flush(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  Image image(edge, edge);
  for (int y = 0; y < edge; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < edge; ++x) {
      const uint32_t argb = row[x];  // premultiplied, native byte order
      const uint32_t alpha = argb >> 24;
      uint8_t* out = image.pixel(x, y);
      out[3] = static_cast<uint8_t>(alpha);
      // A fully transparent pixel has no colour to recover, and the division below would be by
      // zero.
      if (alpha == 0) continue;
      for (int channel = 0; channel < 3; ++channel) {
        // The shifts are 16, 8 and 0, which take red, green and blue in that order.
        const uint32_t premultiplied = (argb >> (16 - 8 * channel)) & 0xff;
        // Undoes the premultiplication with rounding: a stored 64 at alpha 128 gives (64 * 255 +
        // 64) / 128 = 128. The cap keeps the result within a byte.
        out[channel] = static_cast<uint8_t>(std::min<uint32_t>(255, (premultiplied * 255 + alpha / 2) / alpha));
      }
    }
  }
  return image;
}

// gdk-pixbuf decodes the file; it is scaled to fit the square and centred.
std::optional<Image> renderRaster(const std::string& path, int edge) {
  Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
  if (!pixbuf) return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  if (width <= 0 || height <= 0) return std::nullopt;
  // The longer side decides the scale: a 64 × 32 picture for edge 48 gets 0.75 and becomes 48 ×
  // 24, with top = 12 and left = 0 below.
  const double scale = static_cast<double>(edge) / std::max(width, height);
  // The lower bound keeps a very thin picture visible: 1000 × 1 at edge 48 would otherwise round
  // to a height of 0.
  const int targetWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, edge);
  const int targetHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, edge);
  if (targetWidth != width || targetHeight != height) {
    // The scaled copy is made before reset releases the original it reads from.
    pixbuf.reset(gdk_pixbuf_scale_simple(pixbuf.get(), targetWidth, targetHeight, GDK_INTERP_BILINEAR));
    if (!pixbuf) return std::nullopt;
  }
  // The copy loop reads one byte per channel in RGB order, so other layouts are refused.
  if (gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8)
    return std::nullopt;
  const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
  const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  const int left = (edge - targetWidth) / 2;
  const int top = (edge - targetHeight) / 2;
  Image image(edge, edge);
  for (int y = 0; y < targetHeight; ++y) {
    // Rows are stepped by the stride, since they may be padded beyond width times channels.
    const guchar* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < targetWidth; ++x) {
      const guchar* in = row + static_cast<size_t>(x) * channels;
      uint8_t* out = image.pixel(left + x, top + y);
      std::copy(in, in + 3, out);
      out[3] = hasAlpha ? in[3] : 255;
    }
  }
  return image;
}

}  // namespace

std::optional<Image> loadIconImage(const std::string& path, int edge) {
  if (edge <= 0) return std::nullopt;
  return isSvg(path) ? renderSvg(path, edge) : renderRaster(path, edge);
}

}  // namespace handrel::linux_desktop
