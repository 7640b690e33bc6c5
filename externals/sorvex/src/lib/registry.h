// The export registry. The table itself is in
// exports.cpp; module.cpp defines every entry on `exports`, in table order.
#pragma once

#include <cstddef>

#include "lib/js.h"

namespace sorvex::binding {

struct ExportEntry {
  enum class Kind { kFunction, kObject, kClass };
  Kind kind;
  const char* js_name;
  // kFunction: the internal snake_case name used in "Failed to register
  // function `...`"; kClass: unused (the message names js_name).
  const char* internal_name;
  // kFunction: the native entry point.
  napi_callback function;
  // kObject / kClass: creates the value on the JS thread; reports failure by
  // throwing js::ModuleError with its registration failure message.
  napi_value (*create)(napi_env env);
};

constexpr ExportEntry Function(const char* js_name, const char* internal_name, napi_callback function) {
  return {ExportEntry::Kind::kFunction, js_name, internal_name, function, nullptr};
}
constexpr ExportEntry Object(const char* js_name, napi_value (*create)(napi_env)) {
  return {ExportEntry::Kind::kObject, js_name, nullptr, nullptr, create};
}
constexpr ExportEntry Class(const char* js_name, napi_value (*create)(napi_env)) {
  return {ExportEntry::Kind::kClass, js_name, nullptr, nullptr, create};
}

// The table of exports in registration order (exports.cpp).
const ExportEntry* ExportTable(size_t* count);

}  // namespace sorvex::binding
