#pragma once
// Lenient reading of request arguments. A missing argument, or one of the
// wrong JSON type, takes its default; only process and display ids that
// cannot be narrowed are refused (see `pid`).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "values/geometry.h"

namespace handrel {

class Args {
 public:
  explicit Args(const Json& request) : request_(request) {}

  const Json& request() const { return request_; }

  // A JSON number (a boolean counts as 1 or 0) as a double; else 0.
  double d(const char* key) const;
  // A JSON number (or boolean) truncated toward zero; else 0. Numbers beyond
  // the 64-bit range saturate at its ends.
  int64_t i(const char* key) const;
  // A JSON string; else "".
  std::string s(const char* key) const;
  // (d("x"), d("y")).
  Point pt() const;
  // A JSON boolean, or a number equal to 0 or 1; else the default.
  bool boolean(const char* key, bool fallback) const;
  // An array whose every element is a string; else empty.
  std::vector<std::string> stringList(const char* key) const;
  // An array whose every element is a number (booleans count); each element
  // truncated to an integer; else empty.
  std::vector<int64_t> numberList(const char* key) const;
  // Present only when the value is a JSON number.
  std::optional<double> optionalDouble(const char* key) const;
  // i(key), present only when the value is a JSON number or boolean.
  std::optional<int64_t> optionalInteger(const char* key) const;
  // Whether the key is present, whatever its value.
  bool has(const char* key) const { return find(key) != nullptr; }
  // i(key) narrowed to a signed 32-bit value. A value outside that range
  // names no process and no amount we could pass on: it is refused with
  // HelperError "invalid_input" rather than wrapped into another value.
  int32_t int32(const char* key) const;
  // i(key) narrowed to an unsigned 32-bit value, refused like int32.
  uint32_t uint32(const char* key) const;

 private:
  const Json* find(const char* key) const;
  const Json& request_;
};

// Truncation of a double toward zero, saturating at the 64-bit range.
int64_t truncateToInt64(double value);

}  // namespace handrel
