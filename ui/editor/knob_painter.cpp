/*
 * Draws a rotary knob in two halves: the body (highlight, label, dot ring, cap, value box) and
 * then the face (pointer and value text) on top. Value and modulation become angles on a 270
 * degree sweep; knobRing sorts the dots by those angles and paintDotRing draws the result, both
 * taking their spacing from ringGeometry so that they agree. Nothing is kept between calls. A
 * dimmed knob needs both halves between beginDimmedKnob and endDimmedKnob, as paintKnob does.
 */
#include "ui/editor/knob_painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/editor/palette.h"

namespace varnholt::ui::editor {
namespace {

namespace pal = palette;
using platform::Color;
using platform::Rect;

constexpr double kPi = std::numbers::pi;
// Angles grow clockwise because y points down: 135 degrees is the lower left, 270 the top and 405
// the lower right.
constexpr double kSweepStart = 0.75 * kPi;  // lower left, y down
constexpr double kSweep = 1.5 * kPi;        // through the top to the lower right

// Adds a full circle to the current path.
void addDot(platform::Canvas2D& c, double x, double y, double diameter) {
  const double r = diameter / 2.0;
  // Moving to the circle's first point starts a new subpath; otherwise a line would join this dot
  // to the one before.
  c.moveTo(x + r, y);
  c.arc(x, y, r, 0.0, 2.0 * kPi, true);
  c.closePath();
}

// Dragging wins over hovering when both are set.
void paintHighlight(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look) {
  if (!look.dragged && !look.hovered) return;
  const float fillA = look.dragged ? 0.1f : 0.045f;
  const float lineA = look.dragged ? 0.85f : 0.42f;
  const double width = look.dragged ? 1.2 : 0.85;
  const Rect cell = spec.cellRect.toRect();
  c.fillRoundedRect(cell, 6.0, pal::withAlpha(look.colour, fillA));
  c.strokeRoundedRect(cell, 6.0, pal::withAlpha(look.colour, lineA), width);
}

// A norm of 0.5 gives 0.75 pi + 0.75 pi = 1.5 pi, the top. A non-finite norm is drawn as 0, since
// clamp would let a NaN through.
double valueAngle(const KnobLook& look) {
  const double n = std::isfinite(look.norm) ? std::clamp(look.norm, 0.0, 1.0) : 0.0;
  return kSweepStart + kSweep * n;
}

struct RingGeometry {
  int count;
  double radius, e, step, cx, cy;
};
RingGeometry ringGeometry(const KnobWidgetSpec& spec) {
  const int count = spec.compact ? 19 : 21;
  return {count, spec.compact ? 22.51 : 24.92, spec.compact ? 1.85 : 2.05, kSweep / (count - 1),
          spec.knobRect.x + spec.knobRect.w / 2.0, spec.knobRect.y + spec.knobRect.h / 2.0};
}

// Lit dots of one kind share one path per circle size and colour.
void paintDotRing(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look, const KnobRing& ring) {
  const RingGeometry g = ringGeometry(spec);
  const auto centre = [&](int k, double& x, double& y) {
    const double angle = kSweepStart + g.step * k;
    x = g.cx + g.radius * std::cos(angle);
    y = g.cy + g.radius * std::sin(angle);
  };
  double x, y;

  c.beginPath();
  for (int k = 0; k < g.count; ++k)
    if (ring.dots[static_cast<std::size_t>(k)] == KnobRing::kUnlit) {
      centre(k, x, y);
      addDot(c, x, y, 1.4);
    }
  c.fill(pal::kUnlitDot);

  struct Layer {
    KnobRing::Dot kind;
    Color colour;
  };
  // Painted in this order, so modulation lies over value and each head over its own arc. It shows
  // because glows overlap: on a large knob they are 8.2 wide, with dots about 5.9 apart.
  const Layer layers[] = {{KnobRing::kValue, look.colour},
                          {KnobRing::kValueHead, look.colour},
                          {KnobRing::kModulation, pal::kModulationDot},
                          {KnobRing::kModulationHead, pal::kModulationDot}};
  for (const auto& layer : layers) {
    const bool head = layer.kind == KnobRing::kValueHead || layer.kind == KnobRing::kModulationHead;
    // Heads get a larger core and highlight; their glow keeps its size and is only more opaque.
    const double s = head ? 1.15 : 1.0;
    bool any = false;
    for (int k = 0; k < g.count; ++k) any = any || ring.dots[static_cast<std::size_t>(k)] == layer.kind;
    if (!any) continue;
    // Glow, core, then the small highlight up and to the left.
    const double diameters[3] = {4.0 * g.e, 2.0 * g.e * s, 0.92 * g.e * s};
    const Color colours[3] = {pal::withAlpha(layer.colour, head ? 0.34f : 0.22f), pal::withAlpha(layer.colour, 0.96f),
                              pal::withAlpha(pal::kDotHighlight, head ? 0.98f : 0.84f)};
    for (int pass = 0; pass < 3; ++pass) {
      const double offset = pass == 2 ? -0.25 : 0.0;
      c.beginPath();
      for (int k = 0; k < g.count; ++k)
        if (ring.dots[static_cast<std::size_t>(k)] == layer.kind) {
          centre(k, x, y);
          addDot(c, x + offset, y + offset, diameters[pass]);
        }
      c.fill(colours[pass]);
    }
  }
}

void paintCap(platform::Canvas2D& c, const KnobWidgetSpec& spec, const platform::Image* cap, double pixelScale) {
  // Written as a negated comparison so that a NaN scale is rejected along with zero and negative
  // ones.
  if (!cap || !(pixelScale > 0.0)) return;
  // Snapped to whole device pixels so the resampled cap is copied, not filtered again.
  const double cx = (spec.knobRect.x + spec.knobRect.w / 2.0) * pixelScale;
  const double cy = (spec.knobRect.y + spec.knobRect.h / 2.0) * pixelScale;
  // For a centre at 57.5 and a scale of 1.5, a cap 62 pixels wide starts at 86.25 - 31 = 55.25,
  // snapped to pixel 55. Dividing by the scale afterwards brings it back to logical units.
  const double px = std::round(cx - cap->width() / 2.0);
  const double py = std::round(cy - cap->height() / 2.0);
  c.drawImage(*cap, {px / pixelScale, py / pixelScale, cap->width() / pixelScale, cap->height() / pixelScale});
}

void paintPointer(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look, double a) {
  // Half of knobCapDiameter for each size; change them together, or the pointer no longer fits the
  // cap.
  const double R = spec.compact ? 18.8 : 20.8;
  const double cx = spec.knobRect.x + spec.knobRect.w / 2.0;
  const double cy = spec.knobRect.y + spec.knobRect.h / 2.0;
  const double ux = std::cos(a), uy = std::sin(a);
  c.beginPath();
  c.moveTo(cx + ux * 0.28 * R, cy + uy * 0.28 * R);
  c.lineTo(cx + ux * 0.8 * R, cy + uy * 0.8 * R);
  c.stroke(pal::kPointerShadow, spec.compact ? 3.2 : 3.6, platform::LineCap::Round, platform::LineJoin::Round);
  c.beginPath();
  c.moveTo(cx + ux * 0.28 * R, cy + uy * 0.28 * R);
  c.lineTo(cx + ux * 0.78 * R, cy + uy * 0.78 * R);
  c.stroke(pal::kPointer, spec.compact ? 1.9 : 2.2, platform::LineCap::Round, platform::LineJoin::Round);
  c.beginPath();
  addDot(c, cx + ux * 0.79 * R, cy + uy * 0.79 * R, 3.0);
  c.fill(pal::withAlpha(look.colour, 0.95f));
}

void paintValueBox(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look) {
  const Rect box = spec.valueRect.toRect();
  c.fillRoundedRect(box, 3.5, pal::kValueBox);
  c.fillRoundedRect({box.x + 1.5, box.y + 1.0, box.width - 3.0, 4.5}, 2.0, pal::kValueGlass);
  if (look.dragged) c.strokeRoundedRect(box, 3.5, pal::withAlpha(look.colour, 0.9f), 1.0);
}

}  // namespace

// Value takes precedence over modulation on a dot. Modulation that pulls a unipolar knob down
// therefore lights nothing extra, because its span lies inside the value arc.
KnobRing knobRing(const KnobWidgetSpec& spec, const KnobLook& look) {
  KnobRing ring;
  const RingGeometry g = ringGeometry(spec);
  // A lit dot within 0.65 of a step of the exact angle is a head. At norm 0.52 on 21 dots the
  // value is 10.4 steps along, so dots 0 to 10 light and dot 10 is the head.
  const double headTolerance = g.step * 0.65;
  const double a = valueAngle(look);
  const double b = spec.bipolar ? 1.5 * kPi : kSweepStart;
  const double d = std::isfinite(look.modAmount) ? look.modAmount : 0.0;
  const bool modulated = std::abs(d) > 0.006;
  // Full modulation shifts the angle by 0.55 of the sweep: norm 0.2 with amount 0.5 ends where
  // norm 0.475 would be. The clamp keeps the arc on the ring.
  const double am = modulated ? std::clamp(a + d * 0.55 * kSweep, kSweepStart, kSweepStart + kSweep) : a;
  for (int k = 0; k < g.count; ++k) {
    const double angle = kSweepStart + g.step * k;
    bool valueLit;
    // With the value at its anchor the arc has no length, so the single dot there is lit: the
    // first one on a unipolar knob, the top one on a bipolar knob.
    if (std::abs(a - b) <= 0.008) {
      valueLit = std::abs(angle - b) <= 0.045;
    } else {
      // The small margin keeps rounding from dropping a dot that lies right on an end of the arc.
      valueLit = angle >= std::min(a, b) - 0.015 && angle <= std::max(a, b) + 0.015;
    }
    const bool modLit = modulated && angle >= std::min(am, a) - 0.012 && angle <= std::max(am, a) + 0.012;
    auto& dot = ring.dots[static_cast<std::size_t>(k)];
    if (valueLit) {
      dot = std::abs(angle - a) <= headTolerance ? KnobRing::kValueHead : KnobRing::kValue;
    } else if (modLit) {
      dot = std::abs(angle - am) <= headTolerance ? KnobRing::kModulationHead : KnobRing::kModulation;
    } else {
      dot = KnobRing::kUnlit;
    }
  }
  return ring;
}

// The ring must come from knobRing with the same spec, since the compact flag decides how many
// dots are read.
void paintKnobBody(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look, const KnobRing& ring,
                   const platform::Image* cap, double pixelScale) {
  paintHighlight(c, spec, look);
  const Rect cell = spec.cellRect.toRect();
  const float level = look.hovered ? 1.0f : 0.9f;
  c.drawText(look.label, {cell.x + 1, cell.y + 2, cell.width - 2, 13},
             pal::sans(pal::kHeavy, spec.compact ? 8.3 : 8.4), pal::white(level, 0.96f), platform::TextAlign::Center);
  paintDotRing(c, spec, look, ring);
  paintCap(c, spec, cap, pixelScale);
  paintValueBox(c, spec, look);
}

void paintKnobFace(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look) {
  paintPointer(c, spec, look, valueAngle(look));
  c.drawText(look.valueText, spec.valueRect.toRect(), pal::mono(pal::kSemibold, spec.compact ? 9.0 : 9.2),
             look.dragged ? look.colour : pal::kValueText, platform::TextAlign::Center);
}

void beginDimmedKnob(platform::Canvas2D& c, const KnobWidgetSpec& spec) {
  // The group is clipped to the cell so it stays small.
  c.save();
  c.beginPath();
  const Rect cell = spec.cellRect.toRect();
  // One unit of margin leaves room for the highlight outline, which runs along the cell's edge.
  c.addRect({cell.x - 1, cell.y - 1, cell.width + 2, cell.height + 2});
  c.clip();
  // The layer fades the finished knob as a whole, so overlapping parts do not show through one
  // another.
  c.beginLayer(0.35f);
}

// Undoes beginDimmedKnob in reverse; the restore also removes the clip, which would otherwise cut
// off later drawing.
void endDimmedKnob(platform::Canvas2D& c) {
  c.endLayer();
  c.restore();
}

void paintKnob(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look,
               const platform::Image* cap, double pixelScale) {
  if (look.dimmed) beginDimmedKnob(c, spec);
  paintKnobBody(c, spec, look, knobRing(spec, look), cap, pixelScale);
  paintKnobFace(c, spec, look);
  if (look.dimmed) endDimmedKnob(c);
}

}  // namespace varnholt::ui::editor
