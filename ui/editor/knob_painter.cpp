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
constexpr double kSweepStart = 0.75 * kPi;  // lower left, y down
constexpr double kSweep = 1.5 * kPi;        // through the top to the lower right

// Adds a full circle to the current path.
void addDot(platform::Canvas2D& c, double x, double y, double diameter) {
  const double r = diameter / 2.0;
  c.moveTo(x + r, y);
  c.arc(x, y, r, 0.0, 2.0 * kPi, true);
  c.closePath();
}

void paintHighlight(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look) {
  if (!look.dragged && !look.hovered) return;
  const float fillA = look.dragged ? 0.1f : 0.045f;
  const float lineA = look.dragged ? 0.85f : 0.42f;
  const double width = look.dragged ? 1.2 : 0.85;
  const Rect cell = spec.cellRect.toRect();
  c.fillRoundedRect(cell, 6.0, pal::withAlpha(look.colour, fillA));
  c.strokeRoundedRect(cell, 6.0, pal::withAlpha(look.colour, lineA), width);
}

// Lit dots of one kind share one path per circle size and colour.
void paintDotRing(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look, double a) {
  const bool compact = spec.compact;
  const int count = compact ? 19 : 21;
  const double radius = compact ? 22.51 : 24.92;
  const double e = compact ? 1.85 : 2.05;
  const double step = kSweep / (count - 1);
  const double headTolerance = step * 0.65;
  const double b = spec.bipolar ? 1.5 * kPi : kSweepStart;
  const double cx = spec.knobRect.x + spec.knobRect.w / 2.0;
  const double cy = spec.knobRect.y + spec.knobRect.h / 2.0;

  const double d = std::isfinite(look.modAmount) ? look.modAmount : 0.0;
  const bool modulated = std::abs(d) > 0.006;
  const double am = modulated ? std::clamp(a + d * 0.55 * kSweep, kSweepStart, kSweepStart + kSweep) : a;

  enum Kind { kUnlit, kValue, kValueHead, kMod, kModHead };
  Kind kinds[21];
  for (int k = 0; k < count; ++k) {
    const double angle = kSweepStart + step * k;
    bool valueLit;
    if (std::abs(a - b) <= 0.008) {
      valueLit = std::abs(angle - b) <= 0.045;
    } else {
      valueLit = angle >= std::min(a, b) - 0.015 && angle <= std::max(a, b) + 0.015;
    }
    const bool modLit = modulated && angle >= std::min(am, a) - 0.012 && angle <= std::max(am, a) + 0.012;
    if (valueLit) {
      kinds[k] = std::abs(angle - a) <= headTolerance ? kValueHead : kValue;
    } else if (modLit) {
      kinds[k] = std::abs(angle - am) <= headTolerance ? kModHead : kMod;
    } else {
      kinds[k] = kUnlit;
    }
  }

  const auto centre = [&](int k, double& x, double& y) {
    const double angle = kSweepStart + step * k;
    x = cx + radius * std::cos(angle);
    y = cy + radius * std::sin(angle);
  };
  double x, y;

  c.beginPath();
  for (int k = 0; k < count; ++k)
    if (kinds[k] == kUnlit) {
      centre(k, x, y);
      addDot(c, x, y, 1.4);
    }
  c.fill(pal::kUnlitDot);

  struct Layer {
    Kind kind;
    Color colour;
  };
  const Layer layers[] = {{kValue, look.colour},
                          {kValueHead, look.colour},
                          {kMod, pal::kModulationDot},
                          {kModHead, pal::kModulationDot}};
  for (const auto& layer : layers) {
    const bool head = layer.kind == kValueHead || layer.kind == kModHead;
    const double s = head ? 1.15 : 1.0;
    bool any = false;
    for (int k = 0; k < count; ++k) any = any || kinds[k] == layer.kind;
    if (!any) continue;
    // Glow, core, then the small highlight up and to the left.
    const double diameters[3] = {4.0 * e, 2.0 * e * s, 0.92 * e * s};
    const Color colours[3] = {pal::withAlpha(layer.colour, head ? 0.34f : 0.22f), pal::withAlpha(layer.colour, 0.96f),
                              pal::withAlpha(pal::kDotHighlight, head ? 0.98f : 0.84f)};
    for (int pass = 0; pass < 3; ++pass) {
      const double offset = pass == 2 ? -0.25 : 0.0;
      c.beginPath();
      for (int k = 0; k < count; ++k)
        if (kinds[k] == layer.kind) {
          centre(k, x, y);
          addDot(c, x + offset, y + offset, diameters[pass]);
        }
      c.fill(colours[pass]);
    }
  }
}

void paintCap(platform::Canvas2D& c, const KnobWidgetSpec& spec, const platform::Image* cap, double pixelScale) {
  if (!cap || !(pixelScale > 0.0)) return;
  // Snapped to whole device pixels so the resampled cap is copied, not filtered again.
  const double cx = (spec.knobRect.x + spec.knobRect.w / 2.0) * pixelScale;
  const double cy = (spec.knobRect.y + spec.knobRect.h / 2.0) * pixelScale;
  const double px = std::round(cx - cap->width() / 2.0);
  const double py = std::round(cy - cap->height() / 2.0);
  c.drawImage(*cap, {px / pixelScale, py / pixelScale, cap->width() / pixelScale, cap->height() / pixelScale});
}

void paintPointer(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look, double a) {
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
  c.drawText(look.valueText, box, pal::mono(pal::kSemibold, spec.compact ? 9.0 : 9.2),
             look.dragged ? look.colour : pal::kValueText, platform::TextAlign::Center);
}

}  // namespace

void paintKnob(platform::Canvas2D& c, const KnobWidgetSpec& spec, const KnobLook& look,
               const platform::Image* cap, double pixelScale) {
  const double n = std::isfinite(look.norm) ? std::clamp(look.norm, 0.0, 1.0) : 0.0;
  const double a = kSweepStart + kSweep * n;
  if (look.dimmed) {
    // The group is clipped to the cell so it stays small.
    c.save();
    c.beginPath();
    const Rect cell = spec.cellRect.toRect();
    c.addRect({cell.x - 1, cell.y - 1, cell.width + 2, cell.height + 2});
    c.clip();
    c.beginLayer(0.35f);
  }
  paintHighlight(c, spec, look);
  const Rect cell = spec.cellRect.toRect();
  const float level = look.hovered ? 1.0f : 0.9f;
  c.drawText(look.label, {cell.x + 1, cell.y + 2, cell.width - 2, 13},
             pal::sans(pal::kHeavy, spec.compact ? 8.3 : 8.4), pal::white(level, 0.96f), platform::TextAlign::Center);
  paintDotRing(c, spec, look, a);
  paintCap(c, spec, cap, pixelScale);
  paintPointer(c, spec, look, a);
  paintValueBox(c, spec, look);
  if (look.dimmed) {
    c.endLayer();
    c.restore();
  }
}

}  // namespace varnholt::ui::editor
