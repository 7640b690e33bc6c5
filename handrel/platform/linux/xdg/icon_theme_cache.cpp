/*
 * Keeps one theme under a mutex and rebuilds it when its age or a text describing the environment
 * calls for it.
 */
#include "platform/linux/xdg/icon_theme_cache.h"

#include "platform/linux/xdg/xdg_folders.h"

namespace handrel::linux_desktop {
namespace {

// What fromEnvironment reads, as one text.
std::string environmentSource() {
  std::string source = IconTheme::userThemeName() + '\n' + homeFolder();
  for (const std::string& folder : dataFolders()) source += '\n' + folder;
  return source;
}

}  // namespace

std::shared_ptr<const IconTheme> IconThemeCache::current() {
  std::string source = environmentSource();
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (!theme_ || source != source_ || now - madeAt_ >= lifetime_) {
    // Built while the lock is held, so concurrent callers wait for one rebuild. Callers still
    // holding the old theme keep it alive through their shared_ptr.
    theme_ = std::make_shared<const IconTheme>(IconTheme::fromEnvironment());
    source_ = std::move(source);
    madeAt_ = now;
  }
  return theme_;
}

}  // namespace handrel::linux_desktop
