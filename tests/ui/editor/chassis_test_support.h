#pragma once

// Renders the chassis at a scale and probes it in design units. The backdrop
// is left out so the flat fallback fill is the known background.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cmath>
#include <memory>
#include <string>

#include "plugin/parameter_table.h"
#include "tests/ui/platform/canvas_test_support.h"
#include "ui/editor/chassis_inputs.h"
#include "ui/editor/chassis_painter.h"

namespace varnholt::ui::editor::test {

struct Rgb {
  double r, g, b;
};

// Background without the backdrop picture.
inline constexpr Rgb kBackground{0.042, 0.049, 0.064};

// `top` with alpha `a` over an opaque `under`.
constexpr Rgb over(Rgb top, double a, Rgb under) {
  return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a)};
}
constexpr Rgb scaled(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }

// Parameter values held by the test; the inputs read them through the getter.
struct Params {
  std::array<double, 30> plain{};
  Params() {
    for (std::uint32_t id = 0; id < plain.size(); ++id) plain[id] = plugin::kMeta[id].defaultValue;
  }
  void setNorm(std::uint32_t id, double n) { plain[id] = plugin::normalizedToPlain(id, n); }
};

inline ChassisInputs inputsReading(const std::shared_ptr<Params>& params) {
  ChassisInputs in;
  in.getPlainParam = [params](std::uint32_t id) { return id < 30 ? params->plain[id] : 0.0; };
  in.hasInstance = true;
  in.presetName = "01. Test Preset";
  in.latencySamples = 114;
  return in;
}

inline ChassisArt artWithoutBackdrop() {
  ChassisArt art = ChassisArt::fromEmbedded();
  art.backdrop = nullptr;
  return art;
}

struct Render {
  double scale;
  vuru_test::Pixels pixels;

  const std::uint8_t* at(double x, double y) const {
    const int px = std::clamp(static_cast<int>(std::floor(x * scale)), 0, pixels.width - 1);
    const int py = std::clamp(static_cast<int>(std::floor(y * scale)), 0, pixels.height - 1);
    return pixels.at(px, py);
  }
  int luminance(double x, double y) const {
    const auto* p = at(x, y);
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
  }
};

inline Render renderChassis(ChassisPainter& painter, const ChassisInputs& in, double scale) {
  const platform::PixelSize size{static_cast<int>(std::lround(1080 * scale)), static_cast<int>(std::lround(720 * scale))};
  auto canvas = platform::createOffscreenCanvas(size, scale);
  if (!canvas) return {scale, vuru_test::Pixels(0, 0, {})};
  painter.paint(*canvas, in, scale);
  return {scale, vuru_test::Pixels(*canvas)};
}

// Colour within `tolerance` per channel (8-bit), with the pixel's value in the message.
inline ::testing::AssertionResult colourNear(const Render& r, double x, double y, Rgb want, int tolerance = 3) {
  const auto* p = r.at(x, y);
  const int wr = static_cast<int>(std::lround(want.r * 255)), wg = static_cast<int>(std::lround(want.g * 255)),
            wb = static_cast<int>(std::lround(want.b * 255));
  if (std::abs(p[0] - wr) <= tolerance && std::abs(p[1] - wg) <= tolerance && std::abs(p[2] - wb) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") x" << r.scale << ": got " << int(p[0]) << ","
                                       << int(p[1]) << "," << int(p[2]) << " want " << wr << "," << wg << "," << wb;
}

// Leaves the picture beside the test binary for a person to look at.
inline void writeForInspection(const Render& r, const std::string& name) {
  auto image = platform::makeStraightRgbaImage(r.pixels.width, r.pixels.height,
                                               static_cast<std::size_t>(r.pixels.width) * 4, r.pixels.rgba);
  auto canvas = platform::createOffscreenCanvas({r.pixels.width, r.pixels.height}, 1.0);
  if (!image || !canvas) return;
  canvas->drawImage(*image, {0, 0, double(r.pixels.width), double(r.pixels.height)});
  const auto png = canvas->encodePng();
  const std::string path = name + "_x" + std::to_string(r.scale) + ".png";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
}

}  // namespace varnholt::ui::editor::test
