// Builds the canvas shader's record from one telemetry copy. GUI thread.
#pragma once

#include <cstdint>
#include <functional>

#include "dsp/engine/metal_visual_telemetry.h"
#include "ui/editor/gpu/gpu_uniforms.h"
#include "ui/editor/gpu/peak_hold.h"

namespace varnholt::ui::gpu {

// Reads a parameter's plain value; may be empty (defaults are used then).
using PlainParamReader = std::function<double(std::uint32_t id)>;

inline constexpr std::uint32_t kRoutingModeParam = 0;
inline constexpr std::uint32_t kPreampCircuitParam = 1;
inline constexpr std::uint32_t kInfiniteFreezeParam = 26;

// The meters' bottom: at or below it no segment or hold mark lights. Meter
// and hold levels are written no lower, so a silent panel whose holds are
// still sinking below it gives the same record every frame and stops rendering.
inline constexpr float kMeterBottomDb = -54.0f;

// Wave field samples smaller than this draw nothing one could see (far below
// one step of an 8-bit colour) and are written as 0: a silent tank's field
// keeps changing in its last bits for as long as it runs, which would
// otherwise keep a still picture rendering.
inline constexpr float kWaveFieldFloor = 1e-6f;

struct UniformInputs {
  const dsp::MetalVisualTelemetry* telemetry = nullptr;  // required
  const PeakHoldBallistics* holds = nullptr;             // required
  const PlainParamReader* readParam = nullptr;           // null or empty: defaults
  double timeSeconds = 0.0;                              // since the view was created
  bool offscreenShowcase = false;                        // export picture: holds sit a little higher
};

// Overwrites every byte of `out` (padding included), so equal inputs give
// byte-identical records. `timeSec` is written only where the picture uses it
// (the circuit picture); elsewhere it stays 0 so a still picture stays still.
void fillGpuUniforms(GPUUniformsV1CPU& out, const UniformInputs& in);

}  // namespace varnholt::ui::gpu
