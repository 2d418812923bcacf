// The canvas panel as the editor's root view drives it from its frame timer:
// telemetry copy and peak holds every tick, a governed render on the worker,
// the newest finished picture for composing. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "dsp/engine/metal_visual_telemetry.h"
#include "ui/editor/gpu/canvas_renderer.h"
#include "ui/editor/gpu/frame_governor.h"
#include "ui/editor/gpu/gpu_uniforms.h"
#include "ui/editor/gpu/peak_hold.h"
#include "ui/editor/gpu/uniform_fill.h"
#include "ui/platform/frame.h"

namespace varnholt::ui::gpu {

// The panel's logical size in the editor.
inline constexpr double kPanelWidth = 1044.0;
inline constexpr double kPanelHeight = 322.0;

// Pixel size of the panel at a window scale (what the compositor copies 1:1).
platform::PixelSize panelPixelSize(double scale);

struct CanvasVisualSources {
  // Copies the newest telemetry into the argument; may be empty.
  std::function<void(dsp::MetalVisualTelemetry&)> captureTelemetry;
  // Plain parameter values; may be empty.
  PlainParamReader readParam;
};

class CanvasVisual {
 public:
  // A null renderer means the panel shader on the platform's GPU canvas.
  CanvasVisual(CanvasVisualSources sources, double nowSeconds, std::unique_ptr<CanvasRenderer> renderer = nullptr,
               FrameGovernorConfig governor = {});

  // Once per frame-timer tick. While visible: copies telemetry, advances the
  // holds and, when the governor says a frame is due, queues a render.
  // Returns true when the root should redraw: a new picture arrived or a
  // frame was due (the chassis reads its inputs at the canvas rate).
  bool tick(double nowSeconds, double scale, bool visible);

  // The newest finished picture; empty before the first one and whenever the
  // GPU is unavailable (the backdrop shows through).
  platform::RgbaPixels image() const;
  bool gpuUnavailable() const { return renderer_->state() == CanvasRenderer::State::Unavailable; }

  // CPU seconds the root spent drawing and presenting after the last tick
  // that returned true (0 when it skipped the redraw); counted into the
  // budget with the render's own cost.
  void reportGuiFrameCost(double cpuSeconds) { guiCost_ = cpuSeconds; }

  // One offscreen frame: fresh telemetry and one hold step; for the
  // showcase picture the holds sit a little higher. A given animation time
  // (seconds since creation) replaces the clock's, so equal state gives an
  // equal picture.
  GPUUniformsV1CPU offscreenUniforms(double nowSeconds, bool showcase,
                                     std::optional<double> animationSeconds = std::nullopt);

  const dsp::MetalVisualTelemetry& telemetry() const { return telemetry_; }
  const PeakHoldBallistics& holds() const { return holds_; }
  const FrameGovernor& governor() const { return governor_; }
  // True while frames are drawn at 1x and scaled up (costly rendering at a larger zoom).
  bool reducedResolution() const { return reducedResolution_; }
  CanvasRenderer& renderer() { return *renderer_; }

 private:
  void capture(double nowSeconds);
  GPUUniformsV1CPU uniforms(double animationSeconds, bool showcase) const;

  CanvasVisualSources sources_;
  double startTime_;
  dsp::MetalVisualTelemetry telemetry_;
  PeakHoldBallistics holds_;
  FrameGovernor governor_;
  std::unique_ptr<CanvasRenderer> renderer_;
  // Size the shader draws at: the display size, or on costly (software)
  // rendering above 1x the 1x size, scaled up on the worker.
  platform::PixelSize renderSizeFor(platform::PixelSize display, double scale);

  GPUUniformsV1CPU lastBlock_{};
  double costPerPixel_ = 0.0;  // CPU seconds per drawn pixel, running average
  bool haveCostPerPixel_ = false;
  bool reducedResolution_ = false;
  bool haveLastBlock_ = false;
  double guiCost_ = 0.0;
  double renderCostSinceFrame_ = 0.0;
};

}  // namespace varnholt::ui::gpu
