/*
 * Creates, hands out and frees the native state attached to a Node.js environment;
 * CreateInstanceState has to run before Instance, which otherwise throws a ModuleError.
 */
#include "lib/instance_state.h"

namespace sorvex::binding {

namespace {

void DeleteInstanceState(napi_env env, void* data, void*) {
  auto* state = static_cast<InstanceState*>(data);
  for (napi_ref ref : {state->scan_entry_maker, state->scan_entry_numbers}) {
    if (ref != nullptr) napi_delete_reference(env, ref);
  }
  delete state;
}

}  // namespace

void CreateInstanceState(napi_env env) {
  auto* state = new InstanceState();
  const napi_status status = napi_set_instance_data(env, state, &DeleteInstanceState, nullptr);
  // The environment takes ownership only on success. After a failure DeleteInstanceState will not
  // run, so the state is freed here.
  if (status != napi_ok) {
    delete state;
    js::Fail(status, "Failed to set instance data");
  }
}

InstanceState& Instance(napi_env env) {
  void* data = nullptr;
  js::Check(napi_get_instance_data(env, &data), "Failed to get instance data");
  if (data == nullptr) js::Fail(napi_generic_failure, "Failed to get instance data");
  return *static_cast<InstanceState*>(data);
}

}  // namespace sorvex::binding
