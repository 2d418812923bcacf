#pragma once

// The chassis backdrop: a dark machined rack plate behind the whole
// 1080 x 720 editor canvas, rendered at any pixel size.

#include <cstdint>
#include <vector>

namespace varnholt::tools::artgen {

// Straight RGBA, opaque, rows top to bottom.
std::vector<std::uint8_t> renderChassisBackdrop(int width, int height);

}  // namespace varnholt::tools::artgen
