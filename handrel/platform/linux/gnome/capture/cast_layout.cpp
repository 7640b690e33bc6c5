/*
 * Turns the compositor's front-to-back window list into drawing order by walking it in reverse,
 * then adds the top bar last so that it lands over the windows.
 */
#include "platform/linux/gnome/capture/cast_layout.h"

namespace handrel::linux_desktop {

std::vector<CastLayer> castLayers(const std::vector<CastWindow>& frontToBack, const std::set<int32_t>& pids,
                                  const Rect& area, const std::optional<Rect>& topBar, bool showsCursor) {
  std::vector<CastLayer> layers;
  for (auto window = frontToBack.rbegin(); window != frontToBack.rend(); ++window) {
    if (!window->shown || !pids.count(window->pid)) continue;
    // A buffer without a size gives way to the frame, so the window is still tested against the
    // area and placed by a usable rectangle.
    const Rect& buffer = window->buffer.width > 0 && window->buffer.height > 0 ? window->buffer : window->frame;
    if (!buffer.intersects(area)) continue;
    CastTarget target;
    target.kind = CastTarget::Kind::Window;
    target.windowId = window->id;
    target.showsCursor = showsCursor;
    layers.push_back(CastLayer{target, Point{buffer.x, buffer.y}});
  }
  if (topBar && topBar->intersects(area)) {
    CastTarget target;
    target.kind = CastTarget::Kind::Area;
    target.area = *topBar;
    target.showsCursor = showsCursor;
    layers.push_back(CastLayer{target, Point{topBar->x, topBar->y}});
  }
  return layers;
}

}  // namespace handrel::linux_desktop
