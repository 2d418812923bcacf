/*
 * Walks the mask bit by bit and pairs each set bit's number with the next packed value.
 */
#include "ui/platform/linux/xi_valuators.h"

namespace varnholt::ui::platform::linux_backend {

std::vector<SmoothScrollTracker::Reading> valuatorReadings(const XIValuatorState& state) {
  std::vector<SmoothScrollTracker::Reading> readings;
  if (!state.mask || !state.values || state.mask_len <= 0) return readings;
  // Advances only on set bits: with bits 0 and 3 set, the second value belongs to valuator 3.
  const double* value = state.values;
  for (int bit = 0; bit < state.mask_len * 8; ++bit)
    if (XIMaskIsSet(state.mask, bit)) readings.push_back({bit, *value++});
  return readings;
}

}  // namespace varnholt::ui::platform::linux_backend
