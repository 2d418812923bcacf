#pragma once

// The chassis's images: decoded once from the embedded artwork, then kept
// resampled per pixel scale so frames draw them 1:1 (resampling large images
// on every frame costs milliseconds). GUI thread.

#include <memory>

#include "ui/platform/image.h"
#include "ui/platform/offscreen_canvas.h"

namespace varnholt::ui::editor {

struct ChassisArt {
  // Null members are drawn by their fallbacks (flat backdrop fill, no cap or emblem).
  std::shared_ptr<const platform::Image> backdrop;
  std::shared_ptr<const platform::Image> knobCap;
  std::shared_ptr<const platform::Image> tubeEmblem;

  // The embedded artwork, decoded once per process; a member that fails to
  // decode stays null.
  static ChassisArt fromEmbedded();
};

// `image` resampled once into a canvas of `pixels`; null when `image` is null
// or the canvas cannot be made.
std::shared_ptr<const platform::Image> resampleImage(const platform::Image* image, platform::PixelSize pixels);

}  // namespace varnholt::ui::editor
