#pragma once
// Sets environment variables for one test and puts the old values back
// afterwards, so the XDG tests can point the data folders, PATH and the
// languages at fixtures.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace handrel::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

  // Sets `name`; an absent value unsets it.
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

inline const std::string kXdgFixtures = std::string(HANDREL_LINUX_FIXTURES) + "/xdg";

// The fixture's data folders as the user's and the system's, its settings
// (icon theme "FixtureTheme") as the configuration, its bin folder first on
// PATH, the given languages and desktop.
inline void useXdgFixtures(ScopedEnvironment& environment, const std::string& language = "C",
                           const std::optional<std::string>& desktop = std::nullopt) {
  environment.set("XDG_DATA_HOME", kXdgFixtures + "/home");
  environment.set("XDG_DATA_DIRS", kXdgFixtures + "/system");
  environment.set("XDG_CONFIG_HOME", kXdgFixtures + "/config");
  environment.set("XDG_CONFIG_DIRS", kXdgFixtures + "/config");
  const char* path = std::getenv("PATH");
  environment.set("PATH", kXdgFixtures + "/bin:" + (path ? path : "/usr/bin:/bin"));
  environment.set("LANGUAGE", language);
  environment.set("LC_ALL", std::nullopt);
  environment.set("LC_MESSAGES", std::nullopt);
  environment.set("LANG", "C.UTF-8");
  environment.set("XDG_CURRENT_DESKTOP", desktop);
}

}  // namespace handrel::testing
