// sorvex binding helpers: conversions that never coerce, module
// errors, throwing, result objects. Only src/lib/*.cpp include this header;
// the cores (src/hasher, src/scanner, src/machine_id) stay Node-API free.
//
// HOW TO WRITE AN EXPORT (see exports.cpp for how to register it):
//
//   #include "lib/js.h"
//   namespace sorvex::binding {
//   napi_value ScanDirectory(napi_env env, napi_callback_info info) {
//     return js::Guard(env, [&]() -> napi_value {
//       js::Args args(env, info, 4);                 // missing args are undefined
//       std::string dir = js::ToString(env, args[0]);          // StringExpected
//       auto include = js::ToStringArray(env, args[1]);        // ArrayExpected / StringExpected
//       ScanResult r = scanner::Scan(dir, include, ...);       // plain C++ core
//       return js::Object(env, {{"entries", ...}, {"errors", ...}});
//     });
//   }
//   }  // namespace sorvex::binding
//
// Inside a Guard body every helper reports failure by throwing
// js::ModuleError {status, message}; so may your own code (js::Fail). Guard
// catches it (and any other C++ exception, as "GenericFailure") and throws it
// into JS (see ThrowToJs); no C++ exception ever leaves
// Guard. Use js::Check(status, "message") after any raw napi_* call.
// Asynchronous (promise) exports: see lib/async_work.h. Callbacks from
// background threads: see lib/threadsafe_callback.h.
#pragma once

#ifndef NAPI_VERSION
#define NAPI_VERSION 8
#endif
#include <node_api.h>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvex::js {

// A module error: a Node-API status and a UTF-8 message.
class ModuleError : public std::exception {
 public:
  ModuleError(napi_status status, std::string message) : status_(status), message_(std::move(message)) {}
  napi_status status() const { return status_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  napi_status status_;
  std::string message_;
};

[[noreturn]] void Fail(napi_status status, std::string message);

// Throws ModuleError{status, message} unless status is napi_ok.
inline void Check(napi_status status, const char* message) {
  if (status != napi_ok) Fail(status, message);
}

// Status name of a Node-API status ("Ok", "InvalidArg", ..., "Unknown" above 22).
const char* StatusName(int status);
// JS value type name ("Undefined", "Null", ..., "Unknown" for BigInt etc.).
const char* TypeName(napi_valuetype type);
napi_valuetype TypeOf(napi_env env, napi_value value);

// Builds the JS Error of a module error: napi_create_error with code = the
// status name. Returns nullptr if even that fails.
napi_value MakeError(napi_env env, napi_status status, const std::string& message);
// Throws a module error into JS: PendingException -> nothing; an exception already
// pending -> rethrown unchanged; else napi_throw(MakeError(...)).
void ThrowToJs(napi_env env, napi_status status, const std::string& message);

// Runs `body` (returning napi_value) and converts every C++ exception into a
// thrown JS error. Returns nullptr when it threw.
template <class Body>
napi_value Guard(napi_env env, Body&& body) noexcept {
  try {
    return body();
  } catch (const ModuleError& e) {
    ThrowToJs(env, e.status(), e.message());
  } catch (const std::exception& e) {
    ThrowToJs(env, napi_generic_failure, e.what());
  } catch (...) {
    ThrowToJs(env, napi_generic_failure, "unknown native failure");
  }
  return nullptr;
}

// Positional arguments: Args(env, info, n) reads up to n arguments; missing
// ones are `undefined`, extra ones are ignored.
class Args {
 public:
  Args(napi_env env, napi_callback_info info, size_t count);
  napi_value operator[](size_t i) const { return values_[i]; }
  size_t size() const { return values_.size(); }
  napi_value This() const { return this_; }
  void* Data() const { return data_; }

 private:
  std::vector<napi_value> values_;
  napi_value this_ = nullptr;
  void* data_ = nullptr;
};

// --- JS -> native (never coercing) -----------------------------------------
// String: StringExpected "Failed to convert JavaScript value `Number 42` into a string".
std::string ToString(napi_env env, napi_value value);
// Number: NumberExpected "Failed to convert JavaScript value of type `String` into a 64-bit float (f64)".
double ToNumber(napi_env env, napi_value value);
// Array of strings: ArrayExpected for a non-array; an element that is not a
// string fails with the string error plus " (element N)".
std::vector<std::string> ToStringArray(napi_env env, napi_value value);
bool IsNullOrUndefined(napi_env env, napi_value value);
// Short description "Type contents" of a value for messages, e.g. "Number 42",
// "String \"x\"", "Object".
std::string Describe(napi_env env, napi_value value);

// --- native -> JS ------------------------------------------------------------
napi_value String(napi_env env, std::string_view text);
napi_value Number(napi_env env, double value);
napi_value Boolean(napi_env env, bool value);
napi_value Undefined(napi_env env);
napi_value Null(napi_env env);

struct Property {
  const char* name;  // UTF-8, must outlive the Object() call
  napi_value value;
};
// Result object created in one step (napi_create_object, then
// napi_define_properties), every property writable, enumerable and
// configurable, in the given order.
napi_value Object(napi_env env, std::initializer_list<Property> properties);
napi_value Object(napi_env env, const std::vector<Property>& properties);
// Array of the given length with element i = items[i].
napi_value Array(napi_env env, const std::vector<napi_value>& items);

}  // namespace sorvex::js
