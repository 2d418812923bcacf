#pragma once

// One rotary knob: hover/drag highlight, label, dot ring with value and
// modulation arcs, cap, pointer, value box. Drawing only; GUI thread.

#include <array>
#include <cstdint>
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

// Which dots of the ring are lit, and how.
struct KnobRing {
  enum Dot : std::uint8_t { kUnlit, kValue, kValueHead, kModulation, kModulationHead };
  std::array<Dot, 21> dots{};  // 19 used on compact knobs
};
KnobRing knobRing(const KnobWidgetSpec& spec, const KnobLook& look);

// `cap` is the knob-cap picture already resampled to the cap's pixel size at
// `pixelScale` (it is drawn 1:1 on the pixel grid); null draws no cap.
void paintKnob(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look,
               const platform::Image* cap, double pixelScale);

// The two halves of paintKnob, so the part that changes rarely (highlight,
// label, ring, cap, value box) can be kept as a picture: the body, then the
// face (pointer and value text) on top.
void paintKnobBody(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look, const KnobRing& ring,
                   const platform::Image* cap, double pixelScale);
void paintKnobFace(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look);
// Brackets a tank-only knob drawn faded.
void beginDimmedKnob(platform::Canvas2D& c, const KnobWidgetSpec& spec);
void endDimmedKnob(platform::Canvas2D& c);

// Cap diameter in logical units.
inline constexpr double knobCapDiameter(bool compact) { return compact ? 37.6 : 41.6; }

}  // namespace varnholt::ui::editor
