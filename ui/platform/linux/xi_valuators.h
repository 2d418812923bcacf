#pragma once

#include <X11/extensions/XInput2.h>

#include <vector>

#include "ui/platform/smooth_scroll.h"

namespace varnholt::ui::platform::linux_backend {

// The valuators an XInput 2 event carries: values are packed in the order of
// the set bits of the mask.
std::vector<SmoothScrollTracker::Reading> valuatorReadings(const XIValuatorState& state);

}  // namespace varnholt::ui::platform::linux_backend
