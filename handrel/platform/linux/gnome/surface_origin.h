#pragma once
// Where the compositor shows a toolkit's surface, for moving AT-SPI extents
// (relative to the surface on Wayland) to global coordinates. The toolkit's
// top-level accessible frame tells which surface it means by its size; as
// measured on GNOME 43:
//
// | toolkit                                 | the frame's size     | its origin                       |
// |-----------------------------------------|----------------------|----------------------------------|
// | GTK 3 (client-side shadows)             | the buffer           | the buffer's (exact)             |
// | GTK 4                                   | the frame            | the frame's (exact)              |
// | GTK 4 under Xwayland (Mutter's title)   | the frame less title | below the title bar (exact)      |
// | Qt 5 (its own decorations on Wayland)   | the frame less those | inside equal side and bottom     |
// |                                         |                      | borders (approximate: the borders|
// |                                         |                      | are assumed equal)               |
//
// GTK 3 and Qt 5 under Xwayland give global extents themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/gnome/shell/shell_window.h"
#include "values/geometry.h"

namespace handrel::linux_desktop {

// The surface origin of the window of `pid` titled `title` whose buffer or
// frame has `size`, or whose frame holds a surface of that size inside its
// decorations; among several, the frontmost, the titled ones first. Absent
// when no window of the process fits.
std::optional<Point> surfaceOriginIn(const std::vector<ShellWindow>& windows, int32_t pid, const std::string& title,
                                     Size size);

}  // namespace handrel::linux_desktop
