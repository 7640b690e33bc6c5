// Clock: monotonic time never goes back, and a sleep lasts at least as long as
// asked on the monotonic clock.

#include "backend_factory.h"

namespace handrel::contract {
namespace {

class ClockContract : public ContractTest {};

TEST_P(ClockContract, MonotonicTimeNeverGoesBackAndSleepsLastAtLeastTheirLength) {
  auto& clock = platform().clock;
  double previous = clock.monotonicNow();
  for (uint64_t micros : {0, 1, 1500, 20000}) {
    clock.sleepMicros(micros);
    const double now = clock.monotonicNow();
    EXPECT_GE(now - previous, static_cast<double>(micros) / 1e6 - 1e-9) << micros;
    previous = now;
  }
}

TEST_P(ClockContract, WallTimeIsSecondsSinceTheEpoch) {
  const double wall = platform().clock.wallNow();
  EXPECT_GT(wall, 1.0e9);   // after 2001
  EXPECT_LT(wall, 1.0e10);  // and not in milliseconds
}

HANDREL_CONTRACT_SUITE(ClockContract);

}  // namespace
}  // namespace handrel::contract
