#pragma once
// The picture of a capture on GNOME, drawn from the frames of its layers.
// Pure: the frames come from the caller.

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/linux/gnome/capture/cast_layout.h"
#include "platform/linux/gnome/capture/cast_pixels.h"
#include "values/geometry.h"
#include "values/image.h"

namespace handrel::linux_desktop {

// Hands layer `index`'s frame to the function it is given; false when that
// layer has none (it is left out).
using LayerFrames = std::function<bool(size_t index, const std::function<void(const FrameView&)>& use)>;

// `area` (global points) at `pixelsPerPoint` pixels a point: filled with
// `background`, then each layer's frame drawn 1:1 with its top-left corner
// at the layer's origin, bottom to top, blended by its alpha when it carries
// one (cast_pixels.h). The size is the area's, in pixels, rounded.
Image composeLayers(const Rect& area, double pixelsPerPoint, Color background, const std::vector<CastLayer>& layers,
                    const LayerFrames& frames);

}  // namespace handrel::linux_desktop
