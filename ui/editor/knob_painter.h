#pragma once

// One rotary knob: hover/drag highlight, label, dot ring with value and
// modulation arcs, cap, pointer, value box. Drawing only; GUI thread.

#include <string_view>

#include "ui/editor/layout.h"
#include "ui/platform/canvas2d.h"
#include "ui/platform/image.h"

namespace varnholt::ui::editor {

struct KnobLook {
  double norm = 0.0;         // normalized value, 0..1
  platform::Color colour{};  // the knob's colour (opaque)
  bool hovered = false;
  bool dragged = false;
  bool dimmed = false;       // tank-only knob while the tank is off
  float modAmount = 0.0f;    // net modulation, -1..1; 0 for unmodulated parameters
  std::string_view label;
  std::string_view valueText;
};

// `cap` is the knob-cap picture already resampled to the cap's pixel size at
// `pixelScale` (it is drawn 1:1 on the pixel grid); null draws no cap.
void paintKnob(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look,
               const platform::Image* cap, double pixelScale);

// Cap diameter in logical units.
inline constexpr double knobCapDiameter(bool compact) { return compact ? 37.6 : 41.6; }

}  // namespace varnholt::ui::editor
