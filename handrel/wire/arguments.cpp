/*
 * Reads typed values out of a request's JSON, giving defaults for absent or mistyped arguments
 * instead of failing. The accessors fetch a value through find, check its JSON type, then convert
 * it or fall back. Integers go through asInt, which clamps to 64 bits, so int32 and uint32 have
 * only the narrower range to test and throw when a value lies outside it.
 */
#include "wire/arguments.h"

#include <cmath>
#include <limits>

#include "wire/errors.h"

namespace handrel {
namespace {

bool isNumeric(const Json& v) { return v.is_number() || v.is_boolean(); }

double asDouble(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  return v.get<double>();
}

int64_t asInt(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // is_number_integer is also true for unsigned values, so this test must come first:
  // 18446744073709551615 would otherwise come out as -1 instead of the int64_t maximum.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return truncateToInt64(v.get<double>());
}

[[noreturn]] void refuseRange(const char* key) {
  throw errors::outOfRange(key);
}

}  // namespace

int64_t truncateToInt64(double value) {
  // NaN would slip past both range checks below, and casting it to an integer is undefined.
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::trunc(value));
}

// The pointer leads into the request that Args holds by reference, so it is good only while that
// JSON lives unchanged.
const Json* Args::find(const char* key) const {
  if (!request_.is_object()) return nullptr;
  auto it = request_.find(key);
  return it == request_.end() ? nullptr : &*it;
}

double Args::d(const char* key) const {
  const Json* v = find(key);
  return v && isNumeric(*v) ? asDouble(*v) : 0.0;
}

int64_t Args::i(const char* key) const {
  const Json* v = find(key);
  return v && isNumeric(*v) ? asInt(*v) : 0;
}

std::string Args::s(const char* key) const {
  const Json* v = find(key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

Point Args::pt() const { return Point{d("x"), d("y")}; }

bool Args::boolean(const char* key, bool fallback) const {
  const Json* v = find(key);
  if (!v) return fallback;
  if (v->is_boolean()) return v->get<bool>();
  // Other numbers, such as 2 or 0.5, keep the fallback rather than count as true.
  if (v->is_number()) {
    double n = v->get<double>();
    if (n == 0) return false;
    if (n == 1) return true;
  }
  return fallback;
}

std::vector<std::string> Args::stringList(const char* key) const {
  const Json* v = find(key);
  std::vector<std::string> out;
  if (!v || !v->is_array()) return out;
  for (const auto& e : *v) {
    // One wrong element discards those already collected: ["a", 1] gives an empty list, not ["a"].
    if (!e.is_string()) return {};
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::vector<int64_t> Args::numberList(const char* key) const {
  const Json* v = find(key);
  std::vector<int64_t> out;
  if (!v || !v->is_array()) return out;
  for (const auto& e : *v) {
    if (!isNumeric(e)) return {};
    out.push_back(asInt(e));
  }
  return out;
}

std::optional<double> Args::optionalDouble(const char* key) const {
  const Json* v = find(key);
  // A boolean counts as absent here, although d reads true as 1.0.
  if (v && v->is_number()) return v->get<double>();
  return std::nullopt;
}

std::optional<int64_t> Args::optionalInteger(const char* key) const {
  const Json* v = find(key);
  if (v && (v->is_number() || v->is_boolean())) return i(key);
  return std::nullopt;
}

int32_t Args::int32(const char* key) const {
  int64_t v = i(key);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) refuseRange(key);
  return static_cast<int32_t>(v);
}

uint32_t Args::uint32(const char* key) const {
  int64_t v = i(key);
  // -1 is refused instead of wrapping to 4294967295; a missing key passes as 0.
  if (v < 0 || v > std::numeric_limits<uint32_t>::max()) refuseRange(key);
  return static_cast<uint32_t>(v);
}

}  // namespace handrel
