/*
 * Converts between window sizes and the editor's single scale.
 */
#include "ui/editor/editor_size.h"

#include <cmath>

#include "plugin/ui_scale.h"

namespace varnholt::ui {

float repairScale(float scale) { return plugin::sanitizeUiScale(scale); }

float fitScaleToSize(double width, double height) {
  // A 1080 x 1080 request has ratios 1.0 and 1.5, so the scale is 1.25 and designSizeAt gives 1350
  // x 900.
  const float s = (static_cast<float>(width) / static_cast<float>(kDesignWidth) +
                   static_cast<float>(height) / static_cast<float>(kDesignHeight)) /
                  2.0f;
  return repairScale(s);
}

DesignSize designSizeAt(float scale) {
  // Nothing is clamped here; pass a scale that repairScale has been through.
  const double s = static_cast<double>(scale);
  return {static_cast<int>(std::lround(s * kDesignWidth)), static_cast<int>(std::lround(s * kDesignHeight))};
}

}  // namespace varnholt::ui
