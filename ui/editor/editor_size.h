// The editor's size rule, shared by the root view and the plug view: every
// size is the 1080 x 720 design times one scale within 0.75..2.0, each side
// rounded half away from zero.
#pragma once

namespace varnholt::ui {

inline constexpr int kDesignWidth = 1080;
inline constexpr int kDesignHeight = 720;

struct DesignSize {
  int width = kDesignWidth;
  int height = kDesignHeight;
  bool operator==(const DesignSize&) const = default;
};

// Mean of the two axis ratios, in single precision; non-finite 1, clamped.
float fitScaleToSize(double width, double height);
// Non-finite 1, then clamped to 0.75..2.0.
float repairScale(float scale);
// The design scaled by `scale`, rounded per side.
DesignSize designSizeAt(float scale);

}  // namespace varnholt::ui
