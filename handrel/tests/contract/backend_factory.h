#pragma once
// The backends the contract tests run against. Each contract suite is
// value-parametrised by BackendFactory and instantiated over every backend
// registered here, so a backend joins every suite by adding one file to this
// folder that registers its factory:
//
//   [[maybe_unused]] const bool registered = registerBackend({"sim", &openSimDesktop});
//
// A factory opens a fresh desktop for each test, showing the fixture asked
// for; a backend that cannot show it where the tests run (no display server,
// say) returns nullptr and the test is skipped with that reason.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace handrel::contract {

// Situations a backend's desktop can be asked to show.
enum class Fixture {
  // At least one display; running applications, one of them frontmost,
  // with on-screen windows whose accessibility windows answer; installed
  // applications.
  Populated,
};

struct BackendFactory {
  std::string name;
  std::function<std::unique_ptr<platform::Desktop>(Fixture)> open;
};

// Adds a backend; returns true so that it can initialise a namespace-scope
// constant.
bool registerBackend(BackendFactory factory);
// Every registered backend, in registration order.
const std::vector<BackendFactory>& backends();

inline std::ostream& operator<<(std::ostream& out, const BackendFactory& factory) { return out << factory.name; }

// A contract test over one backend: `desktop()` is a fresh desktop showing
// the fixture, opened in SetUp.
class ContractTest : public ::testing::TestWithParam<BackendFactory> {
 protected:
  void SetUp() override;
  platform::Platform& platform() { return desktop_->platform(); }
  platform::Desktop& desktop() { return *desktop_; }

 private:
  std::unique_ptr<platform::Desktop> desktop_;
};

}  // namespace handrel::contract

// Instantiates a contract suite (a ContractTest subclass) over every
// registered backend, naming each instance after its backend.
#define HANDREL_CONTRACT_SUITE(Suite)                                        \
  INSTANTIATE_TEST_SUITE_P(                                                  \
      Backends, Suite, ::testing::ValuesIn(::handrel::contract::backends()), \
      [](const ::testing::TestParamInfo<::handrel::contract::BackendFactory>& info) { return info.param.name; })
