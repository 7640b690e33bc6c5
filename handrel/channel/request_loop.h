#pragma once
// The line framing of the wire: one request per input line, one reply line
// per request, in order.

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
// per request to `outFd`; a last line without a newline is answered too.
// Returns at end of input.
void serveRequests(Context& context, int inFd, int outFd);

}  // namespace handrel
