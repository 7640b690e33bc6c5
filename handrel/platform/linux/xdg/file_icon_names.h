#pragma once
// The theme icon names of a file or folder, from its content type as GIO
// determines it (name, then content sniffing): a folder gives "folder"
// (special folders such as the home folder their own icons first), a text
// file "text-plain"... Symbolic (monochrome) names are left out and the
// generic names ("text-x-generic", "application-x-generic") close the list.

#include <string>
#include <vector>

namespace handrel::linux_desktop {

// The names in order of preference; empty when nothing exists at `path`.
std::vector<std::string> fileIconNames(const std::string& path);

}  // namespace handrel::linux_desktop
