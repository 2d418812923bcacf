/*
 * Paints an opaque metal plate into a float colour buffer and returns it as bytes. Drawing calls
 * take design units, and one scale taken from the width turns them into pixels, so bevels and
 * grooves keep their proportions at any output size. The brushed base assigns each pixel and must
 * come first; everything after it multiplies or blends what is already there, so the order of the
 * calls shapes the picture. Colours are clamped only in the final conversion to bytes.
 */
#include "tools/artgen/chassis_art.h"

#include <array>
#include <cmath>

#include "tools/artgen/art_math.h"
#include "ui/editor/layout.h"

namespace varnholt::tools::artgen {
namespace {

namespace ui = varnholt::ui;

// Light from the upper left; a unit vector pointing towards the light.
constexpr float kLightX = -0.45f;
constexpr float kLightY = -0.89f;

// Top-left corner, size and corner radius in design units. A radius of half the height gives round
// ends, as in the vent slots with h 3.2 and r 1.6.
struct Box {
  float x, y, w, h, r;
};

class Plate {
 public:
  // The scale depends on the width alone: a height in another ratio than the design's shows less
  // or more of the plate but never stretches it.
  Plate(int width, int height)
      : width_(width), height_(height), scale_(static_cast<float>(width) / ui::layout::kDesignWidth),
        pixels_(static_cast<std::size_t>(width) * height) {}

  // Brushed metal: streaks along x, correlated along y only over a fraction of a unit.
  void brush() {
    for (int iy = 0; iy < height_; ++iy) {
      const float y = (iy + 0.5f) / scale_;
      // Falls from 1.07 at the top edge to 0.93 at the bottom, as if lit from above.
      const float shade = 1.07f - 0.14f * (y / ui::layout::kDesignHeight);
      for (int ix = 0; ix < width_; ++ix) {
        const float x = (ix + 0.5f) / scale_;
        // The weights add up to 1, so streak stays within 0..1. One cell of the first noise spans
        // about 91 units in x but under half a unit in y, which draws it out into lines. The hash
        // term works on pixel rows and runs of 41 pixels, so its grain follows the output size,
        // not the design.
        const float streak = 0.55f * valueNoise(x * 0.011f, y * 2.3f) + 0.30f * valueNoise(x * 0.045f, y * 7.1f) +
                             0.15f * hash01(iy, ix / 41);
        // Both run from -1 to 1 across the 1080 x 720 design, so the corners darken most, to 0.8.
        const float vx = (x - 540.0f) / 540.0f, vy = (y - 360.0f) / 360.0f;
        const float vignette = 1.0f - 0.10f * (vx * vx + vy * vy);
        const float k = shade * vignette * (0.84f + 0.32f * streak);
        at(ix, iy) = Rgb{0.100f, 0.108f, 0.128f} * k;
      }
    }
  }

  // A rounded plate raised above (depth > 0) or sunk into (depth < 0) the
  // surface: tone scales the inside, the bevel catches or loses the light.
  void shape(const Box& b, float tone, float depth, float bevelWidth, float innerShadow = 0.0f) {
    // Antialiasing reaches half a pixel past the edge; without the margin the visited rectangle
    // could cut it off.
    const float margin = 2.0f;
    forEach(b.x - margin, b.y - margin, b.w + 2 * margin, b.h + 2 * margin, [&](float x, float y, Rgb& c) {
      const float d = sdRoundRect(x, y, b.x, b.y, b.w, b.h, b.r);
      const float cov = coverage(d, 1.0f / scale_);
      if (cov <= 0.0f) return;
      float k = 1.0f + (tone - 1.0f) * cov;
      // Outward normal from the distance field's gradient.
      const float e = 0.35f;
      // Central differences, normalised below. In the middle of a shape they can cancel to zero,
      // hence the length test before dividing.
      float nx = sdRoundRect(x + e, y, b.x, b.y, b.w, b.h, b.r) - sdRoundRect(x - e, y, b.x, b.y, b.w, b.h, b.r);
      float ny = sdRoundRect(x, y + e, b.x, b.y, b.w, b.h, b.r) - sdRoundRect(x, y - e, b.x, b.y, b.w, b.h, b.r);
      const float len = std::hypot(nx, ny);
      if (len > 1e-6f) {
        nx /= len;
        ny /= len;
      }
      // Positive means lit. The top edge has normal (0, -1), giving 0.89 when raised and -0.89
      // when sunk, so a sunk shape is dark at the top and lit at the bottom.
      const float facing = (nx * kLightX + ny * kLightY) * (depth > 0 ? 1.0f : -1.0f);
      // Full at the edge, fading to nothing bevelWidth units inside.
      const float band = (1.0f - smoothstep(0.0f, bevelWidth, -d)) * cov;
      k *= 1.0f + std::abs(depth) * facing * band;
      if (innerShadow > 0.0f) {
        // The box loses 1 unit at the left and 3 at the top while its right and bottom edges stay,
        // so the shadow falls below the top and left walls. Under the top wall it is full at the
        // edge and gone 4.5 units down.
        const float shifted = sdRoundRect(x, y, b.x + 1.0f, b.y + 3.0f, b.w - 1.0f, b.h - 3.0f, b.r);
        k *= 1.0f - innerShadow * smoothstep(-1.5f, 3.0f, shifted) * cov;
      }
      c = c * k;
      // Added rather than multiplied, because scaling a very dark tone would hardly show a lit
      // edge.
      if (facing > 0.0f) c = c + Rgb{0.05f, 0.06f, 0.07f} * (facing * band * std::abs(depth));
    });
  }

  // An engraved line: a dark groove with a lit lower lip.
  void seam(float x0, float x1, float y) {
    forEach(x0, y - 1.0f, x1 - x0, 3.0f, [&](float x, float py, Rgb& c) {
      const float groove = coverage(std::abs(py - y) - 0.5f, 1.0f / scale_);
      const float lip = coverage(std::abs(py - (y + 1.0f)) - 0.3f, 1.0f / scale_);
      // Both ends fade out over 6 units, so the line has no hard stops.
      const float fade = smoothstep(x0, x0 + 6.0f, x) * (1.0f - smoothstep(x1 - 6.0f, x1, x));
      c = c * (1.0f - 0.55f * groove * fade) + Rgb{0.05f, 0.055f, 0.065f} * (lip * fade);
    });
  }

  // A domed cross-head screw in a countersink.
  void screw(float cx, float cy, float r, float turn) {
    forEach(cx - r - 1.5f, cy - r - 1.5f, 2 * r + 3.0f, 2 * r + 3.0f, [&](float x, float y, Rgb& c) {
      const float aa = 1.0f / scale_;
      // The countersink is 0.9 units wider than the head and is darkened first; the head then
      // covers all but a thin dark ring.
      const float sink = coverage(sdCircle(x, y, cx, cy, r + 0.9f), aa);
      c = c * (1.0f - 0.6f * sink);
      const float head = coverage(sdCircle(x, y, cx, cy, r), aa);
      if (head <= 0.0f) return;
      const float dx = (x - cx) / r, dy = (y - cy) / r;
      // Height of a unit dome above this point. Rim pixels can lie just outside the radius, where
      // the root would be of a negative number without the clamp.
      const float dz = std::sqrt(std::max(0.0f, 1.0f - dx * dx - dy * dy));
      const float lambert = std::max(0.0f, dx * kLightX * 0.7f + dy * kLightY * 0.7f + dz * 0.7f);
      const float spec = std::pow(std::max(0.0f, dx * kLightX * 0.5f + dy * kLightY * 0.5f + dz * 0.7f), 24.0f);
      Rgb metal = Rgb{0.30f, 0.32f, 0.36f} * (0.25f + 0.85f * lambert) + Rgb{0.5f, 0.52f, 0.55f} * spec;
      const float ca = std::cos(turn), sa = std::sin(turn);
      // Turns the point into the screw's own axes, so the cross can be measured as two upright
      // rounded bars; the smaller distance is their union.
      const float u = (x - cx) * ca + (y - cy) * sa, v = -(x - cx) * sa + (y - cy) * ca;
      const float arm = 0.62f * r, half = 0.13f * r;
      const float cross = std::min(sdRoundRect(u, v, -arm, -half, 2 * arm, 2 * half, half),
                                   sdRoundRect(u, v, -half, -arm, 2 * half, 2 * arm, half));
      metal = mix(metal, Rgb{0.02f, 0.022f, 0.026f}, coverage(cross, aa) * 0.9f);
      c = mix(c, metal, head);
    });
  }

  // A round dimple machined under a knob.
  void dimple(float cx, float cy, float r) {
    forEach(cx - r - 2, cy - r - 2, 2 * r + 4, 2 * r + 4, [&](float x, float y, Rgb& c) {
      const float d = sdCircle(x, y, cx, cy, r);
      const float cov = coverage(d, 1.0f / scale_);
      if (cov <= 0.0f) return;
      const float dx = (x - cx) / r, dy = (y - cy) / r;
      const float rim = (1.0f - smoothstep(0.0f, 2.2f, -d)) * cov;
      // The sunk wall facing the light is the far one: lit at the lower right.
      const float facing = -(dx * kLightX + dy * kLightY);
      // The floor is 0.68. The rim adds up to about 0.55 on the lit side and takes as much away
      // opposite, leaving around 0.15 there, which the lower limit of 0.2 catches.
      float k = 1.0f - 0.32f * cov + 0.55f * facing * rim;
      // The noise varies only with the distance from the centre, which makes concentric tool
      // marks.
      const float ring = valueNoise(std::hypot(x - cx, y - cy) * 3.0f, 0.5f);
      k *= 1.0f + 0.05f * (ring - 0.5f) * cov;
      c = c * std::max(0.2f, k);
    });
  }

  std::vector<std::uint8_t> rgba() const {
    std::vector<std::uint8_t> out(pixels_.size() * 4);
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      out[i * 4 + 0] = toByte(pixels_[i].r);
      out[i * 4 + 1] = toByte(pixels_[i].g);
      out[i * 4 + 2] = toByte(pixels_[i].b);
      out[i * 4 + 3] = 255;
    }
    return out;
  }

 private:
  // No bounds check: the loops in brush and forEach keep the indexes inside the plate.
  Rgb& at(int ix, int iy) { return pixels_[static_cast<std::size_t>(iy) * width_ + ix]; }

  // Calls fn with each pixel's centre in design units and a reference to its colour. The rectangle
  // is rounded outwards and clipped to the plate, so shapes may overhang the edge.
  template <typename Fn>
  void forEach(float x, float y, float w, float h, Fn fn) {
    const int x0 = std::max(0, static_cast<int>(std::floor(x * scale_)));
    const int y0 = std::max(0, static_cast<int>(std::floor(y * scale_)));
    const int x1 = std::min(width_, static_cast<int>(std::ceil((x + w) * scale_)));
    const int y1 = std::min(height_, static_cast<int>(std::ceil((y + h) * scale_)));
    for (int iy = y0; iy < y1; ++iy)
      for (int ix = x0; ix < x1; ++ix) fn((ix + 0.5f) / scale_, (iy + 0.5f) / scale_, at(ix, iy));
  }

  int width_, height_;
  float scale_;
  std::vector<Rgb> pixels_;
};

}  // namespace

std::vector<std::uint8_t> renderChassisBackdrop(int width, int height) {
  Plate p(width, height);
  p.brush();

  // Toolbar and title band, raised.
  p.shape({6, 3, 1068, 42, 7}, 1.10f, 0.9f, 2.0f);
  // Vent slots under the product title.
  for (int k = 0; k < 5; ++k) p.shape({56.0f + 27.5f * k, 29, 22, 3.2f, 1.6f}, 0.35f, -0.8f, 1.0f, 0.4f);
  // Selector strip, sunk.
  p.shape({14, 47, 1052, 34, 6}, 0.78f, -0.8f, 1.6f, 0.35f);
  // Canvas bezel: a raised frame around a dark glass well.
  p.shape({10, 83.5f, 1060, 331, 10}, 1.14f, 1.0f, 3.0f);
  // Drawn over the bezel, so the tones multiply: 1.14 x 0.30 is about 0.34 of the brushed metal.
  p.shape({15, 86, 1050, 326, 6}, 0.30f, -1.0f, 1.5f, 0.6f);
  // Knob row well and the modulation wells.
  p.shape({14, 416, 1052, 134, 8}, 0.74f, -0.9f, 2.0f, 0.45f);
  p.shape({20, 553, 514, 124, 8}, 0.76f, -0.9f, 2.0f, 0.45f);
  p.shape({546, 553, 514, 124, 8}, 0.76f, -0.9f, 2.0f, 0.45f);
  // Guide bar and status strip.
  p.shape({20, 683, 1032, 33, 5}, 0.62f, -0.8f, 1.4f, 0.4f);

  // Centres come from the editor's knob table, so a knob moved there takes its dimple along.
  for (const auto& k : ui::kKnobs) {
    const float cx = k.knobRect.x + k.knobRect.w * 0.5f, cy = k.knobRect.y + k.knobRect.h * 0.5f;
    p.dimple(cx, cy, k.compact ? 29.5f : 32.0f);
  }

  // Each seam lies in a gap between bands, for example 45.5 between the toolbar's lower edge at 45
  // and the selector strip at 47.
  p.seam(20, 1060, 45.5f);
  p.seam(20, 1060, 551.5f);
  p.seam(20, 1060, 680.5f);

  const std::array<std::array<float, 2>, 7> screws{{{8, 64}, {1072, 64}, {8, 482}, {1072, 482},
                                                    {8, 614}, {1072, 614}, {8, 700}}};
  int n = 0;
  // The running index gives each screw its own turn between 0.35 and 1.45 radians, the same on
  // every run.
  for (const auto& s : screws) p.screw(s[0], s[1], 3.6f, 0.35f + 1.1f * hash01(n++, 7));

  return p.rgba();
}

}  // namespace varnholt::tools::artgen
