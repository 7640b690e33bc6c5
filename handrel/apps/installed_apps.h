#pragma once
// The installed-applications catalogue: the standard application folders
// scanned once, one record per bundle identifier, kept for the life of the
// process in `installedCache`.

#include <string>

#include "globals.h"

namespace handrel {

// The folders scanned, in order; the last is under the user's home.
std::vector<std::string> installedAppRoots(platform::Bundles& bundles);

// The catalogue: a JSON array of {"bundle_id", "name", "alt_name", "path"}.
// Built on the first call (each root's entries ending in ".app", and those
// of the folders directly inside a root; the first bundle found for an
// identifier wins) and returned from `installedCache` ever after. Never
// fails: unreadable folders and unloadable bundles are skipped.
const Json& installedApps(Context& context);

// The display name of a bundle: the metadata index's display name when it is
// a non-empty string, else the localized information table's
// "CFBundleDisplayName" (or "CFBundleName") for the preferred localization
// when it is a string, else the file manager's display name of the path.
// The result may still end in ".app".
std::string localizedName(Context& context, const std::string& path, const platform::Bundle& bundle);

}  // namespace handrel
