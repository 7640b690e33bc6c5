#include "platform/linux/workspace/app_identity.h"

#include "platform/linux/workspace/process_info.h"

namespace handrel::x11 {

AppIdentity AppIdentifier::identify(XConnection&, int32_t pid, Window) {
  AppIdentity identity;
  identity.name = executableName(pid);
  return identity;
}

std::optional<std::string> AppIdentifier::pathForId(const std::string&) { return std::nullopt; }

LaunchCommandOrError AppIdentifier::commandFor(const std::string& path) {
  return std::string("no desktop entry at ") + path;
}

}  // namespace handrel::x11
