// HashErrorKind and computeHashVerified.
#include <string>

#include "common/number.h"
#include "hasher/compute/compute.h"
#include "lib/hash_result.h"
#include "lib/js.h"

namespace sorvex::binding {

// The outcome travels as data: kind and message are set on the object for every result, so JS must
// look at kind to tell the outcomes apart. Only a failed Node-API call throws, as a ModuleError,
// so callers need js::Guard or a catch of their own.
napi_value HashResultToJs(napi_env env, const hasher::HashResult& result) {
  return js::Object(env, {
                             {"hash", js::String(env, result.hash)},
                             {"kind", js::String(env, hasher::KindName(result.kind))},
                             {"message", js::String(env, result.message)},
                             {"queueWaitMs", js::Number(env, result.queue_wait_ms)},
                             {"computeDurationMs", js::Number(env, result.compute_duration_ms)},
                             {"totalDurationMs", js::Number(env, result.total_duration_ms)},
                         });
}

// A plain object whose five properties hold their own names, defined with
// default attributes: not writable, not enumerable, not configurable.
napi_value CreateHashErrorKind(napi_env env) {
  napi_value object = nullptr;
  js::Check(napi_create_object(env, &object), "Failed to create object");
  // Each string serves as both key and value, so the property Ok reads as "Ok". Adding a name
  // means raising the 5 in descriptors, in the loop and in napi_define_properties together.
  static const char* const kNames[] = {"Ok", "StatSizeMismatch", "StatMtimeMismatch", "BytesReadMismatch",
                                       "ComputeError"};
  napi_property_descriptor descriptors[5];
  for (size_t i = 0; i < 5; ++i) {
    napi_value value = nullptr;
    js::Check(napi_create_string_utf8(env, kNames[i], NAPI_AUTO_LENGTH, &value), "Failed to define properties");
    descriptors[i] = napi_property_descriptor{kNames[i], nullptr, nullptr, nullptr, nullptr, value, napi_default, nullptr};
  }
  js::Check(napi_define_properties(env, object, 5, descriptors), "Failed to define properties");
  return object;
}

// Synchronous: the hash is computed before the function returns, unlike the pool's computeHash.
// Arguments convert left to right and the first bad one ends the call, so a path of 42 throws
// StringExpected before the size is looked at.
napi_value ComputeHashVerified(napi_env env, napi_callback_info info) {
  return js::Guard(env, [&]() -> napi_value {
    js::Args args(env, info, 3);
    std::string path = js::ToString(env, args[0]);
    double expected_size = js::ToNumber(env, args[1]);
    double expected_mtime_ms = js::ToNumber(env, args[2]);
    hasher::HashResult result = hasher::ComputeHashVerified(path, ToU64(expected_size), expected_mtime_ms);
    return HashResultToJs(env, result);
  });
}

}  // namespace sorvex::binding
