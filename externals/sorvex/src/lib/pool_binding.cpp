// class NativeHasherPool: constructor(options?),
// computeHash, getMetrics, setResourceMaxWorkers. The native state is an
// AdaptiveHasher (src/hasher/adaptive) wrapped into the instance; its
// finalizer shuts the pool down when the object is garbage-collected.
#include <memory>
#include <stdexcept>
#include <string>

#include "hasher/adaptive/adaptive_hasher.h"
#include "lib/hash_result.h"
#include "lib/js.h"
#include "lib/threadsafe_callback.h"

namespace sorvex::binding {

namespace {

constexpr const char* kUnwrapMessage = "Failed to unwrap exclusive reference of `NativeHasherPool` type from napi value";
// Marks the instances of this class, so that an object wrapped by another
// addon is never taken for a pool.
constexpr napi_type_tag kPoolTypeTag = {0x736f72766578706fULL, 0x6f6c2d6861736865ULL};

using Dispatcher = js::CallbackDispatcher<hasher::HashResult, &HashResultToJs>;
using ResultCallback = Dispatcher::Pending;

// One per JS instance: built in Construct, handed to the object by napi_wrap and deleted by
// FinalizePool. Both members are set before the wrap, so the methods, which reach the state
// through Unwrap, use them without a null check.
struct PoolState {
  // Destroyed in reverse order: the pool shuts down first (every job is
  // answered through the dispatcher), then the dispatcher is released.
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<hasher::AdaptiveHasher> hasher;
};

// A job's completion callback: hands the hash result to the JS callback.
class JsCompletion final : public hasher::CompletionCallback {
 public:
  explicit JsCompletion(ResultCallback callback) : callback_(std::move(callback)) {}
  // The rvalue call gives callback_ up, so one completion answers one job. The dispatcher type is
  // built with HashResultToJs, which makes the JS object from the result.
  void Deliver(hasher::HashResult result) override { std::move(callback_).Deliver(std::move(result)); }

 private:
  ResultCallback callback_;
};

// The pointer is borrowed: the JS object still owns the state, so callers must not delete it or
// keep it past the call.
PoolState* Unwrap(napi_env env, napi_value object) {
  void* data = nullptr;
  napi_status status = napi_unwrap(env, object, &data);
  if (status != napi_ok || data == nullptr) js::Fail(status != napi_ok ? status : napi_invalid_arg, kUnwrapMessage);
  // napi_unwrap returns whatever pointer was attached, by whichever addon, so the tag has to match
  // before data is cast; until then data is only compared with null. A plain {} has nothing
  // attached and already fails at the unwrap.
  bool tagged = false;
  status = napi_check_object_type_tag(env, object, &kPoolTypeTag, &tagged);
  if (status != napi_ok || !tagged) js::Fail(status != napi_ok ? status : napi_invalid_arg, kUnwrapMessage);
  return static_cast<PoolState*>(data);
}

// No options at all means content-only, but an options object must have hashMode: {} fails with
// the missing-field message, while {hashMode: null} gets past that test and fails in ToString with
// StringExpected.
hasher::HashMode ReadOptions(napi_env env, napi_value options) {
  napi_valuetype type = napi_undefined;
  napi_status status = napi_typeof(env, options, &type);
  if (status != napi_ok) js::Fail(status, "Failed to convert JavaScript value into an optional value");
  if (type == napi_undefined || type == napi_null) return hasher::HashMode::kContentOnly;

  const std::string suffix = " on NativeHasherOptions.hashMode";
  napi_value key = nullptr;
  status = napi_create_string_utf8(env, "hashMode", NAPI_AUTO_LENGTH, &key);
  if (status != napi_ok) js::Fail(status, "Failed to create property key with `hashMode`" + suffix);
  napi_value value = nullptr;
  status = napi_get_property(env, options, key, &value);
  // If a hashMode getter throws, its exception is left pending and ThrowToJs passes that one on,
  // so JS sees the getter's error and not this message.
  if (status != napi_ok) js::Fail(status, "Failed to get property with field `hashMode`" + suffix);
  if (js::TypeOf(env, value) == napi_undefined) js::Fail(napi_invalid_arg, "Missing field `hashMode`");
  std::string mode;
  try {
    mode = js::ToString(env, value);
  } catch (const js::ModuleError& e) {
    js::Fail(e.status(), e.message() + suffix);
  }
  // The match is exact and case-sensitive, so "Content-Only" is refused, with GenericFailure
  // rather than InvalidArg.
  if (mode == "content-only") return hasher::HashMode::kContentOnly;
  if (mode == "filename-and-content") return hasher::HashMode::kFilenameAndContent;
  js::Fail(napi_generic_failure, "지원하지 않는 hashMode");
}

void FinalizePool(napi_env, void* data, void*) {
  // AdaptiveHasher's destructor is the pool shutdown; it must
  // not let an exception escape into Node.
  try {
    delete static_cast<PoolState*>(data);
  } catch (...) {
  }
}

// Options are read first, so a bad hashMode fails before a dispatcher or a pool exists. From then
// on state owns both until napi_wrap succeeds, and a throw on the way frees whatever was built.
napi_value Construct(napi_env env, napi_callback_info info) {
  return js::Guard(env, [&]() -> napi_value {
    js::Args args(env, info, 1);
    napi_value new_target = nullptr;
    js::Check(napi_get_new_target(env, info, &new_target), "Failed to get new.target");
    // Null means a plain call without new; this is then not a fresh instance and must not be
    // wrapped.
    if (new_target == nullptr) {
      js::Fail(napi_generic_failure, "Class constructor NativeHasherPool cannot be invoked without 'new'");
    }
    hasher::HashMode mode = ReadOptions(env, args[0]);
    auto state = std::make_unique<PoolState>();
    state->dispatcher = Dispatcher::Create(env);
    try {
      state->hasher = std::make_unique<hasher::AdaptiveHasher>(mode);
    } catch (const std::exception& e) {
      js::Fail(napi_generic_failure, e.what());
    }
    napi_value self = args.This();
    napi_status status = napi_wrap(env, self, state.get(), &FinalizePool, nullptr, nullptr);
    if (status != napi_ok) js::Fail(status, "Failed to initialize class `constructor`");
    // Has to follow the wrap before anything else can throw: the finalizer now deletes the state,
    // and a unique_ptr still holding it would delete it a second time.
    state.release();  // owned by the JS object now
    // A throw here leaves the state to the finalizer. Without the tag, Unwrap would reject each
    // method call on the object.
    js::Check(napi_type_tag_object(env, self, &kPoolTypeTag), "Failed to initialize class `constructor`");
    return self;
  });
}

// Returns undefined once the job is queued; the result comes through the callback in the fourth
// argument. Size and time go to the pool as doubles, while ComputeHashVerified converts its size
// with ToU64 first.
napi_value ComputeHash(napi_env env, napi_callback_info info) {
  return js::Guard(env, [&]() -> napi_value {
    js::Args args(env, info, 4);
    PoolState* state = Unwrap(env, args.This());
    std::string path = js::ToString(env, args[0]);
    double size = js::ToNumber(env, args[1]);
    double mtime_ms = js::ToNumber(env, args[2]);
    // Registered after the other arguments have converted, so a bad path or number throws without
    // leaving a registered callback behind.
    auto callback = std::make_unique<JsCompletion>(state->dispatcher->Register(env, args[3]));
    // Any status other than kQueued becomes an exception at the call itself, so the caller must
    // handle a throw as well as the callback.
    if (state->hasher->Submit(std::move(path), size, mtime_ms, std::move(callback)) !=
        hasher::AdaptiveHasher::SubmitStatus::kQueued) {
      js::Fail(napi_generic_failure, "hasher pool shutdown");
    }
    return js::Undefined(env);
  });
}

// Builds one element of tuningSamples. Keys are the camelCase forms of the field names, and
// counters are cast to double because JS numbers are doubles.
napi_value SampleToJs(napi_env env, const hasher::TuningSample& s) {
  return js::Object(env, {
                             {"sequence", js::Number(env, static_cast<double>(s.sequence))},
                             {"phase", js::String(env, s.phase)},
                             {"decision", js::String(env, s.decision)},
                             {"reason", js::String(env, s.reason)},
                             {"workers", js::Number(env, static_cast<double>(s.workers))},
                             {"nextWorkers", js::Number(env, static_cast<double>(s.next_workers))},
                             {"windowDurationMs", js::Number(env, static_cast<double>(s.window_duration_ms))},
                             {"filesCompleted", js::Number(env, static_cast<double>(s.files_completed))},
                             {"bytesHashed", js::Number(env, static_cast<double>(s.bytes_hashed))},
                             {"throughputMbps", js::Number(env, s.throughput_mbps)},
                             {"queuedJobs", js::Number(env, static_cast<double>(s.queued_jobs))},
                             {"activeJobs", js::Number(env, static_cast<double>(s.active_jobs))},
                         });
}

napi_value GetMetrics(napi_env env, napi_callback_info info) {
  return js::Guard(env, [&]() -> napi_value {
    js::Args args(env, info, 0);
    PoolState* state = Unwrap(env, args.This());
    // Everything below is read from this one snapshot; the pool is not asked again while the
    // objects are built.
    hasher::MetricsSnapshot m = state->hasher->Metrics();
    std::vector<napi_value> samples;
    samples.reserve(m.tuning_samples.size());
    for (const auto& s : m.tuning_samples) samples.push_back(SampleToJs(env, s));
    napi_value samples_array = js::Array(env, samples);
    // The operation counts are fixed at 0 and come with operationCountersSupported set to false,
    // so JS should read those zeros as not measured, not as no activity.
    napi_value io = js::Object(env, {
                                        {"byteCountersSupported", js::Boolean(env, m.process_io.byte_counters_supported)},
                                        {"operationCountersSupported", js::Boolean(env, false)},
                                        {"readBytesTotal", js::Number(env, static_cast<double>(m.process_io.read_bytes_total))},
                                        {"writeBytesTotal", js::Number(env, static_cast<double>(m.process_io.write_bytes_total))},
                                        {"readOperationCountTotal", js::Number(env, 0)},
                                        {"writeOperationCountTotal", js::Number(env, 0)},
                                    });
    // Doubles hold whole numbers exactly up to 2^53; above that a count is rounded, so
    // 9007199254740993 arrives in JS as 9007199254740992.
    auto n = [&](uint64_t v) { return js::Number(env, static_cast<double>(v)); };
    return js::Object(env, {
                               {"minWorkers", n(m.min_workers)},
                               {"maxWorkers", n(m.max_workers)},
                               {"initialWorkers", n(m.initial_workers)},
                               {"workerCount", n(m.worker_count)},
                               {"aliveWorkers", n(m.alive_workers)},
                               {"activeJobs", n(m.active_jobs)},
                               {"queuedJobs", n(m.queued_jobs)},
                               {"completedJobs", n(m.completed_jobs)},
                               {"failedJobs", n(m.failed_jobs)},
                               {"bytesHashed", n(m.bytes_hashed)},
                               {"currentWorkers", n(m.current_workers)},
                               {"resourceMaxWorkers", n(m.resource_max_workers)},
                               {"phase", js::String(env, m.phase)},
                               {"throughputMbps", js::Number(env, m.throughput_mbps)},
                               {"tuningSamples", samples_array},
                               {"processIo", io},
                           });
  });
}

napi_value SetResourceMaxWorkers(napi_env env, napi_callback_info info) {
  return js::Guard(env, [&]() -> napi_value {
    js::Args args(env, info, 1);
    PoolState* state = Unwrap(env, args.This());
    // The receiver is checked before the argument, so a foreign this gives the unwrap error even
    // when the argument is bad too. The number is passed on as given, NaN and fractions included;
    // this binding sets no range of its own.
    state->hasher->SetResourceMaxWorkers(js::ToNumber(env, args[0]));
    return js::Undefined(env);
  });
}

}  // namespace

napi_value DefineNativeHasherPool(napi_env env) {
  napi_value cls = nullptr;
  js::Check(napi_define_class(env, "NativeHasherPool", NAPI_AUTO_LENGTH, &Construct, nullptr, 0, nullptr, &cls),
            "Failed to register class `NativeHasherPool`");
  // The methods are plain functions on the prototype (not class members
  // with a receiver signature), so that a call with a foreign `this` reaches
  // the method and fails with the unwrap message rather than
  // V8's "Illegal invocation".
  napi_value prototype = nullptr;
  js::Check(napi_get_named_property(env, cls, "prototype", &prototype), "Failed to register class `NativeHasherPool`");
  struct Method {
    const char* name;
    napi_callback callback;
  };
  const Method methods[] = {
      {"computeHash", &ComputeHash},
      {"getMetrics", &GetMetrics},
      {"setResourceMaxWorkers", &SetResourceMaxWorkers},
  };
  // The same attributes as methods in a JS class body: they can be replaced or deleted, but
  // for...in over a pool does not list them.
  const napi_property_attributes attributes = static_cast<napi_property_attributes>(napi_writable | napi_configurable);
  napi_property_descriptor descriptors[3];
  // The 3 here, in descriptors and in napi_define_properties has to match the number of entries in
  // methods.
  for (size_t i = 0; i < 3; ++i) {
    napi_value fn = nullptr;
    js::Check(napi_create_function(env, methods[i].name, NAPI_AUTO_LENGTH, methods[i].callback, nullptr, &fn),
              "Failed to register class `NativeHasherPool`");
    descriptors[i] = napi_property_descriptor{methods[i].name, nullptr, nullptr, nullptr, nullptr, fn, attributes, nullptr};
  }
  js::Check(napi_define_properties(env, prototype, 3, descriptors), "Failed to register class `NativeHasherPool`");
  return cls;
}

}  // namespace sorvex::binding
