// One panel frame rendered synchronously for the picture export. The GL work
// runs on a short-lived thread of its own, so the caller's thread (possibly a
// host's GUI thread with its own GL context) is never touched by it.
#pragma once

#include <cstdint>
#include <vector>

#include <memory>

#include "dsp/engine/metal_visual_telemetry.h"
#include "ui/editor/gpu/canvas_renderer.h"
#include "ui/editor/gpu/gpu_uniforms.h"
#include "ui/editor/gpu/uniform_fill.h"
#include "ui/platform/geometry.h"
#include "ui/platform/image.h"

namespace varnholt::ui::gpu {

// Twice the panel's 1044 x 322 design size, whatever the window's zoom.
inline constexpr platform::PixelSize kExportPanelPixels{2088, 644};

// Straight RGBA rows, top row first; empty when the GPU is unavailable or the
// render failed.
std::vector<std::uint8_t> renderPanelOffscreen(const GPUUniformsV1CPU& block,
                                               platform::PixelSize pixels = kExportPanelPixels,
                                               const CanvasRenderer::CanvasFactory& factory =
                                                   CanvasRenderer::panelShaderFactory());

// The same as an image for the chassis drawing; null without a GPU.
std::shared_ptr<platform::Image> renderPanelImageOffscreen(const GPUUniformsV1CPU& block);

// The offscreen record of a panel that has no history: this telemetry and
// holds after one step from the floor (for the showcase picture raised a
// little, as it shows them).
GPUUniformsV1CPU freshOffscreenUniforms(const dsp::MetalVisualTelemetry& telemetry, const PlainParamReader& readParam,
                                        double animationSeconds, bool showcase = true);

}  // namespace varnholt::ui::gpu
