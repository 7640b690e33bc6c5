// THE EXPORT TABLE of sorvex: every JS export, in registration order.
// module.cpp defines them on `exports` in exactly this order.
//
// HOW TO ADD AN EXPORT
//  1. Write the binding in its own file src/lib/<area>_binding.cpp (it is
//     picked up by the addon target automatically: src/lib/*.cpp). A
//     function export has the signature
//         napi_value Name(napi_env env, napi_callback_info info);
//     in namespace sorvex::binding and wraps its body in js::Guard (see
//     lib/js.h for conversions and errors, lib/async_work.h for promises).
//  2. Declare it below, in the declarations block.
//  3. Add its row at its place in kExports:
//         Function("jsName", "internal_snake_name", &Name),
//     The internal name appears in "Failed to register function `...`".
//     Objects use Object("Name", &CreateFn), classes Class("Name", &DefineFn);
//     CreateFn/DefineFn return the napi_value or throw js::ModuleError.
//  4. Link the core library of the export in src/lib/CMakeLists.txt (the
//     addon already links sorvex_scanner and sorvex_machine_id when those
//     targets exist).
#include "lib/registry.h"

namespace sorvex::binding {

// --- declarations of the binding entry points -------------------------------
napi_value ValidateGlobPattern(napi_env env, napi_callback_info info);       // scan_binding.cpp
napi_value GetMachineId(napi_env env, napi_callback_info info);              // machine_id_binding.cpp
napi_value ScanDirectory(napi_env env, napi_callback_info info);             // scan_binding.cpp
napi_value ScanDirectoryScoped(napi_env env, napi_callback_info info);       // scan_binding.cpp
napi_value ScanDirectoryAsync(napi_env env, napi_callback_info info);        // scan_binding.cpp
napi_value ScanDirectoryScopedAsync(napi_env env, napi_callback_info info);  // scan_binding.cpp
napi_value CreateHashErrorKind(napi_env env);                              // hash_binding.cpp
napi_value ComputeHashVerified(napi_env env, napi_callback_info info);     // hash_binding.cpp
napi_value DefineNativeHasherPool(napi_env env);                           // pool_binding.cpp

namespace {

constexpr ExportEntry kExports[] = {
    Function("validateGlobPattern", "validate_glob_pattern", &ValidateGlobPattern),
    Function("getMachineId", "get_machine_id", &GetMachineId),
    Function("scanDirectory", "scan_directory", &ScanDirectory),
    Function("scanDirectoryScoped", "scan_directory_scoped", &ScanDirectoryScoped),
    Function("scanDirectoryAsync", "scan_directory_async", &ScanDirectoryAsync),
    Function("scanDirectoryScopedAsync", "scan_directory_scoped_async", &ScanDirectoryScopedAsync),
    Object("HashErrorKind", &CreateHashErrorKind),
    Function("computeHashVerified", "compute_hash_verified", &ComputeHashVerified),
    Class("NativeHasherPool", &DefineNativeHasherPool),
};

}  // namespace

const ExportEntry* ExportTable(size_t* count) {
  *count = sizeof kExports / sizeof kExports[0];
  return kExports;
}

}  // namespace sorvex::binding
