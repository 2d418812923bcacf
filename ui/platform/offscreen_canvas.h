#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/platform/canvas2d.h"
#include "ui/platform/geometry.h"

namespace varnholt::ui::platform {

// A Canvas2D drawing into memory: pixelSize() device pixels, each logical unit
// `scale` pixels. Starts fully transparent.
class OffscreenCanvas : public Canvas2D {
 public:
  virtual PixelSize pixelSize() const = 0;
  virtual double pixelScale() const = 0;
  // Straight RGBA, 4 bytes per pixel, rows top to bottom, no padding.
  virtual std::vector<std::uint8_t> readRgba() const = 0;
  // Empty on failure.
  virtual std::vector<std::uint8_t> encodePng() const = 0;
  // The current picture as an image (a copy).
  virtual std::shared_ptr<Image> snapshot() const = 0;
};

// Null when the size is not positive or memory runs out.
std::unique_ptr<OffscreenCanvas> createOffscreenCanvas(PixelSize pixels, double scale);

}  // namespace varnholt::ui::platform
