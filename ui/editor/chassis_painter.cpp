#include "ui/editor/chassis_painter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dsp/engine/engine_params.h"
#include "plugin/parameter_table.h"
#include "ui/editor/knob_painter.h"
#include "ui/editor/layout.h"
#include "ui/editor/palette.h"
#include "ui/editor/section_painter.h"
#include "ui/editor/toolbar_painter.h"

namespace varnholt::ui::editor {
namespace {

namespace pal = palette;
namespace lay = layout;
using platform::Color;

int pixelsFor(double logical, double scale) { return std::max(1, static_cast<int>(std::lround(logical * scale))); }

Color knobColour(int index, int circuit) {
  switch (index) {
    case 0: case 1: case 2: case 14: case 15: case 16: return pal::kKnobAmber;
    case 3: case 4: case 5: case 6: case 17: case 18: return pal::kKnobCyan;
    case 7: case 8: case 9: case 10: return pal::kCircuitAccent[static_cast<std::size_t>(std::clamp(circuit, 0, 2))];
    case 11: case 12: return pal::kKnobMix;
    default: return pal::kKnobTrim;
  }
}

// Modulation target slot shown on a knob's ring; -1 for unmodulated parameters.
int modulationSlot(std::uint32_t paramId) {
  switch (paramId) {
    case 2: return 1;
    case 4: return 2;
    case 6: return 0;
    case 8: return 4;
    case 9: return 3;
    case 11: return 5;
    default: return -1;
  }
}

// Parameters that only act on the tank.
bool tankOnly(std::uint32_t paramId) { return paramId == 4 || paramId == 5 || paramId == 23 || paramId == 28; }

void paintStaticContent(platform::Canvas2D& c, const ChassisArt& art) {
  if (art.backdrop) {
    c.drawImage(*art.backdrop, lay::kFullCanvas.toRect());
  } else {
    c.fillRect(lay::kFullCanvas.toRect(), pal::kFallbackBackdrop);
  }
  if (art.tubeEmblem) c.drawImage(*art.tubeEmblem, lay::kTubeEmblem.toRect());
  c.drawText("ORRINWAKE", lay::kTitleText.toRect(), pal::sans(pal::kHeavy, 14.2), pal::white(1.0f),
             platform::TextAlign::Left);
  c.drawText("ENVELOPE FOLLOWER \xE2\x80\xA2 WET DUCKING & TEMPO SYNC", lay::kEnvHeading.toRect(),
             pal::sans(pal::kHeavy, 8.5), pal::kEnvHeading, platform::TextAlign::Left);
  c.drawText("MULTI-WAVEFORM LFO MODULATOR", lay::kLfoHeading.toRect(), pal::sans(pal::kHeavy, 8.5), pal::kLfoHeading,
             platform::TextAlign::Left);
  c.fillRoundedRect(lay::kEnvBar.toRect(), 4.0, pal::kEnvBarFill);
  c.strokeRoundedRect(lay::kEnvBar.toRect(), 4.0, pal::kEnvBarOutline, 0.7);
  c.beginPath();
  for (const auto& s : lay::kResizeGripStrokes) {
    c.moveTo(s.x0, s.y0);
    c.lineTo(s.x1, s.y1);
  }
  c.stroke(pal::kResizeGrip, 1.4, platform::LineCap::Round, platform::LineJoin::Round);
}

KnobLook lookFor(int index, const ChassisInputs& in, const ResolvedInputs& r, std::string& valueText) {
  const auto& spec = kKnobs[static_cast<std::size_t>(index)];
  const double v = r.plain[spec.paramId];
  KnobLook look;
  look.norm = plugin::plainToNormalized(spec.paramId, v);
  look.colour = knobColour(index, r.circuit);
  look.hovered = in.hoveredKnob == index;
  look.dragged = in.activeKnob == index;
  look.dimmed = r.routingMode == 0 && tankOnly(spec.paramId);
  const int slot = modulationSlot(spec.paramId);
  look.modAmount = slot >= 0 ? in.targetNetMod[static_cast<std::size_t>(slot)] : 0.0f;
  look.label = spec.paramId == 11 && in.mixLock ? std::string_view("\xF0\x9F\x94\x92 DRY / WET") : spec.label;
  if (spec.paramId == 23 && r.syncDivision >= 1) {
    valueText = std::string("\xE2\x99\xA9 ") + dsp::preDelaySyncName(r.syncDivision);  // "♩ "
  } else {
    char text[64];
    plugin::formatPlainValueText(spec.paramId, v, text, sizeof text);
    valueText = text;
  }
  look.valueText = valueText;
  return look;
}

}  // namespace

ChassisPainter::ChassisPainter(ChassisArt art) : art_(std::move(art)) {}
ChassisPainter::ChassisPainter() : ChassisPainter(ChassisArt::fromEmbedded()) {}

ChassisPainter::ScaleCache ChassisPainter::build(double pixelScale) const {
  ScaleCache cache;
  cache.pixelScale = pixelScale;
  cache.layerPixels = {pixelsFor(lay::kDesignWidth, pixelScale), pixelsFor(lay::kDesignHeight, pixelScale)};
  if (auto layer = platform::createOffscreenCanvas(cache.layerPixels, pixelScale)) {
    paintStaticContent(*layer, art_);
    cache.staticLayer = layer->snapshot();
  }
  const auto capPixels = [&](bool compact) {
    const int side = pixelsFor(knobCapDiameter(compact), pixelScale);
    return platform::PixelSize{side, side};
  };
  cache.capMain = resampleImage(art_.knobCap.get(), capPixels(false));
  cache.capCompact = resampleImage(art_.knobCap.get(), capPixels(true));
  return cache;
}

const ChassisPainter::ScaleCache& ChassisPainter::cacheFor(double pixelScale) {
  if (caches_[0].pixelScale == pixelScale) return caches_[0];
  if (caches_[1].pixelScale == pixelScale) {
    std::swap(caches_[0], caches_[1]);
    return caches_[0];
  }
  caches_[1] = std::move(caches_[0]);
  caches_[0] = build(pixelScale);
  return caches_[0];
}

void ChassisPainter::prepare(double pixelScale) {
  if (std::isfinite(pixelScale) && pixelScale > 0.0) cacheFor(pixelScale);
}

void ChassisPainter::paint(platform::Canvas2D& c, const ChassisInputs& in, double pixelScale) {
  if (!std::isfinite(pixelScale) || pixelScale <= 0.0) return;
  const ScaleCache& cache = cacheFor(pixelScale);
  const ResolvedInputs r = resolveInputs(in);

  if (cache.staticLayer) {
    // Exactly the layer's pixels: copied, not resampled.
    c.drawImage(*cache.staticLayer, {0, 0, cache.layerPixels.width / pixelScale,
                                     cache.layerPixels.height / pixelScale});
  } else {
    paintStaticContent(c, art_);
  }
  if (in.canvasSnapshot) c.drawImage(*in.canvasSnapshot, lay::kGpuCanvas.toRect());

  paintToolbar(c, in, r);
  paintSelectors(c, r);

  std::string valueText;
  const auto knob = [&](int i) {
    const auto& spec = kKnobs[static_cast<std::size_t>(i)];
    const KnobLook look = lookFor(i, in, r, valueText);
    paintKnob(c, spec, look, (spec.compact ? cache.capCompact : cache.capMain).get(), pixelScale);
  };
  for (int i = 0; i < kMainRowKnobCount; ++i) knob(i);
  for (int i = 14; i <= 16; ++i) knob(i);
  for (int i = 17; i <= 18; ++i) knob(i);
  paintModulationControls(c, in, r);
  paintGuideAndStatus(c, in, r);

  if (in.fileDragOver) c.strokeRoundedRect(lay::kFileDropFrame.toRect(), 8.0, pal::kFileDropFrame, 3.0);
}

}  // namespace varnholt::ui::editor
