/*
 * Paints one chassis frame from back to front, keeping finished pictures for reuse. paint() picks
 * the cache for the pixel scale, resolves the inputs once, then draws the base, the canvas
 * snapshot if there is one, the canvas frame, the knobs, the modulation controls, and the guide
 * and status, so later steps cover earlier ones. The base layer and knob bodies carry byte keys
 * and are replaced when their key differs. If an offscreen canvas cannot be made, the same drawing
 * functions run straight on the target, which costs time rather than content.
 */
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

// index is the place in kKnobs, not a parameter id, so reordering that table means changing these
// cases too.
Color knobColour(int index, int circuit) {
  switch (index) {
    case 0: case 1: case 2: case 14: case 15: case 16: return pal::kKnobAmber;
    case 3: case 4: case 5: case 6: case 17: case 18: return pal::kKnobCyan;
    // resolveInputs rounds the circuit but does not limit it; the clamp keeps the table index
    // within 0..2.
    case 7: case 8: case 9: case 10: return pal::kCircuitAccent[static_cast<std::size_t>(std::clamp(circuit, 0, 2))];
    case 11: case 12: return pal::kKnobMix;
    default: return pal::kKnobTrim;
  }
}

// Modulation target slot shown on a knob's ring; -1 for unmodulated parameters.
int modulationSlot(std::uint32_t paramId) {
  // Slots do not follow parameter order: parameter 2 reads targetNetMod[1], while parameter 6
  // reads targetNetMod[0].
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
  // A sync division of 1 or more replaces the formatted value of parameter 23 with the division's
  // name; division 0 falls through to the plain value.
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

template <typename T>
void appendBytes(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// What the toolbar and the selectors read.
std::string controlsKey(const ChassisInputs& in, const ResolvedInputs& r) {
  // The preset name is the only part of varying length and comes last, so it needs no length
  // prefix. Another input read by a base layer control has to be added here.
  std::string key;
  const int choices[] = {r.routingMode, r.circuit};
  appendBytes(key, choices);
  const bool flags[] = {r.levelMatch,   r.zeroLatency,  r.bypass,         in.canUndo,     in.canRedo,
                        in.slotBActive, in.mixLock,     in.presetDirty,   in.favourite,   in.hintsOn,
                        in.zoomMenuOpen, in.langMenuOpen, in.helpMenuOpen};
  appendBytes(key, flags);
  appendBytes(key, in.uiScale);
  appendBytes(key, in.language);
  key += in.presetName;
  return key;
}

// What a knob's body reads.
std::string bodyKey(const KnobLook& look, const KnobRing& ring) {
  // The element count is used as a byte count, which holds only while each dot is one byte. Value
  // text and dimming are absent: the text is painted per frame and dimming is applied while the
  // body is copied, so neither forces a redraw.
  std::string key(reinterpret_cast<const char*>(ring.dots.data()), ring.dots.size());
  const bool flags[] = {look.hovered, look.dragged};
  appendBytes(key, flags);
  appendBytes(key, look.colour);
  key += look.label;
  return key;
}

}  // namespace

ChassisPainter::ChassisPainter(ChassisArt art) : art_(std::move(art)) {}
ChassisPainter::ChassisPainter() : ChassisPainter(ChassisArt::fromEmbedded()) {}

// The result has no base layer or knob bodies yet; paintBase and paintKnobs fill these on first
// use. If the layer canvas fails, staticLayer stays null for as long as this cache entry lives.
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

// Returns the entry for exactly this scale, moved to the front. Unused entries hold 0.0, which the
// callers rule out first. Do not keep the reference across another call, since entries move.
ChassisPainter::ScaleCache& ChassisPainter::cacheFor(double pixelScale) {
  if (caches_[0].pixelScale == pixelScale) return caches_[0];
  if (caches_[1].pixelScale == pixelScale) {
    std::swap(caches_[0], caches_[1]);
    return caches_[0];
  }
  // The entry used longest ago is dropped. With 1.0 in front and 2.0 behind, asking for 1.5 leaves
  // 1.5 in front and 1.0 behind, and 2.0 has to be built again.
  caches_[1] = std::move(caches_[0]);
  caches_[0] = build(pixelScale);
  return caches_[0];
}

void ChassisPainter::prepare(double pixelScale) {
  if (std::isfinite(pixelScale) && pixelScale > 0.0) cacheFor(pixelScale);
}

void ChassisPainter::paintBase(platform::Canvas2D& c, ScaleCache& cache, const ChassisInputs& in,
                               const ResolvedInputs& r) {
  const double s = cache.pixelScale;
  // Measured from the rounded pixels, not the design size, so the copy stays 1:1: at scale 1.333
  // the width is 1439.64, rounded to 1440, or about 1080.27 units.
  const platform::Rect whole{0, 0, cache.layerPixels.width / s, cache.layerPixels.height / s};
  if (!cache.staticLayer) {
    paintStaticContent(c, art_);
    paintToolbar(c, in, r);
    paintSelectors(c, r);
    return;
  }
  std::string key = controlsKey(in, r);
  if (!cache.baseLayer || key != cache.baseKey) {
    // Dropped first so that a failed canvas cannot leave an outdated picture in use; the null
    // layer also makes the next frame try again.
    cache.baseLayer.reset();
    if (auto base = platform::createOffscreenCanvas(cache.layerPixels, s)) {
      base->drawImage(*cache.staticLayer, whole);
      paintToolbar(*base, in, r);
      paintSelectors(*base, r);
      cache.baseLayer = base->snapshot();
      cache.baseKey = std::move(key);
    }
  }
  if (cache.baseLayer) {
    c.drawImage(*cache.baseLayer, whole);  // exactly its pixels: copied, not resampled
  } else {
    c.drawImage(*cache.staticLayer, whole);
    paintToolbar(c, in, r);
    paintSelectors(c, r);
  }
}

void ChassisPainter::paintKnobs(platform::Canvas2D& c, ScaleCache& cache, const ChassisInputs& in,
                                const ResolvedInputs& r) {
  const double s = cache.pixelScale;
  std::string valueText;
  for (int i = 0; i < kKnobCount; ++i) {
    const auto& spec = kKnobs[static_cast<std::size_t>(i)];
    const KnobLook look = lookFor(i, in, r, valueText);
    const KnobRing ring = knobRing(spec, look);
    const platform::Image* cap = (spec.compact ? cache.capCompact : cache.capMain).get();
    auto& body = cache.knobs[static_cast<std::size_t>(i)];
    std::string key = bodyKey(look, ring);
    if (!body.image || key != body.key) {
      body.image.reset();
      // Whole device pixels around the cell; the body is drawn at its exact
      // place inside, so copying the picture equals drawing it here.
      const double margin = 2.0;
      // At scale 1.5 a cell starting at 100.3 gives (100.3 - 2) * 1.5 = 147.45, floored to pixel
      // 147, so the copy lands at 98.0 units.
      const double x0 = std::floor((spec.cellRect.x - margin) * s), y0 = std::floor((spec.cellRect.y - margin) * s);
      const double x1 = std::ceil((spec.cellRect.right() + margin) * s),
                   y1 = std::ceil((spec.cellRect.bottom() + margin) * s);
      const platform::PixelSize px{static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
      if (auto canvas = platform::createOffscreenCanvas(px, s)) {
        // Makes device pixel (x0, y0) the picture's corner, so paintKnobBody can use the same
        // design coordinates here as on the main canvas.
        canvas->translate(-x0 / s, -y0 / s);
        // Caps snap to the device grid; the picture's grid is offset by whole pixels.
        paintKnobBody(*canvas, spec, look, ring, cap, s);
        body.image = canvas->snapshot();
        body.dest = {x0 / s, y0 / s, px.width / s, px.height / s};
        body.key = std::move(key);
      }
    }
    // Dimming wraps both the copied body and the face, so the cached body stays undimmed and
    // serves both states.
    if (look.dimmed) beginDimmedKnob(c, spec);
    if (body.image) {
      c.drawImage(*body.image, body.dest);
    } else {
      paintKnobBody(c, spec, look, ring, cap, s);
    }
    paintKnobFace(c, spec, look);
    if (look.dimmed) endDimmedKnob(c);
  }
}

void ChassisPainter::paint(platform::Canvas2D& c, const ChassisInputs& in, double pixelScale) {
  // A NaN would match no cache entry and force a rebuild on each call, and zero would match an
  // unused entry.
  if (!std::isfinite(pixelScale) || pixelScale <= 0.0) return;
  ScaleCache& cache = cacheFor(pixelScale);
  const ResolvedInputs r = resolveInputs(in);

  paintBase(c, cache, in, r);
  if (in.canvasSnapshot) c.drawImage(*in.canvasSnapshot, lay::kGpuCanvas.toRect());
  paintCanvasFrame(c, r);
  paintKnobs(c, cache, in, r);
  paintModulationControls(c, in, r);
  paintGuideAndStatus(c, in, r);
  if (in.fileDragOver) c.strokeRoundedRect(lay::kFileDropFrame.toRect(), 8.0, pal::kFileDropFrame, 3.0);
}

}  // namespace varnholt::ui::editor
