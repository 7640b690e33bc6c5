#pragma once
// Replacing the text of a process's focused field by synthesized keys, for
// toolkits whose fields take no value through the accessibility service
// (web browsers: Chromium offers no EditableText on a page's fields, and
// Firefox accepts SetTextContents without applying it).
//
// Called from the request thread only.

#include <cstdint>
#include <string>

#include "platform/events.h"

namespace handrel::linux_desktop {

class FieldTypist {
 public:
  explicit FieldTypist(platform::Events& events) : events_(events) {}

  // Brings the process's window forward, selects everything in its focused
  // field (Control+A) and types `text` (UTF-8) one character at a time at
  // the typing pace. True when every key was posted; whether the field took
  // the text is for the caller to read back.
  bool replaceFocusedText(int32_t pid, const std::string& text);

 private:
  platform::Events& events_;
};

}  // namespace handrel::linux_desktop
