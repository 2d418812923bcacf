/*
 * Draws the selector rows, the canvas outline, the modulation controls and the bottom text strip
 * straight from the inputs, keeping nothing between calls. ResolvedInputs decides what looks
 * selected: each loop compares its index with the resolved value, so a value outside the range
 * highlights no cell. ChassisInputs supplies the live readings, and the envelope, voltage and gain
 * figures are checked for being finite before use. The label arrays are indexed by the layout's
 * counts and must have at least that many entries.
 */
#include "ui/editor/section_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "dsp/engine/engine_params.h"
#include "ui/editor/layout.h"
#include "ui/editor/palette.h"
#include "ui/editor/pill_painter.h"

namespace varnholt::ui::editor {
namespace {

namespace pal = palette;
namespace lay = layout;
using platform::Color;

// In all the label arrays here the position is the parameter value that RootView::controlPress
// writes for the same cell. Reordering the labels would therefore rename settings without changing
// what they do.
constexpr std::array<std::string_view, 3> kRoutingLabels{"MODE B: PURE CIRCUIT", "MODE A1: 160-STG SPRING",
                                                         "MODE A2: 1,024-MODE PLATE"};
constexpr std::array<std::string_view, 3> kCircuitLabels{"\xE2\x91\xA0 1957 PENTODE + NICKEL",
                                                         "\xE2\x91\xA1 1964 DUAL-TRIODE + STEEL",
                                                         "\xE2\x91\xA2 1975 DIODE CHAOS + FERRITE"};
constexpr std::array<std::string_view, 6> kEnvTargets{"Cutoff", "Drive", "Shimmer", "Feedback", "Morph", "Wet Duck"};
constexpr std::array<std::string_view, 5> kLfoWaves{"\xE2\x88\xBF Sine", "\xE2\x96\xB3 Tri", "\xE2\x9F\x8B Saw",
                                                    "\xE2\x8E\x8D S&H", "\xE2\x89\x88 Drift"};
constexpr std::array<std::string_view, 6> kLfoTargets{"Cutoff", "Drive", "Shimmer", "Feedback", "Morph", "Dry / Wet"};

// The clamp keeps the lookup inside the three accents: a circuit of 5 takes the last one and -1
// the first.
Color accentFor(int circuit) { return pal::kCircuitAccent[static_cast<std::size_t>(std::clamp(circuit, 0, 2))]; }

}  // namespace

void paintSelectors(platform::Canvas2D& c, const ResolvedInputs& r) {
  const Color accent = accentFor(r.circuit);
  const pal::BoxStyle routingOn{pal::kRoutingSelectedFill, accent, pal::kSegmentOutlineSelected, pal::white(1.0f)};
  const pal::BoxStyle circuitOn{pal::scaled(accent, 0.26f, 0.92f), accent, pal::kSegmentOutlineSelected,
                                pal::white(1.0f)};
  for (int i = 0; i < lay::kSegmentCount; ++i) {
    const auto idx = static_cast<std::size_t>(i);
    paintLabelledBox(c, lay::routingSegment(i), 5.5, i == r.routingMode ? routingOn : pal::kSegmentIdle,
                     kRoutingLabels[idx], pal::sans(pal::kBold, 9.5));
    paintLabelledBox(c, lay::circuitSegment(i), 5.5, i == r.circuit ? circuitOn : pal::kSegmentIdle,
                     kCircuitLabels[idx], pal::sans(pal::kBold, 9.3));
  }
}

void paintCanvasFrame(platform::Canvas2D& c, const ResolvedInputs& r) {
  c.strokeRoundedRect(lay::kCanvasFrame.toRect(), 5.0, pal::withAlpha(accentFor(r.circuit), 0.35f), 1.2);
}

void paintModulationControls(platform::Canvas2D& c, const ChassisInputs& in, const ResolvedInputs& r) {
  // Envelope level.
  const float env = in.envValue;
  // A NaN, infinite or negative level draws no bar. Levels above 1 are held at the full width, and
  // a bar no wider than one unit is left out.
  if (std::isfinite(env) && env >= 0.0f) {
    const double w = env > 1.0f ? lay::kEnvLevelMax.w : lay::kEnvLevelMax.w * env;
    if (w > 1.0) c.fillRoundedRect({lay::kEnvLevelMax.x, lay::kEnvLevelMax.y, w, lay::kEnvLevelMax.h}, 3.0, pal::kEnvLevel);
  }

  // Pre-delay sync pill.
  const bool synced = r.syncDivision >= 1;
  // Division 0 gets the off fill and a fainter outline; 1 and above count as synced.
  const pal::BoxStyle sync{synced ? pal::kSyncOnFill : pal::kSyncOffFill,
                           pal::withAlpha(pal::kSyncOutline, synced ? 0.9f : 0.45f), 0.9, pal::white(1.0f)};
  const std::string syncText = std::string("Sync: ") + dsp::preDelaySyncName(r.syncDivision);
  paintLabelledBox(c, lay::kSyncPill, 5.0, sync, syncText, pal::sans(pal::kBold, 9.2));

  // Both target grids have the same number of cells, so one pass paints the two, each against its
  // own selection.
  for (int k = 0; k < lay::kTargetCount; ++k) {
    const auto idx = static_cast<std::size_t>(k);
    paintLabelledBox(c, lay::envTargetCell(k), 5.0, k == r.envTarget ? pal::kEnvTargetSelected : pal::kGridIdle,
                     kEnvTargets[idx], pal::sans(pal::kBold, 9.3));
    paintLabelledBox(c, lay::lfoTargetCell(k), 5.0, k == r.lfoTarget ? pal::kLfoSelected : pal::kGridIdle,
                     kLfoTargets[idx], pal::sans(pal::kBold, 9.3));
  }
  for (int j = 0; j < lay::kLfoWaveCount; ++j)
    paintLabelledBox(c, lay::lfoWaveCell(j), 5.0, j == r.lfoWave ? pal::kLfoSelected : pal::kGridIdle,
                     kLfoWaves[static_cast<std::size_t>(j)], pal::sans(pal::kBold, 9.2));
}

std::string latencyText(const ChassisInputs& in, const ResolvedInputs& r) {
  double samples = 114.0, rate = 48000.0;  // the engine's latency when no instance reports one
  if (in.hasInstance) {
    samples = in.latencySamples;
    rate = in.sampleRate;
  }
  // The negated test catches a NaN rate as well as zero and negative ones, so the division below
  // never sees them.
  if (r.zeroLatency || samples <= 0.0 || !(rate > 0.0)) return "LIVE 0ms";
  char text[32];
  std::snprintf(text, sizeof text, "%.1fms", samples * 1000.0 / rate);
  return text;
}

void paintGuideAndStatus(platform::Canvas2D& c, const ChassisInputs& in, const ResolvedInputs& r) {
  c.drawText(in.guideText, lay::kGuideBar.toRect(), pal::sans(pal::kMedium, 9.6), pal::white(1.0f, 0.9f),
             platform::TextAlign::Left);
  char status[96];
  // Readings that are not finite are shown as 0, which keeps "nan" and "inf" out of the status
  // line.
  const float volts = std::isfinite(in.bPlusSagVolts) ? in.bPlusSagVolts : 0.0f;
  const float match = std::isfinite(in.autoGainDb) ? in.autoGainDb : 0.0f;
  // The plus flag prints a sign for gains too, so 2.5 reads "+2.5dB". snprintf cuts the text at
  // the buffer's size if it ever grows too long.
  std::snprintf(status, sizeof status, "Tube %.0fV | Match %+4.1fdB | %s", double(volts), double(match),
                latencyText(in, r).c_str());
  c.drawText(status, lay::kStatusReadout.toRect(), pal::mono(pal::kSemibold, 9.1),
             pal::withAlpha(accentFor(r.circuit), 0.95f), platform::TextAlign::Right);
}

}  // namespace varnholt::ui::editor
