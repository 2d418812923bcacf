/*
 * Reads a canvas back into plain bytes so that tests can check single pixels or search for the
 * extent of drawn ink. Pixels copies the canvas when it is built, so later drawing does not show
 * in it. viaPng takes the longer way through the encoder and decoder and gives a 0 x 0 result when
 * decoding or creating the second canvas fails.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/platform/image.h"
#include "ui/platform/offscreen_canvas.h"

namespace vuru_test {

// Straight RGBA read-back with pixel access and ink searches.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;

  explicit Pixels(const varnholt::ui::platform::OffscreenCanvas& c)
      : width(c.pixelSize().width), height(c.pixelSize().height), rgba(c.readRgba()) {}
  Pixels(int w, int h, std::vector<std::uint8_t> data) : width(w), height(h), rgba(std::move(data)) {}

  // Rows are tightly packed, four bytes a pixel, from the top left. Coordinates are not checked,
  // so they must lie inside the image.
  const std::uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
  int r(int x, int y) const { return at(x, y)[0]; }
  int g(int x, int y) const { return at(x, y)[1]; }
  int b(int x, int y) const { return at(x, y)[2]; }
  int a(int x, int y) const { return at(x, y)[3]; }

  // Bounding box of pixels darker than `threshold` (luminance) within a region; empty when none.
  struct Box {
    // Starts inside out so the first hit sets all four edges. The edges are inclusive: columns 3
    // to 6 have their centre at 4.5.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
    double centerX() const { return (x0 + x1) / 2.0; }
    double centerY() const { return (y0 + y1) / 2.0; }
  };
  template <typename Pred>
  Box find(Pred isInk, int rx0 = 0, int ry0 = 0, int rx1 = -1, int ry1 = -1) const {
    // A negative right or bottom edge means up to the last column or row.
    if (rx1 < 0) rx1 = width - 1;
    if (ry1 < 0) ry1 = height - 1;
    Box box;
    for (int y = std::max(0, ry0); y <= std::min(ry1, height - 1); ++y)
      for (int x = std::max(0, rx0); x <= std::min(rx1, width - 1); ++x)
        if (isInk(at(x, y))) {
          box.x0 = std::min(box.x0, x);
          box.y0 = std::min(box.y0, y);
          box.x1 = std::max(box.x1, x);
          box.y1 = std::max(box.y1, y);
        }
    return box;
  }
};

// The canvas as a PNG file would show it: encoded, decoded and drawn 1:1.
inline Pixels viaPng(const varnholt::ui::platform::OffscreenCanvas& c) {
  namespace up = varnholt::ui::platform;
  const auto png = c.encodePng();
  auto image = up::decodePngImage(png);
  auto back = up::createOffscreenCanvas(c.pixelSize(), 1.0);
  if (!image || !back) return Pixels(0, 0, {});
  back->drawImage(*image, {0, 0, double(c.pixelSize().width), double(c.pixelSize().height)});
  return Pixels(*back);
}

// Sum below 384 means a mean below 128. Fully transparent pixels do not count, even though their
// colour bytes may be 0.
inline bool dark(const std::uint8_t* p) { return p[3] > 0 && (p[0] + p[1] + p[2]) < 3 * 128; }

}  // namespace vuru_test
