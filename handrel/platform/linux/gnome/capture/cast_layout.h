#pragma once
// What a capture on GNOME is made of: the screen-cast streams it needs and
// where each one's frame lands, bottom to top. Pure: no D-Bus, no PipeWire.
//
// A window stream (RecordWindow) renders one window on its own, the parts
// other windows cover included; its frame holds the window's buffer (the
// surface with client-side shadows, or the frame mutter draws with its
// invisible borders), its top-left corner at the buffer's top-left corner.
// An area stream (RecordArea) renders a rectangle of the stage: the shell's
// top bar, which is no window.

#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "values/geometry.h"

namespace handrel::linux_desktop {

// A window as the compositor lists it.
struct CastWindow {
  uint64_t id = 0;     // Meta.Window id, RecordWindow's "window-id"
  int32_t pid = 0;     // the owning process (0 when unknown)
  Rect frame;          // global points: the frame the window shows
  Rect buffer;         // global points: its buffer (equal to the frame when it has no margins)
  bool shown = true;   // on screen: not minimised, on the active workspace
};

// One stream a capture reads.
struct CastTarget {
  enum class Kind { Window, Area };
  Kind kind = Kind::Window;
  uint64_t windowId = 0;  // Window
  Rect area;              // Area: global points
  bool showsCursor = false;

  auto operator<=>(const CastTarget& o) const {
    auto key = [](const CastTarget& t) {
      return std::make_tuple(t.kind, t.windowId, t.area.x, t.area.y, t.area.width, t.area.height, t.showsCursor);
    };
    return key(*this) <=> key(o);
  }
  bool operator==(const CastTarget& o) const { return (*this <=> o) == 0; }
};

// A stream's frame and the global point (points) its top-left corner lands on.
struct CastLayer {
  CastTarget target;
  Point origin;
};

// The layers of a capture of `area` (global points), bottom to top: the
// shown windows of the processes in `pids` that reach into the area, in
// stacking order (`frontToBack` lists them front first, as the compositor
// stacks them), then the top bar when `topBar` is given and reaches into the
// area.
std::vector<CastLayer> castLayers(const std::vector<CastWindow>& frontToBack, const std::set<int32_t>& pids,
                                  const Rect& area, const std::optional<Rect>& topBar, bool showsCursor);

}  // namespace handrel::linux_desktop
