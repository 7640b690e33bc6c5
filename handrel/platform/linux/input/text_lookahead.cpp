/*
 * Follows typed characters through an announced text by searching forward from place_, which moves
 * only ahead until the next announce, and returns a view of what remains.
 */
#include "platform/linux/input/text_lookahead.h"

#include <algorithm>

#include "platform/linux/input/key_symbols.h"

namespace handrel::linux_desktop {
namespace {

// How far past the current place a typed character is looked for.
constexpr size_t kSearchWindow = 256;

}  // namespace

void TextLookahead::announce(std::u16string_view text) {
  text_ = codePointsOfUtf16(text);
  place_ = 0;
}

std::optional<std::u32string_view> TextLookahead::follow(std::u32string_view typed) {
  if (typed.empty() || place_ >= text_.size()) return std::nullopt;
  const std::u32string_view rest = std::u32string_view(text_).substr(place_);
  // Adding typed.size() lets a match begin up to 256 code points ahead and still fit in the slice.
  const size_t found = rest.substr(0, std::min(rest.size(), kSearchWindow + typed.size())).find(typed);
  if (found == std::u32string_view::npos) return std::nullopt;
  place_ += found + typed.size();
  return std::u32string_view(text_).substr(place_);
}

}  // namespace handrel::linux_desktop
