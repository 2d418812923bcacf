// Bilinear resampling of straight RGBA pictures; used by the render worker
// when it renders the panel below its display size on software GL.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ui/platform/geometry.h"

namespace varnholt::ui::gpu {

// Resamples `src` (rows top first, no padding) to `to`; pixel centres map onto
// each other, edges clamp. Empty when a size is not positive or `src` is short.
std::vector<std::uint8_t> resampleRgbaBilinear(std::span<const std::uint8_t> src, platform::PixelSize from,
                                               platform::PixelSize to);

}  // namespace varnholt::ui::gpu
