/*
 * Builds rectangles, rounded rectangles and ellipses from the virtual path primitives, so a
 * backend gets these shapes without extra code. The add methods append a closed subpath to the
 * current path, so several shapes can share one fill. The fill and stroke helpers begin a new path
 * first and thereby discard one under construction.
 */
#include "ui/platform/canvas2d.h"

#include <algorithm>
#include <numbers>

namespace varnholt::ui::platform {

void Canvas2D::addRect(const Rect& r) {
  moveTo(r.x, r.y);
  lineTo(r.x + r.width, r.y);
  lineTo(r.x + r.width, r.y + r.height);
  lineTo(r.x, r.y + r.height);
  closePath();
}

void Canvas2D::addRoundedRect(const Rect& r, double radius) {
  // Half the shorter side is the limit, so neighbouring corners cannot overlap: a 40 x 10
  // rectangle with radius 8 gets 5.
  const double rad = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2.0);
  if (rad <= 0.0) {
    addRect(r);
    return;
  }
  constexpr double kPi = std::numbers::pi;
  const double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  moveTo(x0 + rad, y0);
  // No lineTo is needed for the edges, since an arc is joined to the current point by a straight
  // line.
  arc(x1 - rad, y0 + rad, rad, -kPi / 2, 0, true);
  arc(x1 - rad, y1 - rad, rad, 0, kPi / 2, true);
  arc(x0 + rad, y1 - rad, rad, kPi / 2, kPi, true);
  arc(x0 + rad, y0 + rad, rad, kPi, 1.5 * kPi, true);
  closePath();
}

void Canvas2D::addEllipse(const Rect& b) {
  // Four cubic quadrants; 0.5523 is the usual circle approximation constant.
  constexpr double k = 0.5522847498;
  const double cx = b.x + b.width / 2, cy = b.y + b.height / 2;
  const double rx = b.width / 2, ry = b.height / 2;
  moveTo(cx + rx, cy);
  curveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  curveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  curveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  curveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  closePath();
}

void Canvas2D::fillRect(const Rect& r, const Color& c) {
  beginPath();
  addRect(r);
  fill(c);
}

void Canvas2D::fillRoundedRect(const Rect& r, double radius, const Color& c) {
  beginPath();
  addRoundedRect(r, radius);
  fill(c);
}

void Canvas2D::strokeRoundedRect(const Rect& r, double radius, const Color& c, double width) {
  beginPath();
  addRoundedRect(r, radius);
  stroke(c, width, LineCap::Butt, LineJoin::Miter);
}

}  // namespace varnholt::ui::platform
