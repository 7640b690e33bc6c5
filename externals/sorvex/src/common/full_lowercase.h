// Full Unicode lower-casing (the default case conversion), used for file
// extensions. Unlike a one-to-one mapping it also applies the unconditional
// multi-character mapping (U+0130 -> "i" U+0307) and the final-sigma rule
// (U+03A3 becomes U+03C2 at the end of a word). "Cased" and
// "case-ignorable" for that rule are read from general categories (Lu, Ll,
// Lt are cased; Mn, Me, Cf, Lm, Sk and the word-internal punctuation such as
// "'" "." ":" are case-ignorable).
#pragma once

#include <string>
#include <string_view>

namespace sorvex::unicode {

// Lower-cases valid UTF-8 `text`; pure ASCII takes a fast path.
std::string FullLowercase(std::string_view text);

}  // namespace sorvex::unicode
