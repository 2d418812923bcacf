#pragma once

// Artwork embedded in the editor, generated at build time by tools/artgen.
// Constant data; any thread.

#include <cstdint>
#include <span>

namespace varnholt::ui::pbr {

// PNG, drawn over the whole 1080 x 720 canvas; rendered at twice that so 200 % stays sharp.
inline constexpr int kChassisBackdropPixelWidth = 2160;
inline constexpr int kChassisBackdropPixelHeight = 1440;
extern const std::span<const std::uint8_t> kChassisBackdropPng;

// Premultiplied RGBA (R, G, B, A bytes, alpha last), no row padding.
inline constexpr int kKnobCapSide = 128;
inline constexpr int kKnobCapRowBytes = 512;
extern const std::span<const std::uint8_t> kKnobCapPremulRgba;  // 65,536 bytes

// Drawn into 30 x 33; the art is squashed to suit.
inline constexpr int kTubeEmblemSide = 64;
inline constexpr int kTubeEmblemRowBytes = 256;
extern const std::span<const std::uint8_t> kTubeEmblemPremulRgba;  // 16,384 bytes

}  // namespace varnholt::ui::pbr
