#pragma once

// Draws the whole chassis (everything but the GPU canvas, the menus and the
// browser) from one ChassisInputs record. Holds per-scale caches so a frame
// mostly copies pictures: the static layer (backdrop, emblem, title, headings,
// grip) and the resampled knob caps, rebuilt only when the pixel scale
// changes; the base layer (static layer plus toolbar and selectors), rebuilt
// when one of those controls changes; and each knob's body (highlight, label,
// dot ring, cap, value box), redrawn when its ring, hover or drag state
// changes. Pointers and value texts are drawn every frame. GUI thread.

#include <array>
#include <memory>
#include <string>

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
  struct KnobBody {
    std::string key;
    std::shared_ptr<const platform::Image> image;
    platform::Rect dest;  // logical, on whole device pixels
  };
  struct ScaleCache {
    double pixelScale = 0.0;
    platform::PixelSize layerPixels{};
    std::shared_ptr<const platform::Image> staticLayer;
    std::shared_ptr<const platform::Image> capMain;
    std::shared_ptr<const platform::Image> capCompact;
    std::string baseKey;
    std::shared_ptr<const platform::Image> baseLayer;
    std::array<KnobBody, 19> knobs;
  };
  ScaleCache& cacheFor(double pixelScale);
  ScaleCache build(double pixelScale) const;
  void paintBase(platform::Canvas2D& c, ScaleCache& cache, const ChassisInputs& in, const ResolvedInputs& r);
  void paintKnobs(platform::Canvas2D& c, ScaleCache& cache, const ChassisInputs& in, const ResolvedInputs& r);

  ChassisArt art_;
  // The live window's scale and the export's (2.0) can alternate.
  std::array<ScaleCache, 2> caches_;
};

}  // namespace varnholt::ui::editor
