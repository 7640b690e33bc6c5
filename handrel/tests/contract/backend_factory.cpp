/*
 * Keeps one process-wide list of backends, and opens a fresh desktop from the current one before a
 * test, skipping the test when the factory returns null.
 */
#include "backend_factory.h"

namespace handrel::contract {
namespace {

std::vector<BackendFactory>& registry() {
  // Backends register during static initialisation of other source files, so the vector is built
  // on first use, whichever file comes first.
  static std::vector<BackendFactory> factories;
  return factories;
}

}  // namespace

bool registerBackend(BackendFactory factory) {
  registry().push_back(std::move(factory));
  return true;
}

const std::vector<BackendFactory>& backends() { return registry(); }

void ContractTest::SetUp() {
  desktop_ = GetParam().open(Fixture::Populated);
  if (!desktop_) GTEST_SKIP() << GetParam().name << " cannot show the fixture here";
}

}  // namespace handrel::contract
