#pragma once
// Which icon file stands for a path: a desktop entry's own Icon, or for any
// other file or folder the icon of its content type.

#include <optional>
#include <string>

#include "platform/linux/xdg/icon_theme.h"

namespace handrel::linux_desktop {

// For a `.desktop` file, its Icon: an absolute path to an existing file, or
// a theme icon name (an old-style "name.png" looked up as "name"); when it
// has none or the theme lacks it, "application-x-executable". For any other
// existing path, the theme icon of its content type (fileIconNames). The
// theme file is chosen for `size` pixels. Absent when nothing exists at the
// path or no icon is found.
std::optional<std::string> iconFileFor(const std::string& path, const IconTheme& theme, int size);

}  // namespace handrel::linux_desktop
