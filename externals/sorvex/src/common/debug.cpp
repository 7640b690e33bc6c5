#include "common/debug.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <utf8proc.h>

#include "common/utf8.h"

namespace sorvex::debug {

bool Enabled() { return std::getenv("SORVEX_DEBUG") != nullptr; }

void WriteLine(std::string_view area, std::string_view text) {
  std::string line;
  line.reserve(area.size() + text.size() + 4);
  line += '[';
  line += area;
  line += "] ";
  line += text;
  line += '\n';
  // The stdio lock of stderr serialises whole lines across threads; a
  // failing write is ignored (nothing sensible can be reported about it).
  // (flockfile is recursive: fwrite and fflush take the same lock again.)
  flockfile(stderr);
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
  funlockfile(stderr);
}

namespace {

void AppendHexEscape(std::string& out, const char* prefix, uint32_t value) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  (void)ec;
  out += prefix;
  out.append(buf, end);
  out += '}';
}

bool NeedsEscape(utf8proc_int32_t cp) {
  if (cp == ' ') return false;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CC:  // control
    case UTF8PROC_CATEGORY_CF:  // format
    case UTF8PROC_CATEGORY_CS:  // surrogate
    case UTF8PROC_CATEGORY_CO:  // private use
    case UTF8PROC_CATEGORY_CN:  // unassigned
    case UTF8PROC_CATEGORY_ZS:  // spaces other than ' '
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_MN:  // combining marks
    case UTF8PROC_CATEGORY_ME:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t pos = 0; pos < text.size();) {
    const utf8::Decoded step = utf8::DecodeAt(text, pos);
    if (!step.valid) {  // each byte of an invalid sequence as its own escape
      for (size_t i = 0; i < step.length; ++i) AppendHexEscape(out, "\\x{", static_cast<unsigned char>(text[pos + i]));
      pos += step.length;
      continue;
    }
    switch (step.code_point) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (NeedsEscape(static_cast<utf8proc_int32_t>(step.code_point))) {
          AppendHexEscape(out, "\\u{", static_cast<uint32_t>(step.code_point));
        } else {
          out.append(text.substr(pos, step.length));
        }
    }
    pos += step.length;
  }
  out += '"';
  return out;
}

std::string List(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += Quoted(items[i]);
  }
  out += ']';
  return out;
}

std::string Double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[400];  // fixed notation of DBL_MAX needs 309 digits
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  return std::string(buf, end);
}

}  // namespace sorvex::debug
