#pragma once
// Compact JSON text of a reply. Strings are written as UTF-8; a lone
// surrogate (kept as generalized UTF-8 after a cut at a UTF-16 offset) is
// written as a \u escape, and a byte that is not UTF-8 as \ufffd, so the text
// is always valid UTF-8 JSON.

#include <optional>
#include <string>

#include "platform/json.h"

namespace handrel {

// The text, or absent when the value cannot be written as JSON (a number that
// is not finite).
std::optional<std::string> serializeCompact(const Json& value);

}  // namespace handrel
