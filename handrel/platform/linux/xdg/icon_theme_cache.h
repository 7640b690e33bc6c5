#pragma once
// The user's icon theme, kept between look-ups: made anew when the one kept
// is older than its lifetime or when the environment names another theme
// or other data folders. Safe to call from any thread.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/xdg/icon_theme.h"

namespace handrel::linux_desktop {

class IconThemeCache {
 public:
  explicit IconThemeCache(std::chrono::steady_clock::duration lifetime = std::chrono::seconds(5))
      : lifetime_(lifetime) {}

  // The theme IconTheme::fromEnvironment would make now; icons installed
  // within the lifetime may not be seen yet.
  std::shared_ptr<const IconTheme> current();

 private:
  const std::chrono::steady_clock::duration lifetime_;
  std::mutex mutex_;
  std::shared_ptr<const IconTheme> theme_;
  std::string source_;  // the theme name and folders it was made from
  std::chrono::steady_clock::time_point madeAt_;
};

}  // namespace handrel::linux_desktop
