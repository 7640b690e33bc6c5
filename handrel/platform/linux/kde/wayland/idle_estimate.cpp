#include "platform/linux/kde/wayland/idle_estimate.h"

#include <algorithm>

namespace handrel::linux_desktop {

void IdleEstimate::idled(double at) { idledAt_ = at; }
void IdleEstimate::resumed(double at) { resumedAt_ = at; }
void IdleEstimate::posted(double at) { postedAt_ = at; }

double IdleEstimate::secondsSince(double now) const {
  const double posted = postedAt_.value_or(-1e300);
  if (!idledAt_ && !resumedAt_) return std::max(0.0, now - std::max(start_, posted));
  const bool idle = idledAt_ && (!resumedAt_ || *idledAt_ >= *resumedAt_);
  if (idle) return std::max(0.0, now - std::max(*idledAt_ - threshold_, posted));
  const double since = now - std::max(resumedAt_.value_or(-1e300), posted);
  return std::clamp(since, 0.0, threshold_);
}

}  // namespace handrel::linux_desktop
