/*
 * Builds a shader record from bare telemetry and draws a record synchronously, blocking the caller
 * while a temporary thread makes the canvas and renders.
 */
#include "ui/editor/gpu/offscreen_panel.h"

#include <span>
#include <thread>

namespace varnholt::ui::gpu {

std::vector<std::uint8_t> renderPanelOffscreen(const GPUUniformsV1CPU& block, platform::PixelSize pixels,
                                               const CanvasRenderer::CanvasFactory& factory) {
  std::vector<std::uint8_t> rgba;
  std::thread worker([&] {
    // Created, used and destroyed within the lambda, so the canvas lives entirely on this thread.
    auto canvas = factory();
    if (canvas && canvas->available()) rgba = canvas->render(pixels, std::as_bytes(std::span(&block, 1)));
  });
  // The join orders the worker's write to rgba before the return, so no lock is needed.
  worker.join();
  return rgba;
}

std::shared_ptr<platform::Image> renderPanelImageOffscreen(const GPUUniformsV1CPU& block) {
  const auto rgba = renderPanelOffscreen(block);
  if (rgba.empty()) return nullptr;
  return platform::makeStraightRgbaImage(kExportPanelPixels.width, kExportPanelPixels.height,
                                         static_cast<std::size_t>(kExportPanelPixels.width) * 4, rgba);
}

GPUUniformsV1CPU freshOffscreenUniforms(const dsp::MetalVisualTelemetry& telemetry, const PlainParamReader& readParam,
                                        double animationSeconds, bool showcase) {
  // Holds start at the -90 dB floor, so a peak of -20 is taken over at once; a lower one leaves
  // the floor showing, as the hold time has not run out.
  PeakHoldBallistics holds(0.0);
  holds.update(0.0, {telemetry.inputPeakDbL, telemetry.inputPeakDbR, telemetry.outputPeakDbL,
                     telemetry.outputPeakDbR});
  UniformInputs in;
  in.telemetry = &telemetry;
  in.holds = &holds;
  in.readParam = &readParam;
  in.timeSeconds = animationSeconds;
  in.offscreenShowcase = showcase;
  GPUUniformsV1CPU block;
  fillGpuUniforms(block, in);
  return block;
}

}  // namespace varnholt::ui::gpu
