/*
 * Asks GIO for the themed icon of a path and turns its names into a look-up list in GIO's order,
 * with generic names added last as a fallback.
 */
#include "platform/linux/xdg/file_icon_names.h"

#include <gio/gio.h>

#include <algorithm>
#include <string_view>

namespace handrel::linux_desktop {
namespace {

// Empty, symbolic and repeated names are skipped, so a generic name that GIO already gave keeps
// its earlier place.
void addName(std::vector<std::string>& names, const std::string& name) {
  if (!name.empty() && !std::string_view(name).ends_with("-symbolic") && std::find(names.begin(), names.end(), name) == names.end())
    names.push_back(name);
}

}  // namespace

std::vector<std::string> fileIconNames(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_object_unref(file);
  if (!info) return {};
  std::vector<std::string> names;
  GIcon* icon = g_file_info_get_icon(info);
  if (icon && G_IS_THEMED_ICON(icon))
    for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name)
      addName(names, *name);
  const bool folder = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
  // The icon belongs to info, so its names are copied and the file type is read before this
  // release.
  g_object_unref(info);
  for (const char* generic : folder ? std::vector<const char*>{"folder"}
                                    : std::vector<const char*>{"application-x-generic", "text-x-generic"})
    addName(names, generic);
  return names;
}

}  // namespace handrel::linux_desktop
