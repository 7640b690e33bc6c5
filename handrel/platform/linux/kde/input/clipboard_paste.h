#pragma once
// Text delivered whole by the clipboard and a paste key, for characters no
// key of the keyboard map types (KWin's fake input has no text request):
// the text is offered as the clipboard and the primary selection, the paste
// key (Shift+Insert: GTK, Qt, browsers and Electron paste the clipboard on
// it, X11 terminals the primary selection) is pressed by the caller, and the
// paste is done once the focused application has read the text. What both
// selections held before is read first and put back once the typing has
// paused for kRestoreAfterSeconds (at the latest when this object goes), in
// every mime type it was offered in; from then on this process serves it
// (it is gone when the process ends before another copy replaces it).
//
// Threads: paste comes from one thread at a time; a thread of this object's
// own puts the selections back. The two never overlap: a paste holds the
// clipboard from its reading to its end.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/kde/wayland/clipboard.h"

namespace handrel::linux_desktop {

inline constexpr double kRestoreAfterSeconds = 0.5;

class ClipboardPaste {
 public:
  explicit ClipboardPaste(Clipboard& clipboard);
  // Puts the selections back if a paste left them changed.
  ~ClipboardPaste();
  ClipboardPaste(const ClipboardPaste&) = delete;
  ClipboardPaste& operator=(const ClipboardPaste&) = delete;

  bool available() const { return clipboard_.available(); }

  // Offers `text`, calls `pressPasteKey`, and waits (up to `seconds`) until
  // the application has read it. False when nothing read it in time (no
  // field to paste into, or an application that pastes on another key).
  bool paste(const std::string& text, const std::function<void()>& pressPasteKey, double seconds);
  // Keeps the saved selections out for kRestoreAfterSeconds more (typing
  // goes on).
  void keepPasting();

 private:
  void restoreWhenQuiet();

  Clipboard& clipboard_;
  std::mutex clipboardMutex_;  // held by a paste and by the restoring: one at a time
  std::mutex mutex_;           // guards what follows
  std::condition_variable wake_;
  std::optional<SavedSelections> saved_;  // what to put back; absent once put back
  double restoreAt_ = 0;
  bool stopping_ = false;
  std::thread restorer_;
};

}  // namespace handrel::linux_desktop
