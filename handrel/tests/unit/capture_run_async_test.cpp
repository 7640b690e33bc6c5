// Bounded asynchronous calls: values and errors come back unchanged, a slow
// operation times out, and its late outcome reaches nobody.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>

#include "capture/run_async.h"
#include "platform/platform_error.h"
#include "wire/errors.h"

namespace handrel {
namespace {

using namespace std::chrono_literals;

TEST(RunAsync, ReturnsTheValueFromAnotherThread) {
  const std::thread::id caller = std::this_thread::get_id();
  auto worker = runAsync<std::thread::id>([] { return std::this_thread::get_id(); }, 5.0);
  EXPECT_NE(worker, caller);
  EXPECT_EQ(runAsync<std::string>([] { return std::string("사진"); }, 5.0), "사진");
}

TEST(RunAsync, PassesTheOperationsOwnErrorsThroughAtOnce) {
  auto started = std::chrono::steady_clock::now();
  try {
    runAsync<int>([]() -> int { throw HelperError("display_not_found", "화면을 찾지 못함: 9"); }, 30.0);
    FAIL() << "no error";
  } catch (const HelperError& e) {
    EXPECT_EQ(e.code, "display_not_found");
    EXPECT_EQ(e.message, "화면을 찾지 못함: 9");
  }
  EXPECT_THROW(runAsync<int>([]() -> int { throw platform::PlatformError("declined"); }, 30.0),
               platform::PlatformError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);  // not held until the bound
}

// Errors of types of their own, so the caller can tell whether it holds the
// very object the operation's thread threw.
struct OperationsHelperError : HelperError {
  using HelperError::HelperError;
};
struct OperationsPlatformError : platform::PlatformError {
  using platform::PlatformError::PlatformError;
};

TEST(RunAsync, RaisesAFreshErrorOnTheCallingThread) {
  struct Case {
    const char* name;
    std::function<int()> operation;
    std::optional<std::string> code;  // absent: a generic failure
    std::string message;
  };
  const Case cases[] = {
      {"own error", []() -> int { throw OperationsHelperError("display_not_found", "화면을 찾지 못함: 9"); },
       "display_not_found", "화면을 찾지 못함: 9"},
      {"platform error", []() -> int { throw OperationsPlatformError("Stream failed."); }, std::nullopt,
       "Stream failed."},
      {"other standard error", []() -> int { throw std::length_error("too long"); }, std::nullopt, "too long"},
      {"not a standard error", []() -> int { throw 7; }, std::nullopt, "unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      runAsync<int>(c.operation, 30.0);
      ADD_FAILURE() << "no error";
    } catch (const HelperError& e) {
      EXPECT_EQ(typeid(e), typeid(HelperError));
      EXPECT_EQ(std::optional<std::string>(e.code), c.code);
      EXPECT_EQ(e.message, c.message);
    } catch (const platform::PlatformError& e) {
      EXPECT_EQ(typeid(e), typeid(platform::PlatformError));
      EXPECT_EQ(c.code, std::nullopt);
      EXPECT_EQ(std::string(e.what()), c.message);
    } catch (...) {
      ADD_FAILURE() << "neither a HelperError nor a PlatformError";
    }
  }
}

TEST(RunAsync, TimesOutAndDropsTheLateOutcome) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> lateFinished{false};
  auto slow = [released, &lateFinished] {
    released.wait();
    lateFinished = true;
    return 111;
  };
  try {
    runAsync<int>(slow, 0.05);
    FAIL() << "no time-out";
  } catch (const HelperError& e) {
    EXPECT_EQ(e.code, "timeout");
    EXPECT_EQ(e.message, "캡처 시간 초과");
  }
  // The next call, made while the abandoned one still runs, gets its own
  // result, also after the abandoned one has finished.
  EXPECT_EQ(runAsync<int>([] { return 222; }, 5.0), 222);
  release.set_value();
  while (!lateFinished) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(runAsync<int>([] { return 333; }, 5.0), 333);
}

}  // namespace
}  // namespace handrel
