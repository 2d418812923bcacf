/*
 * Runs the panel from GUI-thread ticks. A tick collects the newest finished picture and its CPU
 * cost, refreshes telemetry and peak holds, and, when the governor finds a frame due, fills a
 * shader record and queues it on the worker. Costs feed back: render and GUI time set the pace of
 * later frames, and the average cost per pixel decides whether the shader draws at 1x.
 */
#include "ui/editor/gpu/canvas_visual.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace varnholt::ui::gpu {
namespace {

// Takes copies, so zeroing the clock leaves the callers' records alone. The bytewise compare
// relies on the pads being zero-filled.
bool sameApartFromClock(GPUUniformsV1CPU a, GPUUniformsV1CPU b) {
  a.timeSec = b.timeSec = 0.0f;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

platform::PixelSize panelPixelSize(double scale) {
  // A bad scale counts as 1. At 1.25 the height 402.5 rounds away from zero, giving 1305 x 403.
  if (!std::isfinite(scale) || scale <= 0.0) scale = 1.0;
  return {static_cast<int>(std::lround(kPanelWidth * scale)), static_cast<int>(std::lround(kPanelHeight * scale))};
}

CanvasVisual::CanvasVisual(CanvasVisualSources sources, double nowSeconds, std::unique_ptr<CanvasRenderer> renderer,
                           FrameGovernorConfig governor)
    : sources_(std::move(sources)),
      startTime_(nowSeconds),
      telemetry_{},
      holds_(nowSeconds),
      governor_(governor),
      renderer_(renderer ? std::move(renderer) : std::make_unique<CanvasRenderer>()) {}

void CanvasVisual::capture(double nowSeconds) {
  if (sources_.captureTelemetry) sources_.captureTelemetry(telemetry_);
  holds_.update(nowSeconds, {telemetry_.inputPeakDbL, telemetry_.inputPeakDbR, telemetry_.outputPeakDbL,
                             telemetry_.outputPeakDbR});
}

GPUUniformsV1CPU CanvasVisual::uniforms(double animationSeconds, bool showcase) const {
  GPUUniformsV1CPU block;
  UniformInputs in;
  in.telemetry = &telemetry_;
  in.holds = &holds_;
  in.readParam = &sources_.readParam;
  in.timeSeconds = animationSeconds;
  in.offscreenShowcase = showcase;
  fillGpuUniforms(block, in);
  return block;
}

bool CanvasVisual::tick(double nowSeconds, double scale, bool visible) {
  bool redraw = false;
  if (const auto* img = renderer_->takeNewest()) {
    const double cost = renderer_->lastRenderCpuSeconds();
    renderCostSinceFrame_ += cost;
    const double pixels = static_cast<double>(img->renderSize.width) * img->renderSize.height;
    if (pixels > 0) {
      const double perPixel = cost / pixels;
      // Divided by the drawn size, not the display size, so samples taken at reduced resolution
      // stay comparable. A new sample weighs a quarter.
      costPerPixel_ = haveCostPerPixel_ ? costPerPixel_ + 0.25 * (perPixel - costPerPixel_) : perPixel;
      haveCostPerPixel_ = true;
    }
    redraw = true;
  }
  governor_.setVisible(visible);
  if (!visible) return redraw;
  // Runs on each visible tick, due or not: a hold step counts at most 100 ms, so stepping only at
  // slow frames would make the holds fall late.
  capture(nowSeconds);
  if (!governor_.frameDue(nowSeconds)) return redraw;

  const GPUUniformsV1CPU block = uniforms(nowSeconds - startTime_, false);
  const bool changed = !haveLastBlock_ || !sameApartFromClock(block, lastBlock_);
  lastBlock_ = block;
  haveLastBlock_ = true;
  // The previous frame's cost: its render (if one finished) and the 2-D
  // redraw the root reported; without a GPU the redraw alone sets the pace.
  governor_.reportFrameCost(renderCostSinceFrame_ + guiCost_);
  renderCostSinceFrame_ = 0.0;
  guiCost_ = 0.0;
  if (renderer_->state() != CanvasRenderer::State::Unavailable) {
    const platform::PixelSize display = panelPixelSize(scale);
    renderer_->submit(display, block, renderSizeFor(display, scale));
  }
  // Comes after reportFrameCost() because the next due time is computed from the updated average
  // cost.
  governor_.frameStarted(nowSeconds, changed);
  return true;
}

platform::PixelSize CanvasVisual::renderSizeFor(platform::PixelSize display, double scale) {
  const platform::PixelSize oneX = panelPixelSize(1.0);
  if (!haveCostPerPixel_ || !(scale > 1.0)) {
    reducedResolution_ = false;
    return display;
  }
  // Estimates the full-size cost even while drawing at 1x, so the hysteresis compares like with
  // like. With a 0.25 core budget, 2088 x 644 pixels at 20 ns each cost about 27 ms, or 9.3 frames
  // a second, which switches to 1x.
  const double fullCost = costPerPixel_ * display.width * display.height;
  reducedResolution_ = drawAtReducedResolution(fullCost, governor_.config().activeBudgetCores, reducedResolution_);
  return reducedResolution_ ? oneX : display;
}

platform::RgbaPixels CanvasVisual::image() const {
  const CanvasRenderer::FrameImage* img = renderer_->current();
  if (!img || gpuUnavailable()) return {};
  return {img->rgba, img->size};
}

GPUUniformsV1CPU CanvasVisual::offscreenUniforms(double nowSeconds, bool showcase,
                                                 std::optional<double> animationSeconds) {
  // Also advances the telemetry and holds the live panel uses.
  capture(nowSeconds);
  return uniforms(animationSeconds.value_or(nowSeconds - startTime_), showcase);
}

}  // namespace varnholt::ui::gpu
