#pragma once

// The knob cap and the valve emblem: small premultiplied RGBA pictures
// (R, G, B, A bytes, alpha last), transparent around the subject.

#include <cstdint>
#include <vector>

namespace varnholt::tools::artgen {

// A knurled, machined cap filling a `size` x `size` square.
std::vector<std::uint8_t> renderKnobCap(int size);

// A small valve. `verticalStretch` is how much the placement will stretch the
// picture vertically (its height/width ratio over the picture's); the drawing
// is squashed by it so the placed emblem keeps its proportions.
std::vector<std::uint8_t> renderTubeEmblem(int size, float verticalStretch);

}  // namespace varnholt::tools::artgen
