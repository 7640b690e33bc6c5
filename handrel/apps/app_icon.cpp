/*
 * Renders a path's icon into a square bitmap and returns it as Base64 PNG text. Each step that
 * yields nothing ends in an empty object.
 */
#include "apps/app_icon.h"

#include <algorithm>

#include "image/base64.h"
#include "image/draw.h"
#include "image/png.h"

namespace handrel {

// A size of 5 gives 16, 100 stays 100 and 1000 gives 256.
int64_t iconEdge(int64_t size) { return std::min<int64_t>(std::max<int64_t>(size, 16), 256); }

Json appIcon(Context& context, const std::string& path, int64_t size) {
  auto& catalogue = context.platform.catalogue;
  if (path.empty() || !catalogue.exists(path)) return Json::object();
  const int64_t edge = iconEdge(size);
  auto icon = catalogue.iconForFile(path, edge);
  if (!icon) return Json::object();
  Image bitmap(edge, edge);  // transparent
  image::drawImage(*icon, bitmap, image::PixelRect{0, 0, edge, edge});
  const auto png = image::encodePng(bitmap, image::Alpha::Keep);
  if (png.empty()) return Json::object();
  return Json{{"png", image::encodeBase64(png)}};
}

}  // namespace handrel
