#include "ui/editor/gpu/canvas_visual.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace varnholt::ui::gpu {
namespace {

bool sameApartFromClock(GPUUniformsV1CPU a, GPUUniformsV1CPU b) {
  a.timeSec = b.timeSec = 0.0f;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

platform::PixelSize panelPixelSize(double scale) {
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

GPUUniformsV1CPU CanvasVisual::uniforms(double nowSeconds, bool showcase) const {
  GPUUniformsV1CPU block;
  UniformInputs in;
  in.telemetry = &telemetry_;
  in.holds = &holds_;
  in.readParam = &sources_.readParam;
  in.timeSeconds = nowSeconds - startTime_;
  in.offscreenShowcase = showcase;
  fillGpuUniforms(block, in);
  return block;
}

bool CanvasVisual::tick(double nowSeconds, double scale, bool visible) {
  bool redraw = false;
  if (renderer_->takeNewest()) {
    renderCostSinceFrame_ += renderer_->lastRenderCpuSeconds();
    redraw = true;
  }
  governor_.setVisible(visible);
  if (!visible) return redraw;
  capture(nowSeconds);
  if (!governor_.frameDue(nowSeconds)) return redraw;

  const GPUUniformsV1CPU block = uniforms(nowSeconds, false);
  const bool changed = !haveLastBlock_ || !sameApartFromClock(block, lastBlock_);
  lastBlock_ = block;
  haveLastBlock_ = true;
  // The previous frame's cost: its render (if one finished) and the 2-D
  // redraw the root reported; without a GPU the redraw alone sets the pace.
  governor_.reportFrameCost(renderCostSinceFrame_ + guiCost_);
  renderCostSinceFrame_ = 0.0;
  guiCost_ = 0.0;
  if (renderer_->state() != CanvasRenderer::State::Unavailable) renderer_->submit(panelPixelSize(scale), block);
  governor_.frameStarted(nowSeconds, changed);
  return true;
}

platform::RgbaPixels CanvasVisual::image() const {
  const CanvasRenderer::FrameImage* img = renderer_->current();
  if (!img || gpuUnavailable()) return {};
  return {img->rgba, img->size};
}

GPUUniformsV1CPU CanvasVisual::showcaseUniforms(double nowSeconds) {
  capture(nowSeconds);
  return uniforms(nowSeconds, true);
}

}  // namespace varnholt::ui::gpu
