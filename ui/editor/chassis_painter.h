#pragma once

// Draws the whole chassis (everything but the GPU canvas, the menus and the
// browser) from one ChassisInputs record. Holds per-scale caches: the static
// layer (backdrop, emblem, title, headings, grip) and the resampled knob caps,
// rebuilt only when the pixel scale changes. GUI thread.

#include <array>
#include <memory>

#include "ui/editor/chassis_art.h"
#include "ui/editor/chassis_inputs.h"
#include "ui/platform/canvas2d.h"

namespace varnholt::ui::editor {

class ChassisPainter {
 public:
  explicit ChassisPainter(ChassisArt art);
  ChassisPainter();  // with the embedded artwork

  // `c` draws in the 1080 x 720 design units with `pixelScale` device pixels
  // per unit (the canvas's own scale, not a transform added on top).
  void paint(platform::Canvas2D& c, const ChassisInputs& in, double pixelScale);

  // Builds the caches for `pixelScale` ahead of the first frame at that scale.
  void prepare(double pixelScale);

  const ChassisArt& art() const { return art_; }

 private:
  struct ScaleCache {
    double pixelScale = 0.0;
    platform::PixelSize layerPixels{};
    std::shared_ptr<const platform::Image> staticLayer;
    std::shared_ptr<const platform::Image> capMain;
    std::shared_ptr<const platform::Image> capCompact;
  };
  const ScaleCache& cacheFor(double pixelScale);
  ScaleCache build(double pixelScale) const;

  ChassisArt art_;
  // The live window's scale and the export's (2.0) can alternate.
  std::array<ScaleCache, 2> caches_;
};

}  // namespace varnholt::ui::editor
