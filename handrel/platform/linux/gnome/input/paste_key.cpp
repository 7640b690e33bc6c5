/*
 * Looks for the terminal category in a desktop entry file, read with GLib's key file parser; every
 * failure on the way leaves the answer false.
 */
#include "platform/linux/gnome/input/paste_key.h"

#include <glib.h>

#include <cstring>

namespace handrel::linux_desktop {

bool pasteNeedsShift(const std::optional<std::string>& desktopEntryPath) {
  if (!desktopEntryPath) return false;
  GKeyFile* file = g_key_file_new();
  bool terminal = false;
  if (g_key_file_load_from_file(file, desktopEntryPath->c_str(), G_KEY_FILE_NONE, nullptr)) {
    gsize count = 0;
    gchar** categories = g_key_file_get_string_list(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_CATEGORIES,
                                                    &count, nullptr);
    // Without a Categories key the list is null and count 0: the loop is skipped, and g_strfreev
    // accepts null.
    for (gsize k = 0; k < count && !terminal; ++k) terminal = std::strcmp(categories[k], "TerminalEmulator") == 0;
    g_strfreev(categories);
  }
  g_key_file_free(file);
  return terminal;
}

}  // namespace handrel::linux_desktop
