#pragma once
// The installed-application catalogue and file icons. A backend reads its
// own sources (application bundles in the standard folders, desktop entries
// in the XDG data folders) and answers in plain records; the core keeps the
// cache and builds the replies.
//
// Threads: the core makes one call at a time, from its request thread (at
// start-up, before that thread exists, from the main thread), while the
// main thread runs the workspace's main loop; so no call may wait for that
// loop. Threads a backend keeps of its own guard what they share with
// these calls.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "values/image.h"

namespace handrel::platform {

// One installed application.
struct InstalledApp {
  std::string identifier;       // never empty; unique within a listing
  std::string name;             // display name for the user's languages
  std::string alternativeName;  // the untranslated name; equals `name` when there is none
  std::string path;             // what launch and icon requests name it by
};

class AppCatalogue {
 public:
  virtual ~AppCatalogue() = default;
  // The installed applications in the backend's search order, one per
  // identifier (the first found wins). Never fails: unreadable places and
  // malformed entries are skipped. Each call reads the sources again.
  virtual std::vector<InstalledApp> installedApplications() = 0;
  // Whether something exists at a path.
  virtual bool exists(const std::string& path) = 0;
  // The icon for an application path or any other file or folder, drawn for
  // an edge of `edge` pixels where the source allows (vector sources), else
  // at the source's closest size; the core scales it to the edge. Absent
  // when there is none.
  virtual std::optional<Image> iconForFile(const std::string& path, int64_t edge) = 0;
};

}  // namespace handrel::platform
