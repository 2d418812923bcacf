/*
 * Renders small fragment shaders through a GPU canvas and compares the returned RGBA bytes with
 * values worked out on the CPU. A test creates a canvas from shader source and a uniform block
 * name, checks available(), then hands render() a size and the block's raw bytes; an empty result
 * means that nothing was rendered. Tests skip where no canvas can be had, but the first one skips
 * only when the diagnostics begin with EGL, so a valid shader that is refused shows up there as a
 * failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ui/platform/gpu_canvas.h"

using namespace varnholt::ui::platform;

namespace {

// uv gradient in red and green, blue from the block, alpha 1; a band in the
// lower half shows one of 200 vec4 entries so the whole 3200-byte block matters.
const char* const kShader = R"(
layout(std140) uniform TestBlock {
  vec4 params;       // x: blue level
  vec4 table[200];   // table[i].x: grey level of column band i
};
void main() {
  if (uv.y < 0.5) {
    fragColor = vec4(uv.x, uv.y, params.x, 1.0);
  } else {
    int i = clamp(int(uv.x * 200.0), 0, 199);
    fragColor = vec4(table[i].x, table[i].x, table[i].x, 1.0);
  }
}
)";

// Mirrors the std140 layout of TestBlock: a vec4 takes 16 bytes and a vec4 array has a 16-byte
// stride, so plain float arrays line up without padding, 3216 bytes in all. A change to either
// side must be made in both.
struct Block {
  float params[4];
  float table[200][4];
};

// Searching backwards from position 0 can match at the start alone, which makes this a prefix
// test.
bool deviceMissing(const GpuCanvas& gpu) { return gpu.diagnostics().rfind("EGL", 0) == 0; }

TEST(GpuCanvas, ReadBackMatchesTheShaderFormula) {
  auto gpu = createGpuCanvas(kShader, "TestBlock");
  if (!gpu->available() && deviceMissing(*gpu)) GTEST_SKIP() << gpu->diagnostics();
  ASSERT_TRUE(gpu->available()) << gpu->diagnostics();
  Block block{};
  block.params[0] = 0.25f;
  // Band i holds i / 199, so band 0 is black, band 100 is about 128 and band 199 is white.
  for (int i = 0; i < 200; ++i) block.table[i][0] = static_cast<float>(i) / 199.0f;

  for (const PixelSize size : {PixelSize{200, 64}, PixelSize{333, 17}}) {
    const auto rgba = gpu->render(size, std::as_bytes(std::span(&block, 1)));
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(size.width * size.height * 4));
    // Rows are tightly packed: at width 200, pixel (3, 2) starts at byte (2 * 200 + 3) * 4 = 1612.
    auto px = [&](int x, int y) { return rgba.data() + (static_cast<std::size_t>(y) * size.width + x) * 4; };
    // With 17 rows half is 8, and row 8 has v = 8.5 / 17 = 0.5, which already belongs to the
    // bands; the gradient checks therefore stop at half - 1.
    const int half = size.height / 2;
    for (int y : {0, half / 2, half - 1}) {
      for (int x : {0, size.width / 3, size.width - 1}) {
        // Fragments are evaluated at pixel centres, hence the added half: x = 0 at width 200 gives
        // u = 0.0025, a red level of about 0.64.
        const double u = (x + 0.5) / size.width, v = (y + 0.5) / size.height;
        EXPECT_NEAR(px(x, y)[0], u * 255.0, 1.5) << x << "," << y;
        EXPECT_NEAR(px(x, y)[1], v * 255.0, 1.5) << x << "," << y;  // top rows first
        EXPECT_NEAR(px(x, y)[2], 0.25 * 255.0, 1.5);
        EXPECT_EQ(px(x, y)[3], 255);
      }
    }
    for (int x : {0, size.width / 2, size.width - 1}) {
      // Repeats the shader's band choice. At width 333, x = 166 gives 166.5 / 333 * 200 = 100,
      // right on a band edge; if rounding picks 99 instead, the level moves by about 1.3 and stays
      // within the tolerance.
      const int i = std::clamp(static_cast<int>((x + 0.5) / size.width * 200.0), 0, 199);
      EXPECT_NEAR(px(x, size.height - 1)[0], i / 199.0 * 255.0, 1.5) << "band " << i;
    }
  }
}

TEST(GpuCanvas, EachFrameUsesItsOwnBlock) {
  auto gpu = createGpuCanvas(kShader, "TestBlock");
  if (!gpu->available()) GTEST_SKIP() << gpu->diagnostics();
  Block block{};
  // The level goes up and then down, so a frame drawn with the previous block would miss its value
  // in either direction.
  for (float blue : {0.0f, 1.0f, 0.5f}) {
    block.params[0] = blue;
    const auto rgba = gpu->render({8, 8}, std::as_bytes(std::span(&block, 1)));
    ASSERT_FALSE(rgba.empty());
    EXPECT_NEAR(rgba[2], blue * 255.0f, 1.0f);
  }
  // A short block is padded with zeros instead of reading past its end.
  const float shortBlock[4] = {1.0f, 0, 0, 0};
  // Passes 16 of the 3216 bytes. The first pixel lies in the upper half, where blue depends on
  // params.x alone.
  const auto rgba = gpu->render({8, 8}, std::as_bytes(std::span(shortBlock)));
  ASSERT_FALSE(rgba.empty());
  EXPECT_EQ(rgba[2], 255);
}

struct BrokenCase {
  // Also becomes the suffix of the test name, where GoogleTest accepts letters, digits and
  // underscores.
  const char* name;
  const char* source;
};

class BrokenShader : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenShader, ReportsUnavailableAndRendersNothing) {
  // A plain valid shader separates a machine without a usable GPU from a refused shader; without
  // it, available() being false would prove nothing about the source.
  auto probe = createGpuCanvas("void main() { fragColor = vec4(1.0); }", "");
  if (!probe->available()) GTEST_SKIP() << probe->diagnostics();
  auto gpu = createGpuCanvas(GetParam().source, "TestBlock");
  EXPECT_FALSE(gpu->available());
  EXPECT_FALSE(gpu->diagnostics().empty());
  const float block[4] = {};
  EXPECT_TRUE(gpu->render({16, 16}, std::as_bytes(std::span(block))).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenShader,
    ::testing::Values(BrokenCase{"syntax", "void main() { fragColor = vec4(1.0) }"},
                      BrokenCase{"undeclared", "void main() { fragColor = vec4(nothing); }"},
                      BrokenCase{"noMain", "float f() { return 1.0; }"},
                      BrokenCase{"empty", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GpuCanvas, RefusesUnusableTargetSizes) {
  auto gpu = createGpuCanvas("void main() { fragColor = vec4(1.0); }", "");
  if (!gpu->available()) GTEST_SKIP() << gpu->diagnostics();
  EXPECT_TRUE(gpu->render({0, 10}, {}).empty());
  EXPECT_TRUE(gpu->render({10, -1}, {}).empty());
  EXPECT_TRUE(gpu->render({100000, 10}, {}).empty());
  EXPECT_EQ(gpu->render({3, 2}, {}).size(), 24u);  // still works afterwards
}

TEST(GpuCanvas, SeveralCanvasesLiveSideBySide) {
  auto a = createGpuCanvas("void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }", "");
  auto b = createGpuCanvas("void main() { fragColor = vec4(0.0, 0.0, 1.0, 1.0); }", "");
  if (!a->available() || !b->available()) GTEST_SKIP() << a->diagnostics();
  const auto ra = a->render({4, 4}, {});
  const auto rb = b->render({4, 4}, {});
  // Dropping one canvas between two renders of the other shows that b does not lean on anything a
  // owned.
  a.reset();
  const auto rb2 = b->render({4, 4}, {});
  ASSERT_FALSE(ra.empty());
  ASSERT_FALSE(rb2.empty());
  EXPECT_EQ(ra[0], 255);
  EXPECT_EQ(rb[2], 255);
  EXPECT_EQ(rb2[2], 255);
  EXPECT_EQ(rb2[0], 0);
}

}  // namespace
