/*
 * Raises or places one window of an application. Both operations fetch the window list anew, check
 * the index against it and then act on the accessibility element at that position.
 */
#include "windows/window_actions.h"

#include "common/activation.h"
#include "common/attributes.h"
#include "common/window_list.h"

namespace handrel {
namespace {

bool isPosition(int64_t index, const platform::ElementList& list) {
  return index >= 0 && static_cast<uint64_t>(index) < list.size();
}

}  // namespace

bool raise(Context& context, int32_t pid, int64_t index) {
  auto windows = appWindows(context, pid);
  // The list is read before activation, so the index keeps the meaning it had at the call.
  if (!isPosition(index, windows)) return false;
  activateApplication(context, pid);
  return context.platform.accessibility.performAction(windows[static_cast<size_t>(index)], ax::action::Raise) ==
         platform::AxError::Success;
}

bool moveWindow(Context& context, int32_t pid, int64_t index, double x, double y, std::optional<double> width,
                std::optional<double> height) {
  auto windows = appWindows(context, pid);
  if (!isPosition(index, windows)) return false;
  auto& ax = context.platform.accessibility;
  const auto& window = windows[static_cast<size_t>(index)];
  bool moved = ax.setAttribute(window, ax::attribute::Position, Point{x, y}) == platform::AxError::Success;
  if (!width || !height) return moved;
  if (!moved) return false;
  // A failure here returns false although the window has already moved.
  return ax.setAttribute(window, ax::attribute::Size, Size{*width, *height}) == platform::AxError::Success;
}

}  // namespace handrel
