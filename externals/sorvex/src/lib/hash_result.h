// Hash result -> JS object, shared by computeHashVerified and the
// NativeHasherPool callbacks.
#pragma once

#include "hasher/compute/compute.h"
#include "lib/js.h"

namespace sorvex::binding {

napi_value HashResultToJs(napi_env env, const hasher::HashResult& result);

}  // namespace sorvex::binding
