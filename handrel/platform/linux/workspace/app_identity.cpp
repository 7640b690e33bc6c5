#include "platform/linux/workspace/app_identity.h"

#include <X11/Xutil.h>

#include "platform/linux/workspace/chromium_family.h"
#include "platform/linux/workspace/process_info.h"
#include "platform/linux/xdg/desktop_launch.h"

namespace handrel::linux_desktop {
namespace {

constexpr auto kIndexLifetime = std::chrono::seconds(2);

// WM_CLASS: the class name first, then the instance name.
std::vector<std::string> windowClasses(XConnection& x, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(x.display(), window, &hint)) return {};
  std::vector<std::string> names;
  if (hint.res_class) names.emplace_back(hint.res_class);
  if (hint.res_name) names.emplace_back(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  if (hint.res_name) XFree(hint.res_name);
  return names;
}

const DesktopEntry* entryOf(const DesktopEntryIndex& index, const WindowNames& names, int32_t pid) {
  if (!names.applicationId.empty())
    if (const DesktopEntry* entry = index.byId(names.applicationId)) return entry;
  for (const auto& name : names.classes)
    if (const DesktopEntry* entry = index.byWmClass(name)) return entry;
  if (!names.matchedId.empty())
    if (const DesktopEntry* entry = index.byId(names.matchedId)) return entry;
  if (auto executable = executablePath(pid)) return index.byExecutable(*executable);
  return nullptr;
}

const DesktopEntry* entryAt(const DesktopEntryIndex& index, const std::string& path) {
  for (const auto& entry : index.entries())
    if (entry.path == path) return &entry;
  return nullptr;
}

AppIdentity identityOf(const DesktopEntry* entry, int32_t pid) {
  AppIdentity identity;
  if (entry) {
    identity.bundleId = entry->id;
    identity.name = entry->name;
    identity.path = entry->path;
  } else {
    identity.name = executableName(pid);
  }
  return identity;
}

}  // namespace

std::string desktopFileId(std::string id) {
  const std::string suffix = ".desktop";
  if (id.size() < suffix.size() || id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0) id += suffix;
  return id;
}

std::shared_ptr<const AppIdentifier::Index> AppIdentifier::index(bool reread) {
  std::lock_guard lock(mutex_);
  auto now = std::chrono::steady_clock::now();
  // The lock covers the rebuild, so calls arriving meanwhile wait for it. Replacing the pointer
  // leaves the old index alive for whoever still holds it.
  if (reread || !index_ || now - readAt_ > kIndexLifetime) {
    index_ = std::make_shared<const Index>(Index::fromEnvironment());
    readAt_ = now;
  }
  return index_;
}

AppIdentity AppIdentifier::identify(XConnection& x, int32_t pid, Window window) {
  WindowNames names;
  names.applicationId = x.utf8Property(window, "_GTK_APPLICATION_ID").value_or("");
  names.classes = windowClasses(x, window);
  return identify(names, pid);
}

AppIdentity AppIdentifier::identify(const WindowNames& names, int32_t pid) {
  auto entries = index(false);
  return identityOf(entryOf(*entries, names, pid), pid);
}

std::optional<std::string> AppIdentifier::pathForId(const std::string& id) {
  if (id.empty()) return std::nullopt;
  for (bool reread : {false, true}) {
    auto entries = index(reread);
    if (const DesktopEntry* entry = entries->byId(id)) return entry->path;
  }
  return std::nullopt;
}

LaunchCommandOrError AppIdentifier::commandFor(const std::string& path) {
  for (bool reread : {false, true}) {
    auto entries = index(reread);
    if (const DesktopEntry* entry = entryAt(*entries, path)) {
      auto argv = launchArgv(*entry);
      // An entry that is found but yields no command line ends the search with its error; only a
      // path with no entry leads to the reread.
      if (!argv.ok()) return argv.error;
      return LaunchCommand{withContentExposed(std::move(argv.argv)), entry->workingDirectory};
    }
  }
  return "no desktop entry at " + path;
}

void AppIdentifier::open(Launcher& launcher, const std::string& path, bool activates,
                         Launcher::Completion completion) {
  auto command = commandFor(path);
  if (auto* error = std::get_if<std::string>(&command)) {
    completion(platform::OpenOutcome{std::nullopt, *error});
    return;
  }
  launcher.launch(std::get<LaunchCommand>(command), activates, std::move(completion));
}

}  // namespace handrel::linux_desktop
