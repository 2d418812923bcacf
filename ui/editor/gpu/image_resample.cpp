/*
 * Scales pictures in fixed point: the source positions and weights of the output columns and rows
 * are computed once, then each output pixel blends four source pixels with integer arithmetic.
 */
#include "ui/editor/gpu/image_resample.h"

#include <algorithm>
#include <cmath>

namespace varnholt::ui::gpu {
namespace {

struct Tap {
  int i0, i1;
  // Can reach 256 itself when the fraction rounds up, so it would not fit in a byte.
  std::uint32_t w1;  // weight of i1 in 1/256
};

// Going from 2 to 4 samples, the positions are 0 (clamped from -0.25), 0.25, 0.75 and 1 (clamped
// from 1.25), with w1 of 0, 64, 192 and 0.
std::vector<Tap> taps(int from, int to) {
  std::vector<Tap> t(static_cast<std::size_t>(to));
  const double ratio = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double s = std::clamp((i + 0.5) * ratio - 0.5, 0.0, static_cast<double>(from - 1));
    const int i0 = static_cast<int>(s);
    t[static_cast<std::size_t>(i)] = {i0, std::min(i0 + 1, from - 1),
                                      static_cast<std::uint32_t>(std::lround((s - i0) * 256.0))};
  }
  return t;
}

}  // namespace

std::vector<std::uint8_t> resampleRgbaBilinear(std::span<const std::uint8_t> src, platform::PixelSize from,
                                               platform::PixelSize to) {
  // Must precede taps(), which divides by the target size and clamps to from - 1.
  if (from.width <= 0 || from.height <= 0 || to.width <= 0 || to.height <= 0) return {};
  const std::size_t srcRow = static_cast<std::size_t>(from.width) * 4;
  if (src.size() < srcRow * static_cast<std::size_t>(from.height)) return {};
  const auto xs = taps(from.width, to.width);
  const auto ys = taps(from.height, to.height);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(to.width) * to.height * 4);
  std::uint8_t* dst = out.data();
  for (const Tap& ty : ys) {
    const std::uint8_t* r0 = src.data() + srcRow * static_cast<std::size_t>(ty.i0);
    const std::uint8_t* r1 = src.data() + srcRow * static_cast<std::size_t>(ty.i1);
    const std::uint32_t wy1 = ty.w1, wy0 = 256 - ty.w1;
    for (const Tap& tx : xs) {
      const std::uint32_t wx1 = tx.w1, wx0 = 256 - tx.w1;
      const std::uint8_t* a = r0 + tx.i0 * 4;
      const std::uint8_t* b = r0 + tx.i1 * 4;
      const std::uint8_t* c = r1 + tx.i0 * 4;
      const std::uint8_t* d = r1 + tx.i1 * 4;
      for (int k = 0; k < 4; ++k) {
        // At most 255 * 256; the vertical weights bring the sum to 255 * 65536, which still fits
        // 32 bits. Adding 32768 rounds before the shift drops both weight scales.
        const std::uint32_t top = a[k] * wx0 + b[k] * wx1;
        const std::uint32_t bottom = c[k] * wx0 + d[k] * wx1;
        *dst++ = static_cast<std::uint8_t>((top * wy0 + bottom * wy1 + 32768) >> 16);
      }
    }
  }
  return out;
}

}  // namespace varnholt::ui::gpu
