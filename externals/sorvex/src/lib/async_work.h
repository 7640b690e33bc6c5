// Asynchronous exports: a promise settled
// by a Node-API async work item on the host's worker pool.
//
// Usage (a scan converted whole at the end; lib/scan_stream.cpp streams
// its findings instead), inside a js::Guard body after converting the
// arguments on the JS thread:
//
//   return js::RunAsyncWork(
//       env,
//       [request = std::move(request)]() {            // host worker thread:
//         return scanner::Scan(request);               //   plain C++ only, no napi_*
//       },
//       [](napi_env env, ScanResult& result) {         // JS thread:
//         ScanResultJsBuilder builder(env);            //   convert, may throw ModuleError
//         builder.AddEntries(result.entries);
//         return builder.Finish();
//       });
//
// Both callables are destroyed on the JS thread, after the completion step
// (or when the set-up fails), so they may own JS-thread resources.
//
// The promise resolves with what `complete` returns. It rejects with an
// Error built as in "Throwing" when `execute` or `complete` throws (a
// js::ModuleError keeps its status; any other exception is GenericFailure).
// Set-up failures are thrown synchronously ("Create promise failed in
// async_work::run", "Create async work failed in async_work::run", ...).
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "lib/js.h"

namespace sorvex::js {

namespace detail {

// Settles `deferred` with `value` (resolve) or with the error (reject) and
// deletes the work item; failures are thrown into JS as uncaught.
void SettleAsyncWork(napi_env env, napi_deferred deferred, napi_async_work work, napi_value value,
                     const ModuleError* error);

}  // namespace detail

template <class Execute, class Complete>
napi_value RunAsyncWork(napi_env env, Execute execute, Complete complete) {
  using Result = std::invoke_result_t<Execute&>;

  struct Baton {
    Execute execute;
    Complete complete;
    napi_deferred deferred = nullptr;
    napi_async_work work = nullptr;
    std::optional<Result> result{};
    std::optional<ModuleError> error{};
  };

  auto baton = std::make_unique<Baton>(Baton{.execute = std::move(execute), .complete = std::move(complete)});
  napi_value promise = nullptr;
  Check(napi_create_promise(env, &baton->deferred, &promise), "Create promise failed in async_work::run");

  napi_value resource_name = nullptr;
  napi_status status = napi_create_string_utf8(env, "sorvex_async_work", NAPI_AUTO_LENGTH, &resource_name);
  if (status == napi_ok) {
    status = napi_create_async_work(
        env, nullptr, resource_name,
        [](napi_env, void* data) {
          auto* b = static_cast<Baton*>(data);
          try {
            b->result.emplace(b->execute());
          } catch (const ModuleError& e) {
            b->error.emplace(e);
          } catch (const std::exception& e) {
            b->error.emplace(napi_generic_failure, e.what());
          } catch (...) {
            b->error.emplace(napi_generic_failure, "unknown native failure");
          }
        },
        [](napi_env env, napi_status work_status, void* data) {
          std::unique_ptr<Baton> b(static_cast<Baton*>(data));
          if (work_status == napi_cancelled && !b->error && !b->result) {
            b->error.emplace(napi_cancelled, "async work cancelled");
          }
          napi_value value = nullptr;
          if (!b->error) {
            try {
              value = b->complete(env, *b->result);
            } catch (const ModuleError& e) {
              b->error.emplace(e);
            } catch (const std::exception& e) {
              b->error.emplace(napi_generic_failure, e.what());
            } catch (...) {
              b->error.emplace(napi_generic_failure, "unknown native failure");
            }
          }
          detail::SettleAsyncWork(env, b->deferred, b->work, value, b->error ? &*b->error : nullptr);
        },
        baton.get(), &baton->work);
  }
  if (status != napi_ok) {
    // The promise exists but will never settle; it is unreachable from JS.
    Fail(status, "Create async work failed in async_work::run");
  }
  status = napi_queue_async_work(env, baton->work);
  if (status != napi_ok) {
    napi_delete_async_work(env, baton->work);
    Fail(status, "Queue async work failed in async_work::run");
  }
  baton.release();  // owned by the work item until its completion step
  return promise;
}

}  // namespace sorvex::js
