#pragma once
// How an announced text is typed: the text is cut where the typing side
// sends keys of its own (line feeds, CR LF pairs and tabs become Return and
// Tab key presses), and each piece in between, a run, is either typed key by
// key, when every one of its characters has a key, or pasted whole, at its
// first character, when any has none. The characters of a pasted run that
// the typing side sends afterwards are then already there.
//
// Each character typed (one key-down event's code points) is followed in the
// announced text as TextLookahead does; a character found nowhere there is
// a run of its own. When a paste does not arrive (the application took
// nothing), the rest of its run falls back to keys: the characters with a
// key are typed, the others are lost.
//
// Pure; the keymap is asked through the predicate given to announce.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/input/text_lookahead.h"

namespace handrel::linux_desktop {

class TextRuns {
 public:
  // Whether a code point has a key.
  using HasKey = std::function<bool(char32_t)>;

  struct Step {
    enum class Kind {
      Keys,    // type `text` by keys
      Paste,   // paste `text` (this character and the rest of its run)
      Pasted,  // already there: send nothing
      Skip,    // has no key and cannot be pasted any more: lost
    } kind = Kind::Keys;
    std::u32string text;
    // Paste and Pasted: this character ends the pasted piece.
    bool endsPaste = false;
    bool operator==(const Step&) const = default;
  };

  // Replaces the announced text.
  void announce(std::u16string_view text, const HasKey& hasKey);
  // What to do for one typed character (its code points).
  Step follow(std::u32string_view typed, const HasKey& hasKey);
  // The paste of the Paste step just returned did not arrive: the rest of
  // its run is typed by keys (the character of that step included, which
  // the caller types itself when it has keys).
  void pasteFailed();

 private:
  struct Run {
    size_t begin = 0, end = 0;  // code points of the announced text
    bool paste = false;
    enum class State { Waiting, Pasted, Failed } state = State::Waiting;
  };
  // The run that holds the code point at `place`; nullptr when none does.
  Run* runAt(size_t place);
  static bool allHaveKeys(std::u32string_view text, const HasKey& hasKey);

  std::u32string text_;
  TextLookahead lookahead_;
  std::vector<Run> runs_;
  Run* lastPasted_ = nullptr;
};

}  // namespace handrel::linux_desktop
