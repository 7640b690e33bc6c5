#pragma once
// The state that outlives a request, created once at start-up, and the
// context every worker receives. Constants (the key table, the role sets, the
// mask colour) live with the code that uses them; the wait bounds come from
// the desktop the program opened.
//
// All members but the two front-application ids are touched only by the
// request reader thread. The ids are written by the main thread's activation
// observer and read by the reader; each is read and written whole.

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/limits.h"
#include "platform/platform.h"

namespace handrel {

struct HelperState {
  std::optional<platform::EventSource> source;    // source of every synthesised event
  std::optional<Json> installedCache;             // installed-application records, once built
  std::atomic<int32_t> activeFrontPid{0};         // frontmost application as last seen
  std::atomic<int32_t> previousFrontPid{0};       // frontmost before the latest activation
  std::vector<platform::ElementRef> snapshot;     // elements of the latest stored observation
  std::vector<platform::ElementRef> found;        // elements of the latest search
};

// What a worker gets: the desktop, the state, the wait bounds.
struct Context {
  platform::Platform& platform;
  HelperState& state;
  platform::Limits limits;
};

}  // namespace handrel
