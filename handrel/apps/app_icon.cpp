#include "apps/app_icon.h"

#include <algorithm>

#include "image/base64.h"
#include "image/draw.h"
#include "image/png.h"

namespace handrel {

int64_t iconEdge(int64_t size) { return std::min<int64_t>(std::max<int64_t>(size, 16), 256); }

Json appIcon(Context& context, const std::string& path, int64_t size) {
  auto& bundles = context.platform.bundles;
  if (path.empty() || !bundles.exists(path)) return Json::object();
  auto icon = bundles.iconForFile(path);
  if (!icon) return Json::object();
  const int64_t edge = iconEdge(size);
  Image bitmap(edge, edge);  // transparent
  image::drawImage(*icon, bitmap, image::PixelRect{0, 0, edge, edge});
  const auto png = image::encodePng(bitmap, image::Alpha::Keep);
  if (png.empty()) return Json::object();
  return Json{{"png", image::encodeBase64(png)}};
}

}  // namespace handrel
