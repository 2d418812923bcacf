// Offscreen renders of the canvas shader for pixel probes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/editor/gpu/gpu_uniforms.h"
#include "ui/editor/gpu/visual_shader.h"
#include "ui/platform/gpu_canvas.h"

namespace varnholt::ui::gpu::test {

struct Rgb {
  double r = 0, g = 0, b = 0;  // 0..1
  double sum() const { return r + g + b; }
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  bool empty() const { return rgba.empty(); }
  // Pixel at fractions of the panel (0,0 top left).
  Rgb at(double u, double v) const {
    const int x = std::clamp(static_cast<int>(u * width), 0, width - 1);
    const int y = std::clamp(static_cast<int>(v * height), 0, height - 1);
    const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
  }
};

// Telemetry-free record with the resting values the panel shows before any audio.
inline GPUUniformsV1CPU restingUniforms() {
  GPUUniformsV1CPU u{};
  u.topology = 2;
  u.pickL_x = 0.3f;
  u.pickL_y = 0.4f;
  u.pickR_x = 0.7f;
  u.pickR_y = 0.6f;
  u.sagVolts = 238.0f;
  for (float* db : {&u.inDbL, &u.inDbR, &u.outDbL, &u.outDbR, &u.inHoldL, &u.inHoldR, &u.outHoldL, &u.outHoldR})
    *db = -90.0f;
  return u;
}

// One shared canvas per test binary: compiling the shader on llvmpipe takes a while.
inline platform::GpuCanvas* sharedCanvas() {
  static std::unique_ptr<platform::GpuCanvas> canvas =
      platform::createGpuCanvas(visualShaderSource(), kGpuUniformsBlockName);
  return canvas.get();
}

inline Picture render(const GPUUniformsV1CPU& u, int width = 1044, int height = 322) {
  Picture pic{width, height, {}};
  pic.rgba = sharedCanvas()->render({width, height}, std::as_bytes(std::span(&u, 1)));
  return pic;
}

#define VURU_REQUIRE_GPU()                                                                  \
  do {                                                                                     \
    auto* gpu = ::varnholt::ui::gpu::test::sharedCanvas();                         \
    if (!gpu->available() && gpu->diagnostics().rfind("EGL", 0) == 0)                      \
      GTEST_SKIP() << gpu->diagnostics();                                                  \
    ASSERT_TRUE(gpu->available()) << gpu->diagnostics();                                   \
  } while (0)

}  // namespace varnholt::ui::gpu::test
