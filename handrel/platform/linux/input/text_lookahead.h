#pragma once
// The text being typed, known in advance, so that the characters coming next
// can be put on keys in the same keymap change as the one typed now.
//
// The typing side announces a text, then types it as Unicode key events one
// character at a time; each typed character is followed in the announced
// text. Characters that are not found there (nothing announced, or typed
// out of order) simply have nothing coming after them.

#include <optional>
#include <string>
#include <string_view>

namespace handrel::linux_desktop {

class TextLookahead {
 public:
  // Replaces the announced text.
  void announce(std::u16string_view text);
  // Follows one typed character (its code points): the announced code
  // points after it, when it is found at or shortly after the current place
  // (which then moves past it); absent otherwise. The view is valid until the
  // next announce.
  std::optional<std::u32string_view> follow(std::u32string_view typed);

 private:
  std::u32string text_;
  size_t place_ = 0;
};

}  // namespace handrel::linux_desktop
