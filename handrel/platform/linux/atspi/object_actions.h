#pragma once
// The Action interface of one object, by the toolkit's own action names.
//
// An action's name (Action.GetName) is the toolkit's fixed, non-localized
// name ("click", "press", "check", "jump", Qt's "Press"); GetActions answers
// localized names on some toolkits ("누르기" under a Korean locale) and
// keybindings on others, so it is never used. Nothing is asked of an object
// whose interfaces do not include Action: toolkits assert on such calls.

#include <string>
#include <vector>

#include "platform/linux/atspi/accessibility_bus.h"
#include "platform/linux/atspi/atspi_object.h"

namespace handrel::linux_desktop {

// The object's action names in index order: NActions, then every GetName in
// one pipelined round. Empty (and Success) when `interfaces` lacks Action.
platform::AxResult<std::vector<std::string>> readActionNames(const Route& route, const ObjectRef& object,
                                                             uint32_t interfaces, int timeoutMs);

// Performs the action at `index`: Success when the toolkit accepted it.
platform::AxError doAction(const Route& route, const ObjectRef& object, int index, int timeoutMs);

}  // namespace handrel::linux_desktop
