// Fuzzes the handling of one request line: any bytes in, exactly one reply
// line out, which is a JSON object, and never a crash or a leak.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "channel/request_loop.h"
#include "channel/startup.h"
#include "platform/sim/sim_desktop.h"

namespace {

// A small desktop with nothing that could write files: no display can be
// captured, so no request reaches the file write.
const char* kScene = R"({
  "limits": {"launch_wait_ms": 5, "async_wait_ms": 50},
  "displays": [{"id": 1, "box": [0, 0, 800, 600], "main": true}],
  "apps": [{"pid": 10, "bundle_id": "com.example.a", "name": "A"}],
  "front": 10
})";

struct Harness {
  handrel::sim::SimDesktop desktop{handrel::sim::Scene::fromJson(handrel::Json::parse(kScene))};
  handrel::HelperState state;
  handrel::Context context{desktop.platform(), state, desktop.limits()};
  Harness() { handrel::initializeState(desktop.platform(), state); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* harness = new Harness();
  std::string line(reinterpret_cast<const char*>(data), size);
  if (line.find('\n') != std::string::npos) return 0;  // one line per request
  std::string reply = handrel::replyLine(harness->context, line);
  if (reply.empty() || reply.find('\n') != std::string::npos) std::abort();
  auto parsed = handrel::Json::parse(reply, nullptr, false);
  // A lone surrogate escape is valid JSON text that this parser refuses;
  // everything else must parse back to an object.
  if (reply.find("\\ud") == std::string::npos && (parsed.is_discarded() || !parsed.is_object())) std::abort();
  return 0;
}
