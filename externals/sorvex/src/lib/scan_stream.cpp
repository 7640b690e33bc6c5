#include "lib/scan_stream.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "lib/async_work.h"
#include "lib/scan_result_js.h"
#include "scanner/scan_sink.h"

namespace sorvex::binding {

namespace {

using scanner::ScanEntries;
using scanner::ScanResult;

// Entries per batch: enough that a wake-up converts a good share, few
// enough that the native findings held at once stay small.
constexpr size_t kBatchEntries = 8192;

// Shared by the walk and the JS thread. The work item and the thread-safe
// function each hold it; it goes with the later of the two.
struct StreamState {
  std::mutex mutex;
  std::vector<ScanEntries> batches;  // guarded by mutex: full batches, oldest first
  bool wake_queued = false;          // guarded by mutex: a drain call is on its way
  // Guarded by mutex; null once finalized (the environment may go away
  // while the walk runs), so the walk never calls a freed function.
  napi_threadsafe_function wake = nullptr;
  // JS thread only:
  napi_ref entries = nullptr;  // the result array
  bool closed = false;         // the completion has run (or the set-up failed)
  std::optional<js::ModuleError> failure;
};

napi_value EntriesArray(napi_env env, const StreamState& state) {
  napi_value array = nullptr;
  js::Check(napi_get_reference_value(env, state.entries, &array), "Failed to get a reference value");
  return array;
}

// JS thread: converts the queued batches with `builder`, oldest first,
// freeing each once converted.
void Drain(StreamState& state, ScanResultJsBuilder& builder) {
  std::vector<ScanEntries> batches;
  {
    std::lock_guard lock(state.mutex);
    batches.swap(state.batches);
    state.wake_queued = false;
  }
  for (ScanEntries& batch : batches) {
    builder.AddEntries(batch);
    batch = ScanEntries();
  }
}

void Finalize(napi_env, void* data, void*) {
  auto* held = static_cast<std::shared_ptr<StreamState>*>(data);
  {
    std::lock_guard lock((*held)->mutex);
    (*held)->wake = nullptr;
  }
  delete held;
}

void WakeUp(napi_env env, napi_value, void* context, void*) {
  auto& state = *static_cast<StreamState*>(context);
  if (env == nullptr || state.closed || state.failure) return;
  try {
    ScanResultJsBuilder builder(env, EntriesArray(env, state));
    Drain(state, builder);
    builder.Flush();
  } catch (const js::ModuleError& error) {
    state.failure = error;  // the completion rejects with it
  }
}

// The walk's sink, on the worker thread: entries in batches to the queue,
// errors kept for the completion.
class StreamingSink final : public scanner::ScanSink {
 public:
  explicit StreamingSink(StreamState& state) : state_(state) {}

  void AddEntries(const ScanEntries& entries) override {
    pending_.AppendRange(entries, 0, entries.size());
    if (pending_.size() >= kBatchEntries) Send();
  }
  void AddError(scanner::ScanError error) override { rest_.errors.push_back(std::move(error)); }

  // The entries not sent yet and every error.
  ScanResult TakeRest() {
    rest_.entries = std::move(pending_);
    return std::move(rest_);
  }

 private:
  void Send() {
    std::lock_guard lock(state_.mutex);
    state_.batches.push_back(std::move(pending_));
    pending_ = ScanEntries();
    if (state_.wake_queued || state_.wake == nullptr) return;
    state_.wake_queued = true;
    // Not queued only while the environment closes; the completion
    // converts the batch then, if it runs at all.
    napi_call_threadsafe_function(state_.wake, nullptr, napi_tsfn_nonblocking);
  }

  StreamState& state_;
  ScanEntries pending_;
  ScanResult rest_;
};

// JS thread: ends the stream when the work item lets go of it (after its
// completion, or when it could not be set up): no drain runs after that,
// and the thread-safe function is released.
class StreamCloser {
 public:
  StreamCloser(napi_env env, std::shared_ptr<StreamState> state) : env_(env), state_(std::move(state)) {}
  StreamCloser(StreamCloser&&) = default;
  StreamCloser(const StreamCloser&) = delete;
  StreamCloser& operator=(const StreamCloser&) = delete;
  ~StreamCloser() {
    if (!state_) return;
    state_->closed = true;
    napi_delete_reference(env_, state_->entries);
    napi_threadsafe_function wake;
    {
      std::lock_guard lock(state_->mutex);
      wake = state_->wake;
    }
    if (wake != nullptr) napi_release_threadsafe_function(wake, napi_tsfn_release);
  }
  StreamState& state() const { return *state_; }

 private:
  napi_env env_;
  std::shared_ptr<StreamState> state_;
};

}  // namespace

napi_value RunStreamedScan(napi_env env, scanner::ScanRequest request) {
  auto state = std::make_shared<StreamState>();
  js::Check(napi_create_reference(env, js::Array(env, {}), 1, &state->entries), "Failed to create a reference");
  auto* held = new std::shared_ptr<StreamState>(state);  // the thread-safe function's share
  napi_threadsafe_function wake = nullptr;
  const napi_status status = napi_create_threadsafe_function(
      env, nullptr, nullptr, js::String(env, "sorvex_scan_stream"), 0, 1, held, &Finalize, state.get(), &WakeUp, &wake);
  if (status != napi_ok) {
    delete held;
    napi_delete_reference(env, state->entries);
    js::Fail(status, "Create threadsafe function in ThreadsafeFunction::create failed");
  }
  state->wake = wake;  // no walk runs yet: no lock needed
  StreamCloser closer(env, state);
  return js::RunAsyncWork(
      env,
      [request = std::move(request), state]() {
        StreamingSink sink(*state);
        scanner::Scan(request, sink);
        return sink.TakeRest();
      },
      [closer = std::move(closer)](napi_env env, ScanResult& rest) {
        StreamState& state = closer.state();
        if (state.failure) throw *state.failure;
        ScanResultJsBuilder builder(env, EntriesArray(env, state));
        Drain(state, builder);  // batches sent since the last wake-up
        builder.AddEntries(rest.entries);
        for (scanner::ScanError& error : rest.errors) builder.AddError(std::move(error));
        return builder.Finish();
      });
}

}  // namespace sorvex::binding
