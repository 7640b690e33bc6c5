// Per-environment state of the module: one per Node.js environment that
// loaded it (the main thread, each worker thread), kept as the
// environment's instance data and freed with the environment.
#pragma once

#include "lib/js.h"

namespace sorvex::binding {

struct InstanceState {
  // The JS function that turns packed scan entries into objects; compiled
  // on first use (see scan_entries_js.h).
  napi_ref scan_entry_maker = nullptr;
  // The Float64Array that carries the numbers of one chunk of entries to
  // that function; made on first use, then reused.
  napi_ref scan_entry_numbers = nullptr;
};

// Creates the state of `env` (module load).
void CreateInstanceState(napi_env env);

// The state of `env`; throws a module error if there is none.
InstanceState& Instance(napi_env env);

}  // namespace sorvex::binding
