/*
 * Reports a failed open through the completion before openApplication returns, and keeps the main
 * loop asleep, going back to pause() after each handled signal.
 */
#include "platform/linux/refused/refused_workspace.h"

#include <unistd.h>

namespace handrel::linux_desktop {

void RefusedWorkspace::openApplication(const std::string&, bool,
                                       std::function<void(const platform::OpenOutcome&)> completion) {
  completion(platform::OpenOutcome{std::nullopt, "no desktop to open applications on"});
}

void RefusedWorkspace::runMainLoop() {
  for (;;) ::pause();
}

}  // namespace handrel::linux_desktop
