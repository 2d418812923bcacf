// Knob drag arithmetic: upward travel in logical units, whatever the zoom,
// moves the normalized value; 175 units cover the whole range, 1,750 with
// fine tuning.
// Threads: any (pure).
#pragma once

namespace varnholt::ui {

inline constexpr double kKnobFullRangeUnits = 175.0;
inline constexpr double kKnobFineFactor = 0.1;

// Adds the motion `dyLogical` (positive downwards) to `accumulatedUp` and
// returns the value it gives from `startNorm`, within 0..1.
double knobDragNormalized(double startNorm, double& accumulatedUp, double dyLogical, bool fine);

}  // namespace varnholt::ui
