/*
 * Keeps the last absolute value per device and valuator, and motion() turns the change since then
 * into a scroll delta. A device yields nothing until its axes are set, while the gesture flag and
 * last motion time are shared by all devices. idle() must be polled, since it alone ends a
 * gesture.
 */
#include "ui/platform/smooth_scroll.h"

#include <cmath>

namespace varnholt::ui::platform {

void SmoothScrollTracker::setAxes(int device, std::vector<Axis> axes) {
  auto& d = devices_[device];
  d.axes = std::move(axes);
  // Old values may not fit the new axes, so the next reading only sets a baseline.
  d.last.clear();
}

bool SmoothScrollTracker::hasAxes(int device) const {
  const auto it = devices_.find(device);
  return it != devices_.end() && !it->second.axes.empty();
}

void SmoothScrollTracker::resetReadings(int device) {
  const auto it = devices_.find(device);
  if (it != devices_.end()) it->second.last.clear();
}

std::optional<ScrollEvent> SmoothScrollTracker::motion(int device, const std::vector<Reading>& readings,
                                                       double timeSeconds) {
  const auto it = devices_.find(device);
  if (it == devices_.end()) return std::nullopt;
  auto& d = it->second;
  double dx = 0.0, dy = 0.0;
  bool moved = false;
  for (const auto& r : readings) {
    for (const auto& axis : d.axes) {
      if (axis.valuator != r.valuator) continue;
      if (!std::isfinite(r.value)) break;
      const auto prev = d.last.find(r.valuator);
      const bool hadPrevious = prev != d.last.end();
      const double previous = hadPrevious ? prev->second : 0.0;
      // Stored before the first-reading exit, so that reading becomes the baseline for the next
      // one.
      d.last[r.valuator] = r.value;
      if (!hadPrevious) break;
      const double inc = (std::isfinite(axis.increment) && axis.increment != 0.0) ? axis.increment : 1.0;
      // With an increment of 120, going from 240 to 360 is one step: dy -12 if vertical, dx 12 if
      // horizontal.
      const double steps = (r.value - previous) / inc;
      if (steps == 0.0) break;
      moved = true;
      // Valuators grow downwards and to the right; positive dy means up.
      if (axis.vertical) {
        dy -= steps * kUnitsPerIncrement;
      } else {
        dx += steps * kUnitsPerIncrement;
      }
      break;
    }
  }
  if (!moved) return std::nullopt;
  ScrollEvent e;
  e.dx = dx;
  e.dy = dy;
  e.precise = true;
  e.phase = inGesture_ ? ScrollPhase::Changed : ScrollPhase::Begin;
  e.timeSeconds = timeSeconds;
  inGesture_ = true;
  lastMotionTime_ = timeSeconds;
  return e;
}

std::optional<ScrollEvent> SmoothScrollTracker::idle(double timeSeconds) {
  if (!inGesture_ || timeSeconds - lastMotionTime_ < kIdleSeconds) return std::nullopt;
  // Cleared so that End is sent once and the next motion reports Begin.
  inGesture_ = false;
  ScrollEvent e;
  e.precise = true;
  e.phase = ScrollPhase::End;
  e.timeSeconds = timeSeconds;
  return e;
}

}  // namespace varnholt::ui::platform
