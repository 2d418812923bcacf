#pragma once

// Small shading helpers for the build-time artwork: signed distances,
// deterministic hash noise and premultiplied compositing. No clock, no
// random state: the same input always gives the same pixels.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace varnholt::tools::artgen {

struct Rgb {
  float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a * (1.0f - t) + b * t; }

// Premultiplied colour with coverage.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};
inline Rgba over(Rgba top, Rgba under) {
  const float k = 1.0f - top.a;
  return {top.r + under.r * k, top.g + under.g * k, top.b + under.b * k, top.a + under.a * k};
}
inline Rgba premul(Rgb c, float alpha) { return {c.r * alpha, c.g * alpha, c.b * alpha, alpha}; }

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float smoothstep(float e0, float e1, float x) {
  const float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}
// Coverage of a shape with signed distance d (negative inside) for a pixel `aa` wide.
inline float coverage(float d, float aa) { return clamp01(0.5f - d / aa); }

inline float sdCircle(float px, float py, float cx, float cy, float r) {
  return std::hypot(px - cx, py - cy) - r;
}
// Rounded rectangle given by its top-left corner and size.
inline float sdRoundRect(float px, float py, float x, float y, float w, float h, float r) {
  const float hx = w * 0.5f, hy = h * 0.5f;
  const float qx = std::abs(px - (x + hx)) - (hx - r);
  const float qy = std::abs(py - (y + hy)) - (hy - r);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - r;
}
inline float sdSegment(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

inline std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}
// In [0, 1).
inline float hash01(std::int32_t a, std::int32_t b = 0) {
  const std::uint32_t h = hash32(static_cast<std::uint32_t>(a) * 0x9E3779B1U ^ hash32(static_cast<std::uint32_t>(b) + 0x632BE5ABU));
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}
// Smooth value noise in [0, 1).
inline float valueNoise(float x, float y) {
  const float fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
  const float tx = x - fx, ty = y - fy;
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = hash01(ix, iy), b = hash01(ix + 1, iy), c = hash01(ix, iy + 1), d = hash01(ix + 1, iy + 1);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

inline std::uint8_t toByte(float v) {
  return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f));
}

}  // namespace varnholt::tools::artgen
