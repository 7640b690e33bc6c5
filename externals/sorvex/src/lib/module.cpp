// Module entry: defines every entry of
// the export table (exports.cpp) on `exports`, in order.
//
// Node-API binding: the module links against the host's Node-API symbols,
// which the dynamic loader resolves from the node executable when the addon
// is loaded (no table of function pointers is resolved by hand);
// only napi_register_module_v1 is exported (-fvisibility=hidden).
#include <atomic>
#include <string>

#include "lib/instance_state.h"
#include "lib/js.h"
#include "lib/registry.h"

namespace sorvex::binding {
namespace {

std::atomic<int> g_environments{0};

void CleanupEnvironment(void*) {
  // The registry is a constant table: there is nothing to clear. Only the
  // count of environments that loaded the module is kept.
  g_environments.fetch_sub(1);
}

napi_value DefineEntry(napi_env env, const ExportEntry& entry) {
  switch (entry.kind) {
    case ExportEntry::Kind::kFunction: {
      napi_value fn = nullptr;
      napi_status status = napi_create_function(env, entry.js_name, NAPI_AUTO_LENGTH, entry.function, nullptr, &fn);
      if (status != napi_ok) {
        js::Fail(status, std::string("Failed to register function `") + entry.internal_name + "`");
      }
      return fn;
    }
    case ExportEntry::Kind::kObject:
      return entry.create(env);
    case ExportEntry::Kind::kClass:
      try {
        return entry.create(env);
      } catch (const js::ModuleError& e) {
        js::Fail(e.status(), std::string("Failed to register class `") + entry.js_name + "`");
      }
  }
  js::Fail(napi_generic_failure, "unknown export kind");
}

napi_value Init(napi_env env, napi_value exports) {
  return js::Guard(env, [&]() -> napi_value {
    CreateInstanceState(env);
    size_t count = 0;
    const ExportEntry* table = ExportTable(&count);
    for (size_t i = 0; i < count; ++i) {
      napi_value value = DefineEntry(env, table[i]);
      napi_status status = napi_set_named_property(env, exports, table[i].js_name, value);
      if (status != napi_ok) {
        if (table[i].kind == ExportEntry::Kind::kFunction) {
          js::Fail(status, std::string("Failed to register function `") + table[i].internal_name + "`");
        }
        if (table[i].kind == ExportEntry::Kind::kObject) js::Fail(status, "Failed to define properties");
        js::Fail(status, std::string("Failed to register class `") + table[i].js_name + "`");
      }
    }
    js::Check(napi_add_env_cleanup_hook(env, &CleanupEnvironment, nullptr), "Failed to add env cleanup hook");
    g_environments.fetch_add(1);
    return exports;
  });
}

}  // namespace
}  // namespace sorvex::binding

extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env,
                                                                                   napi_value exports) {
  return sorvex::binding::Init(env, exports);
}
