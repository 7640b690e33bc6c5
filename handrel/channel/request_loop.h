#pragma once
// The process frame: start-up, the request reader and the reply writer.

#include <string>
#include <string_view>

#include "globals.h"

namespace handrel {

// The fixed line written when a reply cannot be serialised.
inline constexpr std::string_view kFallbackLine = "{\"error\":\"json\"}";

// The text of a reply object, or the fallback line when it cannot be
// serialised.
std::string replyText(const Json& reply);

// Answers one input line (without its newline): the reply text, without the
// newline. Never throws.
std::string replyLine(Context& context, std::string_view line);

// Reads request lines from `inFd` until end of input, writing one reply line
// per request to `outFd`. Returns at end of input.
void serveRequests(Context& context, int inFd, int outFd);

// Creates the global state in start-up order (key table, event source,
// caches, role sets, element lists, mask colour).
void initializeState(platform::Platform& platform, HelperState& state);

// The activation observer: when the notification names a running
// application, the front pid moves to `previousFrontPid` and the named
// application's pid becomes the front pid; anything else changes nothing.
void observeActivation(HelperState& state, const platform::ActivationNotification& notification);

// The whole process: start-up, activation observer, request reader thread
// and main loop. The process ends with status 0 at end of standard input.
int runHelper(platform::Platform& platform, Limits limits);

}  // namespace handrel
