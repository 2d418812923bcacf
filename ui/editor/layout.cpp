/*
 * Hands out the constant knob table and finds the knob under a point by scanning its cells.
 */
#include "ui/editor/layout.h"

namespace varnholt::ui {

const std::array<KnobWidgetSpec, kKnobCount>& getRotaryKnobLayout() { return kKnobs; }

int knobIndexAt(double x, double y) {
  for (int i = 0; i < kKnobCount; ++i)
    if (kKnobs[static_cast<std::size_t>(i)].cellRect.contains(x, y)) return i;
  return -1;
}

}  // namespace varnholt::ui
