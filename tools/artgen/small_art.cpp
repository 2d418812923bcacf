#include "tools/artgen/small_art.h"

#include <cmath>
#include <numbers>

#include "tools/artgen/art_math.h"

namespace varnholt::tools::artgen {
namespace {

constexpr int kSuper = 4;  // samples per pixel side

template <typename Sample>
std::vector<std::uint8_t> supersample(int size, Sample sample) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
  for (int iy = 0; iy < size; ++iy)
    for (int ix = 0; ix < size; ++ix) {
      Rgba acc;
      for (int sy = 0; sy < kSuper; ++sy)
        for (int sx = 0; sx < kSuper; ++sx) {
          const Rgba s = sample(ix + (sx + 0.5f) / kSuper, iy + (sy + 0.5f) / kSuper);
          acc.r += s.r;
          acc.g += s.g;
          acc.b += s.b;
          acc.a += s.a;
        }
      const float n = 1.0f / (kSuper * kSuper);
      std::uint8_t* p = &out[(static_cast<std::size_t>(iy) * size + ix) * 4];
      p[3] = toByte(acc.a * n);
      // Premultiplied colour never exceeds its alpha.
      p[0] = std::min(toByte(acc.r * n), p[3]);
      p[1] = std::min(toByte(acc.g * n), p[3]);
      p[2] = std::min(toByte(acc.b * n), p[3]);
    }
  return out;
}

}  // namespace

std::vector<std::uint8_t> renderKnobCap(int size) {
  const float c = size * 0.5f;
  const float radius = size * 0.5f - 1.0f;
  constexpr float kPi = std::numbers::pi_v<float>;
  const float lightAngle = -0.70f * kPi;  // upper left, y down
  return supersample(size, [&](float x, float y) -> Rgba {
    const float dx = x - c, dy = y - c;
    const float r = std::hypot(dx, dy) / radius;
    if (r >= 1.0f) return {};
    const float theta = std::atan2(dy, dx);
    const float toLight = std::cos(theta - lightAngle);
    Rgb col;
    if (r > 0.84f) {
      // Knurled skirt: 48 ridges, lit on the side facing the light.
      const float ridge = 0.5f + 0.5f * std::cos(theta * 48.0f);
      const float edge = 1.0f - smoothstep(0.955f, 1.0f, r);
      const float k = (0.10f + 0.07f * ridge + 0.05f * toLight) * (0.55f + 0.45f * edge);
      col = Rgb{k * 0.95f, k, k * 1.08f};
    } else if (r > 0.805f) {
      col = Rgb{0.025f, 0.027f, 0.032f};  // groove between skirt and face
    } else {
      // Machined face: concentric tool marks and a conical sheen.
      const float rings = 0.5f + 0.5f * std::sin(r * 230.0f);
      const float marks = hash01(static_cast<int>(r * 90.0f), 3);
      const float sheen = std::pow(std::abs(std::cos(theta - lightAngle)), 6.0f);
      float k = 0.12f + 0.018f * rings + 0.025f * marks + 0.10f * sheen * (0.3f + 0.7f * r);
      // Bevel at the face's rim.
      k += 0.08f * toLight * smoothstep(0.72f, 0.80f, r);
      col = Rgb{k * 0.96f, k, k * 1.07f};
      // Soft highlight towards the upper left.
      const float hx = dx / radius + 0.34f, hy = dy / radius + 0.40f;
      const float glow = std::exp(-(hx * hx + hy * hy) / (2.0f * 0.16f * 0.16f));
      col = col + Rgb{0.30f, 0.31f, 0.33f} * glow;
      // Centre spot where the tool stopped.
      col = col * (1.0f - 0.25f * (1.0f - smoothstep(0.05f, 0.09f, r)));
    }
    return premul(col, 1.0f);
  });
}

std::vector<std::uint8_t> renderTubeEmblem(int size, float verticalStretch) {
  const float s = size / 64.0f;  // drawn on a 64-unit square
  const float mid = size * 0.5f;
  return supersample(size, [&](float px, float py) -> Rgba {
    // Back to the square design: the placement stretches y by verticalStretch.
    const float x = px / s;
    const float y = (mid + (py - mid) * verticalStretch) / s;
    const float aa = 0.6f;
    Rgba out;

    // Base and pins.
    for (float pin : {25.0f, 32.0f, 39.0f}) {
      const float d = sdSegment(x, y, pin, 54.0f, pin, 61.0f) - 1.0f;
      out = over(premul(Rgb{0.72f, 0.72f, 0.75f}, coverage(d, aa)), out);
    }
    const float base = sdRoundRect(x, y, 19, 48, 26, 8, 2.0f);
    out = over(premul(mix(Rgb{0.16f, 0.16f, 0.18f}, Rgb{0.30f, 0.29f, 0.28f}, clamp01((56 - y) / 8)),
                      coverage(base, aa)),
               out);

    // Glass envelope: straight sides with a domed top.
    const float glass = sdRoundRect(x, y, 17, 4, 30, 48, 14.0f);
    const float inside = coverage(glass, aa);
    // Filament glow.
    const float gx = x - 32.0f, gy = y - 29.0f;
    const float glow = std::exp(-(gx * gx * 0.6f + gy * gy * 0.25f) / 60.0f) * inside;
    out = over(premul(Rgb{1.0f, 0.55f, 0.12f}, 0.85f * glow), out);
    out = over(premul(Rgb{0.45f, 0.55f, 0.66f}, 0.16f * inside), out);
    // Anode plate with a slit showing the filament.
    const float plate = sdRoundRect(x, y, 24, 16, 16, 24, 1.5f);
    const float slit = sdRoundRect(x, y, 30.2f, 18, 3.6f, 20, 1.0f);
    out = over(premul(Rgb{0.34f, 0.35f, 0.38f}, coverage(std::max(plate, -slit), aa)), out);
    const float filament = sdSegment(x, y, 32, 20, 32, 37) - 0.9f;
    out = over(premul(Rgb{1.0f, 0.86f, 0.52f}, coverage(filament, aa)), out);
    // Getter mark in the dome and the glass outline with a reflection.
    out = over(premul(Rgb{0.55f, 0.6f, 0.68f}, 0.7f * coverage(sdRoundRect(x, y, 26, 9, 12, 2.4f, 1.2f), aa)), out);
    out = over(premul(Rgb{0.78f, 0.86f, 0.95f}, 0.95f * coverage(std::abs(glass) - 1.1f, aa)), out);
    const float reflection = sdSegment(x, y, 21.5f, 16, 21.5f, 40) - 0.9f;
    out = over(premul(Rgb{0.95f, 0.98f, 1.0f}, 0.55f * coverage(reflection, aa)), out);
    return out;
  });
}

}  // namespace varnholt::tools::artgen
