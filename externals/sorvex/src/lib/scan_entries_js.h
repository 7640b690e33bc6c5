// Scan entries as the host sees them: an array of plain objects
// {path, size, mtimeMs}, properties in that order, each writable,
// enumerable and configurable.
//
// The objects are made by a small JS function compiled once per
// environment, from the packed lists: one string of NUL-terminated paths
// and one Float64Array of (size, mtimeMs) pairs per chunk of entries. V8
// builds literal objects of one shape several times faster than
// napi_create_object + napi_define_properties can, which matters at
// hundreds of thousands of entries; the objects are the same to JS.
#pragma once

#include "lib/js.h"
#include "scanner/scan_types.h"

namespace sorvex::binding {

napi_value ScanEntriesToJs(napi_env env, const scanner::ScanEntries& entries);

}  // namespace sorvex::binding
