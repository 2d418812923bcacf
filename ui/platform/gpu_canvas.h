#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/platform/geometry.h"

namespace varnholt::ui::platform {

// One full-screen fragment pipeline on the GPU, rendered offscreen and read back.
//
// The fragment source is GLSL 3.30 core without the #version line. It receives
// `in vec2 uv;` (0,0 top left, 1,1 bottom right) and writes `out vec4 fragColor;`.
// Per-frame data arrives in a std140 uniform block whose name is given at
// creation (bound to binding point 0).
class GpuCanvas {
 public:
  virtual ~GpuCanvas() = default;

  // False when there is no device or the shader failed: render() then does nothing.
  virtual bool available() const = 0;
  // Why it is unavailable (compiler log, missing device); empty when available.
  virtual const std::string& diagnostics() const = 0;
  // Renders one frame of `pixels` with `uniformBlock` as the block's contents
  // and returns straight RGBA rows, top row first. Empty when unavailable or failed.
  virtual std::vector<std::uint8_t> render(PixelSize pixels,
                                           std::span<const std::byte> uniformBlock) = 0;
};

// Never null; check available().
std::unique_ptr<GpuCanvas> createGpuCanvas(std::string_view fragmentSource,
                                           std::string_view uniformBlockName);

}  // namespace varnholt::ui::platform
