#pragma once

namespace varnholt::ui::platform {

// Logical units: device pixels divided by the window's scale, y growing downwards.
struct Point {
  double x = 0.0;
  double y = 0.0;
};

struct Size {
  double width = 0.0;
  double height = 0.0;
};

struct Rect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;

  bool contains(Point p) const {
    return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
  }
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

}  // namespace varnholt::ui::platform
