#pragma once
// A catalogue with nothing installed: no applications, no files, no icons.

#include "platform/app_catalogue.h"

namespace handrel::linux_desktop {

class RefusedAppCatalogue : public platform::AppCatalogue {
 public:
  std::vector<platform::InstalledApp> installedApplications() override { return {}; }
  bool exists(const std::string&) override { return false; }
  std::optional<Image> iconForFile(const std::string&, int64_t) override { return std::nullopt; }
};

}  // namespace handrel::linux_desktop
