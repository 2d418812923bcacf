/*
 * Checks bilinear RGBA resizing on pictures of a few pixels, where each expected byte can be
 * worked out by hand, and checks that unusable input gives an empty result.
 */
#include <gtest/gtest.h>

#include "ui/editor/gpu/image_resample.h"

using varnholt::ui::gpu::resampleRgbaBilinear;

namespace {

TEST(ImageResample, SameSizeIsACopy) {
  const std::vector<std::uint8_t> src{1, 2, 3, 4, 250, 251, 252, 253};
  EXPECT_EQ(resampleRgbaBilinear(src, {2, 1}, {2, 1}), src);
}

TEST(ImageResample, DoublingBlendsBetweenPixelCentresAndClampsAtTheEdges) {
  // Two pixels: the 4 result centres sit at source x -0.25 (clamped to 0),
  // 0.25, 0.75 and 1.25 (clamped to 1).
  const std::vector<std::uint8_t> src{0, 0, 0, 255, 200, 100, 40, 255};
  const auto out = resampleRgbaBilinear(src, {2, 1}, {4, 2});
  ASSERT_EQ(out.size(), 4u * 2u * 4u);
  // Result pixel 1 has its centre at (1 + 0.5) * 2 / 4 - 0.5 = 0.25, so its red is 200 * 0.25 =
  // 50.
  const int want[4] = {0, 50, 150, 200};  // red channel
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(out[(row * 4 + x) * 4 + 0], want[x]) << x;
      EXPECT_EQ(out[(row * 4 + x) * 4 + 3], 255);
    }
}

TEST(ImageResample, RefusesShortOrEmptyInput) {
  const std::vector<std::uint8_t> src(12, 7);
  EXPECT_TRUE(resampleRgbaBilinear(src, {2, 2}, {4, 4}).empty());  // 16 bytes needed
  EXPECT_TRUE(resampleRgbaBilinear(src, {0, 1}, {4, 4}).empty());
  // Here the 12 bytes do fit the 3 x 1 source, so only the zero target width can cause the
  // refusal.
  EXPECT_TRUE(resampleRgbaBilinear(src, {3, 1}, {0, 4}).empty());
}

}  // namespace
