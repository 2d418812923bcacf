/*
 * Checks the images built into the program before any painter relies on them. The backdrop is
 * decoded from PNG, while the knob cap and emblem are raw pixel tables, scanned byte by byte and
 * then handed to the image factory.
 */
#include <gtest/gtest.h>

#include "ui/editor/pbr_assets.h"
#include "ui/platform/image.h"

namespace {

namespace pbr = varnholt::ui::pbr;
namespace up = varnholt::ui::platform;

TEST(PbrAssets, BackdropIsAPngOfTheRenderSize) {
  auto image = up::decodePngImage(pbr::kChassisBackdropPng);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 2160);
  EXPECT_EQ(image->height(), 1440);
}

struct RawCase {
  const char* name;
  // A view of the static table; nothing is copied or owned.
  std::span<const std::uint8_t> bytes;
  int side;
  std::size_t rowBytes;
};

class RawAsset : public ::testing::TestWithParam<RawCase> {};

// Premultiplied data: colour never above alpha, clear corners, solid middle.
TEST_P(RawAsset, IsPremultipliedRgbaWithATransparentSurround) {
  const auto& c = GetParam();
  // Fatal, because the loop and the corner probes index the span without further checks. The next
  // line also requires rows without padding, which lets the loop walk the bytes in steps of four.
  ASSERT_EQ(c.bytes.size(), c.rowBytes * static_cast<std::size_t>(c.side));
  EXPECT_EQ(c.rowBytes, static_cast<std::size_t>(c.side) * 4);
  for (std::size_t i = 0; i < c.bytes.size(); i += 4)
    ASSERT_TRUE(c.bytes[i] <= c.bytes[i + 3] && c.bytes[i + 1] <= c.bytes[i + 3] && c.bytes[i + 2] <= c.bytes[i + 3])
        << "pixel " << i / 4;
  const auto alphaAt = [&](int x, int y) { return c.bytes[static_cast<std::size_t>(y) * c.rowBytes + x * 4 + 3]; };
  EXPECT_EQ(alphaAt(0, 0), 0);
  EXPECT_EQ(alphaAt(c.side - 1, c.side - 1), 0);
  EXPECT_GT(alphaAt(c.side / 2, c.side / 2), 200);
  EXPECT_NE(up::makePremultipliedRgbaImage(c.side, c.side, c.rowBytes, c.bytes), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Images, RawAsset,
    ::testing::Values(RawCase{"knobCap", pbr::kKnobCapPremulRgba, pbr::kKnobCapSide, pbr::kKnobCapRowBytes},
                      RawCase{"tubeEmblem", pbr::kTubeEmblemPremulRgba, pbr::kTubeEmblemSide,
                              pbr::kTubeEmblemRowBytes}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
