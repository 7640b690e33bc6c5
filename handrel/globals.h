#pragma once
// The state that outlives a request, created once at start-up in this order,
// and the context every worker receives.
//
// All members but the two front-application ids are touched only by the
// request reader thread. The ids are written by the main thread's activation
// observer and read by the reader; each is read and written whole.

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/limits.h"
#include "platform/platform.h"

namespace handrel {

struct HelperState {
  std::map<std::string, uint16_t> keyCodes;       // key name -> virtual key code
  std::optional<platform::EventSource> source;    // source of every synthesised event
  std::optional<Json> installedCache;             // installed-application records, once built
  std::atomic<int32_t> activeFrontPid{0};         // frontmost application as last seen
  std::atomic<int32_t> previousFrontPid{0};       // frontmost before the latest activation
  std::set<std::string> keepRoles;                // roles that can earn an observation record
  std::set<std::string> textRoles;                // roles whose value is free text
  std::vector<platform::ElementRef> snapshot;     // elements of the latest stored observation
  std::vector<platform::ElementRef> found;        // elements of the latest search
  Color maskColor;                                // capture background and menu bar paint
};

using platform::Limits;

// What a worker gets: the desktop, the state, the limits.
struct Context {
  platform::Platform& platform;
  HelperState& state;
  Limits limits;
};

}  // namespace handrel
