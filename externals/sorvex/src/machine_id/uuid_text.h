// Hardware and machine identifiers written as UUID text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvex::machine_id {

// Upper-cases a-z in `value` and accepts it when, with its hyphens removed,
// it is exactly 32 hexadecimal digits, not all of them "0". Returns the
// upper-cased value with its hyphens as they were; nothing otherwise.
std::optional<std::string> UpperHexUuid(std::string_view value);

// The 32 hexadecimal digits of an accepted `uuid` (hyphens anywhere) in the
// 8-4-4-4-12 form, 36 characters.
std::string CanonicalUuid(std::string_view uuid);

}  // namespace sorvex::machine_id
