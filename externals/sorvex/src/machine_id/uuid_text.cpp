/*
 * Validates UUID-like text and regroups its digits. CanonicalUuid checks nothing itself and
 * expects a value that UpperHexUuid accepted.
 */
#include "machine_id/uuid_text.h"

namespace sorvex::machine_id {

std::optional<std::string> UpperHexUuid(std::string_view value) {
  std::string candidate(value);
  size_t digits = 0;
  bool all_zero = true;
  for (char& c : candidate) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '-') continue;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!hex) return std::nullopt;
    ++digits;
    if (c != '0') all_zero = false;
  }
  if (digits != 32 || all_zero) return std::nullopt;
  return candidate;
}

std::string CanonicalUuid(std::string_view uuid) {
  std::string out;
  out.reserve(36);
  size_t digits = 0;
  for (const char c : uuid) {
    if (c == '-') continue;
    // Placed before the 9th, 13th, 17th and 21st digit, so 0123456789ABCDEF0123456789ABCDEF
    // becomes 01234567-89AB-CDEF-0123-456789ABCDEF.
    if (digits == 8 || digits == 12 || digits == 16 || digits == 20) out += '-';
    out += c;
    ++digits;
  }
  return out;
}

}  // namespace sorvex::machine_id
