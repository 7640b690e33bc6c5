/*
 * Turns a JSON tree into text by appending to one string. write walks the tree with its own stack,
 * hands leaves to writeScalar, and sends object keys straight to writeString, which also serves
 * string values. A leaf without JSON text stops the walk, and serializeCompact then drops the
 * partial output, so a caller gets the whole text or nothing.
 */
#include "wire/json_writer.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "text/utf16.h"

namespace handrel {
namespace {

// Emits four hex digits, highest first, so unit must fit in 16 bits. For 0x1f the shifts 12, 8, 4
// and 0 pick 0, 0, 1 and f.
void appendEscape(std::string& out, uint32_t unit) {
  static const char* hex = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xF];
}

void writeString(std::string& out, const std::string& s) {
  out += '"';
  size_t pos = 0;
  while (pos < s.size()) {
    auto b = static_cast<uint8_t>(s[pos]);
    if (b < 0x80) {
      ++pos;
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (b < 0x20) appendEscape(out, b);
          else out += static_cast<char>(b);
      }
      continue;
    }
    // Decoding moves pos past the sequence; start is kept so that a valid one can be copied byte
    // for byte.
    size_t start = pos;
    int32_t cp = text::decodeCodePoint(s, pos);
    if (cp < 0) {
      appendEscape(out, 0xFFFD);
    } else if (cp >= 0xD800 && cp < 0xE000) {
      appendEscape(out, static_cast<uint32_t>(cp));
    } else {
      out.append(s, start, pos - start);
    }
  }
  out += '"';
}

// Writes a scalar; false for a value JSON cannot represent.
bool writeScalar(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: out += "null"; return true;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
    case Json::value_t::number_integer: out += std::to_string(v.get<int64_t>()); return true;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<uint64_t>()); return true;
    case Json::value_t::number_float: {
      double d = v.get<double>();
      if (!std::isfinite(d)) return false;
      char buf[32];
      // Without a precision, to_chars gives the shortest text that reads back as the same double,
      // whatever the locale; 1.0 becomes "1".
      auto res = std::to_chars(buf, buf + sizeof buf, d);
      out.append(buf, res.ptr);
      return true;
    }
    case Json::value_t::string: writeString(out, v.get_ref<const std::string&>()); return true;
    default: return false;  // binary and discarded values have no JSON text
  }
}

// Iterative, so that deeply nested values cannot exhaust the stack.
bool write(std::string& out, const Json& root) {
  // A container opened but not yet closed, with the child to write next.
  struct Frame {
    const Json* container;
    Json::const_iterator next;
  };
  std::vector<Frame> stack;
  const Json* value = &root;
  for (;;) {
    if (value) {
      if (value->is_structured()) {
        out += value->is_object() ? '{' : '[';
        stack.push_back(Frame{value, value->cbegin()});
      } else if (!writeScalar(out, *value)) {
        return false;
      }
      // Null means nothing is pending, so the next step comes from the innermost open container.
      value = nullptr;
    }
    if (stack.empty()) return true;
    Frame& top = stack.back();
    if (top.next == top.container->cend()) {
      out += top.container->is_object() ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (top.next != top.container->cbegin()) out += ',';
    if (top.container->is_object()) {
      writeString(out, top.next.key());
      out += ':';
    }
    value = &*top.next;
    // Step on before looping: pushing the child's frame may reallocate the stack and leave top
    // dangling.
    ++top.next;
  }
}

}  // namespace

std::optional<std::string> serializeCompact(const Json& value) {
  std::string out;
  if (!write(out, value)) return std::nullopt;
  return out;
}

}  // namespace handrel
