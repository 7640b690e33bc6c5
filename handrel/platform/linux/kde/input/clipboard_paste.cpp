/*
 * Pastes text through the clipboard and later puts back what the selections held. paste saves them
 * if no earlier save is pending, offers the text, has the key pressed, waits for a read and sets
 * the restore time; the restorer thread sleeps until that time passes.
 */
#include "platform/linux/kde/input/clipboard_paste.h"

#include <chrono>

#include "platform/linux/input/idle_listener.h"  // monotonicSeconds

namespace handrel::linux_desktop {
namespace {

constexpr double kSaveSeconds = 1.0;  // reading the user's selections, at most

}  // namespace

ClipboardPaste::ClipboardPaste(Clipboard& clipboard) : clipboard_(clipboard) {
  restorer_ = std::thread([this] { restoreWhenQuiet(); });
}

ClipboardPaste::~ClipboardPaste() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  restorer_.join();
}

void ClipboardPaste::keepPasting() {
  std::lock_guard lock(mutex_);
  // No wake is needed when the time moves later: the restorer wakes at the old time, sees the new
  // one and waits again.
  if (saved_) restoreAt_ = monotonicSeconds() + kRestoreAfterSeconds;
}

bool ClipboardPaste::paste(const std::string& text, const std::function<void()>& pressPasteKey, double seconds) {
  std::lock_guard clipboardLock(clipboardMutex_);
  bool saveNow = false;
  {
    std::lock_guard lock(mutex_);
    saveNow = !saved_;  // else the selections hold an earlier paste of ours still
  }
  if (saveNow) {
    SavedSelections saved = clipboard_.save(kSaveSeconds);
    std::lock_guard lock(mutex_);
    saved_ = std::move(saved);
  }
  auto offer = clipboard_.offer(textContent(text), /*alsoPrimary=*/true);
  if (!offer) return false;
  pressPasteKey();
  const bool read = clipboard_.waitSent(*offer, 0, seconds);
  {
    std::lock_guard lock(mutex_);
    // Set even when nothing read the text. A paste ending at 10.0 s is undone at 10.5 s unless
    // more typing moves that.
    restoreAt_ = monotonicSeconds() + kRestoreAfterSeconds;
  }
  wake_.notify_all();
  return read;
}

void ClipboardPaste::restoreWhenQuiet() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Stopping alone does not end the thread: pending selections are restored first, without
    // waiting for their time.
    if (!saved_ && stopping_) return;
    if (!saved_) {
      wake_.wait(lock);
      continue;
    }
    const double now = monotonicSeconds();
    if (!stopping_ && now < restoreAt_) {
      wake_.wait_for(lock, std::chrono::duration<double>(restoreAt_ - now));
      continue;
    }
    // paste takes clipboardMutex_ before mutex_; keeping mutex_ here while waiting for
    // clipboardMutex_ could deadlock.
    lock.unlock();
    {
      std::lock_guard clipboardLock(clipboardMutex_);
      std::optional<SavedSelections> saved;
      {
        std::lock_guard stateLock(mutex_);
        // A paste may have run meanwhile and pushed the time out.
        if (saved_ && (stopping_ || monotonicSeconds() >= restoreAt_)) saved.swap(saved_);
      }
      if (saved) clipboard_.restore(*saved);
    }
    lock.lock();
  }
}

}  // namespace handrel::linux_desktop
