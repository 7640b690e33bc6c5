#pragma once
// Icon files drawn into square RGBA images: SVG through librsvg at the
// requested edge, PNG, XPM and the other raster formats of gdk-pixbuf
// scaled to the edge. The picture keeps its proportions and is centred;
// the rest of the square is transparent.

#include <optional>
#include <string>

#include "values/image.h"

namespace handrel::linux_desktop {

// The icon file at `path` as an `edge` × `edge` image (straight alpha).
// Absent when the file cannot be read or decoded, or `edge` is not positive.
std::optional<Image> loadIconImage(const std::string& path, int edge);

}  // namespace handrel::linux_desktop
