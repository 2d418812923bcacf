#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ui/platform/geometry.h"

namespace varnholt::ui::platform {

class OffscreenCanvas;

// Straight RGBA pixels, e.g. a GPU canvas read-back.
struct RgbaPixels {
  std::span<const std::uint8_t> data;
  PixelSize size;
};

// One picture for the window, bottom to top: the opaque 2-D root layer, the
// GPU image stretched into `gpuRect` (logical units), then transparent 2-D
// layers (overlay, panels). Layers must match the window's pixel size.
struct Frame {
  const OffscreenCanvas* root = nullptr;
  RgbaPixels gpuImage;
  Rect gpuRect;
  std::vector<const OffscreenCanvas*> overlays;
};

}  // namespace varnholt::ui::platform
