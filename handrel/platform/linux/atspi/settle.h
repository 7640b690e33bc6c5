#pragma once
// Waiting for an asynchronous toolkit to show a change it accepted.
//
// A web browser applies a new value or a press in its page's process and
// tells the accessibility service afterwards: a read right after the call
// still gives the old state. GTK and Qt apply changes before they answer, so
// the first check holds and nothing waits.

#include <chrono>
#include <functional>

namespace handrel::linux_desktop {

// How long a change may take to show. Firefox and Chromium showed a new
// text value and a check state within 5-60 ms on an idle machine and up to
// about 250 ms on a loaded one; past this bound the change is taken as
// refused (a field that filters its input, a control that ignores a press).
inline constexpr std::chrono::milliseconds kSettleBound{600};

// A window's field takes the focus only after the window manager has made
// the window active and the toolkit has heard of it: a longer bound.
inline constexpr std::chrono::milliseconds kFocusBound{1500};

// Calls `holds` until it returns true, every few milliseconds, at most for
// `bound` (never beyond `deadlineMs` from now either); returns whether it
// held.
bool awaitSettled(const std::function<bool()>& holds, int deadlineMs,
                  std::chrono::milliseconds bound = kSettleBound);

}  // namespace handrel::linux_desktop
