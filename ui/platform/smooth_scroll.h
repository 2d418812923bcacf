#pragma once

#include <map>
#include <optional>
#include <vector>

#include "ui/platform/input_events.h"

namespace varnholt::ui::platform {

// Turns absolute scroll-valuator readings (as smooth-scrolling devices report
// them) into deltas with begin/changed/end phases. The end of a gesture is
// not reported by the devices: it is the first idle() after kIdleSeconds
// without motion.
class SmoothScrollTracker {
 public:
  static constexpr double kIdleSeconds = 0.12;
  static constexpr double kUnitsPerIncrement = 12.0;  // logical units per wheel step

  struct Axis {
    int valuator = 0;
    bool vertical = true;
    double increment = 1.0;  // valuator change of one wheel step
  };
  struct Reading {
    int valuator = 0;
    double value = 0.0;
  };

  void setAxes(int device, std::vector<Axis> axes);
  bool hasAxes(int device) const;
  // Forgets the previous readings (the pointer left, or another device moved it).
  void resetReadings(int device);

  // Deltas since the previous reading of the same axes; none for the first reading.
  std::optional<ScrollEvent> motion(int device, const std::vector<Reading>& readings,
                                    double timeSeconds);
  // An End event once the gesture has been idle long enough.
  std::optional<ScrollEvent> idle(double timeSeconds);
  bool inGesture() const { return inGesture_; }

 private:
  struct DeviceState {
    std::vector<Axis> axes;
    std::map<int, double> last;
  };
  std::map<int, DeviceState> devices_;
  bool inGesture_ = false;
  double lastMotionTime_ = 0.0;
};

}  // namespace varnholt::ui::platform
