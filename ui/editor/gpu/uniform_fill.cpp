/*
 * Turns a telemetry snapshot, the peak holds and a few parameters into the shader's record.
 * Differences that would not show are flattened on the way: tiny wave values become zero, meter
 * levels stop at the scale's bottom, and the clock stays zero for still pictures. Bytewise
 * comparison of records can then recognise an unchanged picture.
 */
#include "ui/editor/gpu/uniform_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace varnholt::ui::gpu {
namespace {

// Nearest integer, halves away from zero; non-finite readings give the fallback.
std::int32_t roundedParam(const PlainParamReader* read, std::uint32_t id, std::int32_t fallback) {
  if (!read || !*read) return fallback;
  const double v = (*read)(id);
  if (!std::isfinite(v)) return fallback;
  // Clamping first keeps the rounded value within 32 bits: 1e12 becomes 1000000.
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -1e6, 1e6)));
}

// NaN stays NaN: the shader's clamp decides what it shows.
float atMeterBottomOrAbove(float db) { return db < kMeterBottomDb ? kMeterBottomDb : db; }

}  // namespace

void fillGpuUniforms(GPUUniformsV1CPU& out, const UniformInputs& in) {
  // Clears the pads as well; callers pass an uninitialised record, and leftover bytes would make
  // equal frames compare as different.
  std::memset(&out, 0, sizeof out);
  const dsp::MetalVisualTelemetry& t = *in.telemetry;
  for (std::size_t i = 0; i < std::size(out.waveGrid256); ++i) {
    const float w = t.waveGrid256[i];
    out.waveGrid256[i] = std::fabs(w) < kWaveFieldFloor ? 0.0f : w;  // NaN is kept
  }
  // The copy lengths are those of the record, so the telemetry arrays must be at least as long.
  std::memcpy(out.bandEnergy, t.bandEnergyDb, sizeof out.bandEnergy);
  std::memcpy(out.bhH, t.bhLoopH, sizeof out.bhH);
  std::memcpy(out.bhB, t.bhLoopB, sizeof out.bhB);
  std::memcpy(out.modEnv, t.modTraceEnv, sizeof out.modEnv);
  std::memcpy(out.modLfo, t.modTraceLfo, sizeof out.modLfo);
  out.pickL_x = t.pickXL;
  out.pickL_y = t.pickYL;
  out.pickR_x = t.pickXR;
  out.pickR_y = t.pickYR;
  out.sagVolts = t.bPlusSagVolts;
  out.envNow = t.envValue;
  out.lfoNow = t.lfoValue;

  out.topology = roundedParam(in.readParam, kRoutingModeParam, 2);
  out.driveCircuit = roundedParam(in.readParam, kPreampCircuitParam, 0);
  const bool hasReader = in.readParam && *in.readParam;
  const double freeze = hasReader ? (*in.readParam)(kInfiniteFreezeParam) : 0.0;
  // A NaN reading fails the comparison and counts as not frozen.
  out.frozen = freeze >= 0.5 ? 1 : 0;
  // Only the circuit picture (any routing mode but spring and plate) animates with time.
  const bool animated = out.topology != 1 && out.topology != 2;
  // With a running clock here, CanvasRenderer::submit() could not drop repeats of a still picture.
  out.timeSec = animated ? static_cast<float>(in.timeSeconds) : 0.0f;

  out.inDbL = atMeterBottomOrAbove(t.inputPeakDbL);
  out.inDbR = atMeterBottomOrAbove(t.inputPeakDbR);
  out.outDbL = atMeterBottomOrAbove(t.outputPeakDbL);
  out.outDbR = atMeterBottomOrAbove(t.outputPeakDbR);
  const auto& holds = in.holds->holdsDb();
  const float offsets[4] = {2.4f, 2.1f, 2.2f, 2.5f};
  const float peaks[4] = {t.inputPeakDbL, t.inputPeakDbR, t.outputPeakDbL, t.outputPeakDbR};
  float shown[4];
  // In the showcase a left input peak of -12 dB is raised to -9.6 and beats a hold of -11;
  // otherwise the hold of -11 is shown.
  for (int i = 0; i < 4; ++i)
    shown[i] = std::max(peaks[i] + (in.offscreenShowcase ? offsets[i] : 0.0f), holds[static_cast<std::size_t>(i)]);
  out.inHoldL = atMeterBottomOrAbove(shown[0]);
  out.inHoldR = atMeterBottomOrAbove(shown[1]);
  out.outHoldL = atMeterBottomOrAbove(shown[2]);
  out.outHoldR = atMeterBottomOrAbove(shown[3]);
  out.autoGainDb = t.autoGainDb;
}

}  // namespace varnholt::ui::gpu
