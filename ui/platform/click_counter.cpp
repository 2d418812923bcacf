/*
 * Extends a run of clicks when a press matches the previous one in button, time and place, and
 * otherwise starts again at 1.
 */
#include "ui/platform/click_counter.h"

#include <cmath>

namespace varnholt::ui::platform {

int ClickCounter::press(MouseButton button, Point pos, std::uint32_t timeMs) {
  // Unsigned difference handles the server's 32-bit millisecond wrap.
  const std::uint32_t elapsed = timeMs - lastTimeMs_;
  const bool near = std::abs(pos.x - lastPosition_.x) <= slopPixels &&
                    std::abs(pos.y - lastPosition_.y) <= slopPixels;
  if (count_ > 0 && button == lastButton_ && elapsed <= intervalMs && near) {
    ++count_;
  } else {
    count_ = 1;
  }
  lastButton_ = button;
  // The reference moves with each press, so a slow drift can continue a run.
  lastPosition_ = pos;
  lastTimeMs_ = timeMs;
  return count_;
}

}  // namespace varnholt::ui::platform
