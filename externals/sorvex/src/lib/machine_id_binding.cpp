// getMachineId: the hardware UUID, or a thrown GenericFailure.
#include "lib/js.h"
#include "machine_id/machine_id.h"

namespace sorvex::binding {

napi_value GetMachineId(napi_env env, napi_callback_info /*info: no arguments*/) {
  return js::Guard(env, [&]() -> napi_value {
    machine_id::MachineIdResult result = machine_id::ReadMachineId();
    if (!result.id) js::Fail(napi_generic_failure, result.error);
    return js::String(env, *result.id);
  });
}

}  // namespace sorvex::binding
