#pragma once
// The desktop entries of the applications installed for this user, read once
// from the XDG data folders and looked up by id, by X window class and by
// executable. Entries that are not shown in menus (NoDisplay, a missing
// TryExec program, OnlyShowIn/NotShowIn) are kept for the look-ups, since
// running applications still deserve their names and icons.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/linux/xdg/desktop_entry.h"
#include "platform/linux/xdg/desktop_launch.h"

namespace handrel::linux_desktop {

class DesktopEntryIndex {
 public:
  // Reads the `applications` folder of every data folder, in the given order
  // (the user's first). An entry's id is its path below `applications/` with
  // '/' turned into '-'; the first file found for an id decides it, even
  // when that file is not a usable application (Hidden=true hides the
  // system's copy). Within a folder entries are taken in order of their id.
  // Unreadable folders and files are skipped; this never fails.
  explicit DesktopEntryIndex(const std::vector<std::string>& dataFolders);
  // The index of this process's XDG data folders and current desktop.
  static DesktopEntryIndex fromEnvironment();

  // Every usable entry in search order. Pointers returned by the look-ups
  // point into this list and live as long as the index.
  const std::vector<DesktopEntry>& entries() const { return entries_; }

  // The entry with this desktop-file id ("org.example.App.desktop"); the
  // ".desktop" suffix may be left out. Null when there is none.
  const DesktopEntry* byId(std::string_view id) const;

  // The entry of a window whose WM_CLASS instance or class name is `wmClass`
  // (call it with each): first an entry whose StartupWMClass equals it
  // exactly, then one whose id without ".desktop" equals it ignoring case,
  // then one whose Exec program's file name equals it ignoring case. Entries
  // shown in menus are preferred over hidden ones at each step. Null when
  // none matches or `wmClass` is empty.
  const DesktopEntry* byWmClass(std::string_view wmClass) const;

  // The entry whose Exec program is this executable (for example a
  // process's /proc/PID/exe; a " (deleted)" suffix is ignored), comparing
  // both with symbolic links resolved. Shown entries are preferred. Null
  // when none matches. Interpreters (python3, sh) match the entry that runs
  // the interpreter itself, so match by window class first.
  const DesktopEntry* byExecutable(const std::string& path) const;

 private:
  template <typename Matches>
  const DesktopEntry* firstMatch(Matches matches) const;

  std::vector<DesktopEntry> entries_;
  std::unordered_map<std::string, size_t> byId_;
};

}  // namespace handrel::linux_desktop
