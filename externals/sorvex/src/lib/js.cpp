/*
 * Converts values between JavaScript and C++ through Node-API and carries failures back to JS.
 * Converters and builders test the status of their calls and leave by a ModuleError, which Guard
 * passes to ThrowToJs to become a JS exception. MakeError, ThrowToJs and Describe work on that
 * failure path, so they check statuses by hand instead of throwing a ModuleError. The napi_value
 * handles belong to the current handle scope and must not be kept after the callback returns.
 */
#include "lib/js.h"

#include <cmath>

#include "common/debug.h"

namespace sorvex::js {

void Fail(napi_status status, std::string message) { throw ModuleError(status, std::move(message)); }

// Indexed by the numeric status, so the order must follow napi_status: 3 is napi_string_expected
// and gives StringExpected, 22 is the last entry, and 23 or -1 gives Unknown. JS sees the name as
// the error's code property.
const char* StatusName(int status) {
  static const char* const kNames[] = {
      "Ok",
      "InvalidArg",
      "ObjectExpected",
      "StringExpected",
      "NameExpected",
      "FunctionExpected",
      "NumberExpected",
      "BooleanExpected",
      "ArrayExpected",
      "GenericFailure",
      "PendingException",
      "Cancelled",
      "EscapeCalledTwice",
      "HandleScopeMismatch",
      "CallbackScopeMismatch",
      "QueueFull",
      "Closing",
      "BigintExpected",
      "DateExpected",
      "ArrayBufferExpected",
      "DetachableArraybufferExpected",
      "WouldDeadlock",
      "NoExternalBuffersAllowed",
  };
  if (status < 0 || status >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return "Unknown";
  return kNames[status];
}

const char* TypeName(napi_valuetype type) {
  switch (type) {
    case napi_undefined: return "Undefined";
    case napi_null: return "Null";
    case napi_boolean: return "Boolean";
    case napi_number: return "Number";
    case napi_string: return "String";
    case napi_symbol: return "Symbol";
    case napi_object: return "Object";
    case napi_function: return "Function";
    case napi_external: return "External";
    default: return "Unknown";
  }
}

napi_valuetype TypeOf(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  Check(napi_typeof(env, value, &type), "Failed to get the type of a JavaScript value");
  return type;
}

napi_value MakeError(napi_env env, napi_status status, const std::string& message) {
  napi_value code = nullptr;
  napi_value msg = nullptr;
  napi_value error = nullptr;
  const char* name = StatusName(status);
  if (napi_create_string_utf8(env, name, NAPI_AUTO_LENGTH, &code) != napi_ok) return nullptr;
  if (napi_create_string_utf8(env, message.data(), message.size(), &msg) != napi_ok) return nullptr;
  if (napi_create_error(env, code, msg, &error) != napi_ok) return nullptr;
  return error;
}

void ThrowToJs(napi_env env, napi_status status, const std::string& message) {
  // An exception is already on its way to JS under this status; a second throw would compete with
  // it.
  if (status == napi_pending_exception) return;
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception = nullptr;
    // Clearing and rethrowing hands on the same exception object, so an error raised by JS code,
    // such as a getter, wins over message. The test comes before MakeError so that the earlier
    // exception is not replaced.
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) napi_throw(env, exception);
    return;
  }
  napi_value error = MakeError(env, status, message);
  if (error != nullptr) {
    napi_throw(env, error);
  } else {
    napi_throw_error(env, StatusName(status), message.c_str());
  }
}

// argc goes in as the room in values_ and comes out as the number of arguments JS passed. With
// count 3 and one argument it comes back as 1, and slots 1 and 2 become undefined; with five
// arguments only three are stored. A count of 0 still fetches this_, which is what GetMetrics
// relies on.
Args::Args(napi_env env, napi_callback_info info, size_t count) : values_(count, nullptr) {
  size_t argc = count;
  Check(napi_get_cb_info(env, info, &argc, count ? values_.data() : nullptr, &this_, &data_),
        "Failed to get callback info");
  // Node fills missing arguments with undefined already; be explicit anyway.
  if (argc < count) {
    napi_value undefined = Undefined(env);
    for (size_t i = argc; i < count; ++i) values_[i] = undefined;
  }
}

// Used while a failure is being reported, so a read that fails only leaves out the contents and
// the type name stands alone. The caller keeps its own status for the error.
std::string Describe(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return "Unknown";
  std::string out = TypeName(type);
  switch (type) {
    case napi_number: {
      double d = 0;
      if (napi_get_value_double(env, value, &d) == napi_ok) out += " " + debug::Double(d);
      break;
    }
    case napi_boolean: {
      bool b = false;
      if (napi_get_value_bool(env, value, &b) == napi_ok) out += b ? " true" : " false";
      break;
    }
    case napi_string: {
      size_t len = 0;
      if (napi_get_value_string_utf8(env, value, nullptr, 0, &len) == napi_ok) {
        std::string s(len, '\0');
        if (napi_get_value_string_utf8(env, value, s.data(), len + 1, &len) == napi_ok) {
          s.resize(len);
          out += " " + debug::Quoted(s);
        }
      }
      break;
    }
    default:
      break;
  }
  return out;
}

std::string ToString(napi_env env, napi_value value) {
  size_t len = 0;
  napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &len);
  if (status != napi_ok) {
    Fail(status, "Failed to convert JavaScript value `" + Describe(env, value) + "` into a string");
  }
  // The first call asked only for the length in bytes, without the terminator. Node-API counts the
  // NUL in the buffer size, so "abc" has len 3 and needs size 4; a size of 3 would cut it to "ab".
  // The NUL lands in the slot std::string keeps after its last character.
  std::string out(len, '\0');
  status = napi_get_value_string_utf8(env, value, out.data(), len + 1, &len);
  if (status != napi_ok) {
    Fail(status, "Failed to convert JavaScript value `" + Describe(env, value) + "` into a string");
  }
  out.resize(len);
  return out;
}

double ToNumber(napi_env env, napi_value value) {
  double out = 0;
  napi_status status = napi_get_value_double(env, value, &out);
  // Any JS number passes, NaN and the infinities included, so range checks are up to the caller.
  // The message names only the type, while ToString also shows the contents.
  if (status != napi_ok) {
    napi_valuetype type = napi_undefined;
    const char* name = napi_typeof(env, value, &type) == napi_ok ? TypeName(type) : "Unknown";
    Fail(status, std::string("Failed to convert JavaScript value of type `") + name +
                     "` into a 64-bit float (f64)");
  }
  return out;
}

std::vector<std::string> ToStringArray(napi_env env, napi_value value) {
  bool is_array = false;
  napi_status status = napi_is_array(env, value, &is_array);
  // A value that is not an array still gives napi_ok here, so the error status has to be supplied
  // as napi_array_expected.
  if (status != napi_ok || !is_array) {
    Fail(status != napi_ok ? status : napi_array_expected,
         "Failed to convert JavaScript value `" + Describe(env, value) + "` into an array of strings");
  }
  uint32_t length = 0;
  Check(napi_get_array_length(env, value, &length), "Failed to get the length of an array");
  std::vector<std::string> out;
  out.reserve(length);
  for (uint32_t i = 0; i < length; ++i) {
    napi_value element = nullptr;
    Check(napi_get_element(env, value, i, &element), "Failed to get an array element");
    // The error is rethrown with the index added and the status kept: ["a", 42] fails with
    // StringExpected and a message ending in (element 1). A hole in the array reads as undefined
    // and fails the same way.
    try {
      out.push_back(ToString(env, element));
    } catch (const ModuleError& e) {
      Fail(e.status(), e.message() + " (element " + std::to_string(i) + ")");
    }
  }
  return out;
}

bool IsNullOrUndefined(napi_env env, napi_value value) {
  napi_valuetype type = TypeOf(env, value);
  return type == napi_undefined || type == napi_null;
}

napi_value String(napi_env env, std::string_view text) {
  napi_value out = nullptr;
  Check(napi_create_string_utf8(env, text.data(), text.size(), &out), "Failed to create a string");
  return out;
}

napi_value Number(napi_env env, double value) {
  napi_value out = nullptr;
  Check(napi_create_double(env, value, &out), "Failed to create a number");
  return out;
}

napi_value Boolean(napi_env env, bool value) {
  napi_value out = nullptr;
  Check(napi_get_boolean(env, value, &out), "Failed to get a boolean");
  return out;
}

napi_value Undefined(napi_env env) {
  napi_value out = nullptr;
  Check(napi_get_undefined(env, &out), "Failed to get undefined");
  return out;
}

napi_value Null(napi_env env) {
  napi_value out = nullptr;
  Check(napi_get_null(env, &out), "Failed to get null");
  return out;
}

namespace {

// Shared by both Object overloads, which differ only in how they hold the properties. Each
// descriptor carries a plain value, so its method, getter and setter stay null.
napi_value ObjectFrom(napi_env env, const Property* begin, size_t count) {
  napi_value object = nullptr;
  Check(napi_create_object(env, &object), "Failed to create object");
  std::vector<napi_property_descriptor> descriptors(count);
  for (size_t i = 0; i < count; ++i) {
    descriptors[i] = napi_property_descriptor{
        begin[i].name, nullptr, nullptr, nullptr, nullptr, begin[i].value,
        static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable), nullptr};
  }
  Check(napi_define_properties(env, object, count, descriptors.data()), "Failed to define properties");
  return object;
}

}  // namespace

napi_value Object(napi_env env, std::initializer_list<Property> properties) {
  return ObjectFrom(env, properties.begin(), properties.size());
}

napi_value Object(napi_env env, const std::vector<Property>& properties) {
  return ObjectFrom(env, properties.data(), properties.size());
}

napi_value Array(napi_env env, const std::vector<napi_value>& items) {
  napi_value array = nullptr;
  Check(napi_create_array_with_length(env, items.size(), &array), "Failed to create an array");
  for (size_t i = 0; i < items.size(); ++i) {
    Check(napi_set_element(env, array, static_cast<uint32_t>(i), items[i]), "Failed to set an array element");
  }
  return array;
}

}  // namespace sorvex::js
