#pragma once

#include <cstdint>

#include "ui/platform/geometry.h"
#include "ui/platform/input_events.h"

namespace varnholt::ui::platform {

// Counts repeated presses of one button close in time and place.
class ClickCounter {
 public:
  static constexpr std::uint32_t kDefaultIntervalMs = 400;
  static constexpr double kDefaultSlopPixels = 4.0;

  // Returns the click count of this press (1 for a single press).
  int press(MouseButton button, Point pixelPosition, std::uint32_t timeMs);
  void reset() { count_ = 0; }

  std::uint32_t intervalMs = kDefaultIntervalMs;
  double slopPixels = kDefaultSlopPixels;

 private:
  MouseButton lastButton_ = MouseButton::NoButton;
  Point lastPosition_;
  std::uint32_t lastTimeMs_ = 0;
  int count_ = 0;
};

}  // namespace varnholt::ui::platform
