/*
 * Draws small scenes on offscreen canvases and compares single pixels with values worked out by
 * hand. A test typically clears to a known colour, draws in logical units, then takes a Pixels
 * snapshot, which must come after the last draw. Sample points are chosen on either side of an
 * edge, so a shift, a wrong direction or a wrong blend changes at least one of them. Image tests
 * also cover the byte layout going in and the PNG going out and back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "canvas_test_support.h"
#include "ui/platform/image.h"
#include "ui/platform/offscreen_canvas.h"

using namespace varnholt::ui::platform;
using vuru_test::Pixels;

namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kBlack{0, 0, 0, 1};

// A null canvas is reported here but still returned.
std::unique_ptr<OffscreenCanvas> canvas(int w, int h, double scale = 1.0) {
  auto c = createOffscreenCanvas({w, h}, scale);
  EXPECT_NE(c, nullptr);
  return c;
}

// The default tolerance of 2 absorbs rounding in blending; samples near curved or soft edges pass
// a larger one.
void expectRgba(const Pixels& p, int x, int y, int r, int g, int b, int a, int tolerance = 2) {
  EXPECT_NEAR(p.r(x, y), r, tolerance) << "red at " << x << "," << y;
  EXPECT_NEAR(p.g(x, y), g, tolerance) << "green at " << x << "," << y;
  EXPECT_NEAR(p.b(x, y), b, tolerance) << "blue at " << x << "," << y;
  EXPECT_NEAR(p.a(x, y), a, tolerance) << "alpha at " << x << "," << y;
}

TEST(Canvas2D, StartsTransparentAndRejectsBadSizes) {
  auto c = canvas(4, 3);
  Pixels p(*c);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(p.a(x, y), 0);
  // A zero width, a zero scale and a NaN scale must each give null instead of a canvas.
  EXPECT_EQ(createOffscreenCanvas({0, 10}, 1.0), nullptr);
  EXPECT_EQ(createOffscreenCanvas({10, 10}, 0.0), nullptr);
  EXPECT_EQ(createOffscreenCanvas({10, 10}, std::nan("")), nullptr);
}

TEST(Canvas2D, LogicalUnitsScaleToPixelsWithYDown) {
  auto c = canvas(100, 80, 2.0);
  c->clear(kWhite);
  c->fillRect({10, 5, 20, 10}, Color{1, 0, 0, 1});  // pixels 20..60 x 10..30
  Pixels p(*c);
  expectRgba(p, 21, 11, 255, 0, 0, 255);
  expectRgba(p, 58, 28, 255, 0, 0, 255);
  expectRgba(p, 61, 20, 255, 255, 255, 255);
  expectRgba(p, 40, 31, 255, 255, 255, 255);
  expectRgba(p, 19, 20, 255, 255, 255, 255);
}

TEST(Canvas2D, AlphaBlendsOverWhatIsBelow) {
  auto c = canvas(20, 20);
  c->clear(kWhite);
  c->fillRect({0, 0, 20, 20}, Color{0, 0, 1, 0.5f});
  c->fillRect({0, 0, 10, 20}, Color{1, 0, 0, 0.25f});
  Pixels p(*c);
  expectRgba(p, 15, 10, 128, 128, 255, 255);
  // Red at a quarter over the (128, 128, 255) of the first blend: red 0.25 * 255 + 0.75 * 128 =
  // 159, green 0.75 * 128 = 96, blue 0.75 * 255 = 191.
  expectRgba(p, 5, 10, 159, 96, 191, 255);
}

TEST(Canvas2D, SaveRestoreTranslateAndClip) {
  auto c = canvas(60, 60);
  c->clear(kWhite);
  c->save();
  c->translate(20, 20);
  c->beginPath();
  c->addRect({0, 0, 10, 10});
  c->clip();
  // After the translation this rectangle covers the whole canvas, so the clip alone limits what is
  // painted.
  c->fillRect({-20, -20, 60, 60}, kBlack);  // only the clipped 20..30 square shows
  c->restore();
  c->fillRect({50, 50, 5, 5}, Color{0, 1, 0, 1});  // clip and translation are gone
  Pixels p(*c);
  expectRgba(p, 25, 25, 0, 0, 0, 255);
  expectRgba(p, 15, 25, 255, 255, 255, 255);
  expectRgba(p, 31, 25, 255, 255, 255, 255);
  expectRgba(p, 52, 52, 0, 255, 0, 255);
}

TEST(Canvas2D, RoundedRectanglesCutTheirCorners) {
  auto c = canvas(60, 60);
  c->clear(kWhite);
  c->fillRoundedRect({10, 10, 40, 40}, 10, kBlack);
  Pixels p(*c);
  // The corner's arc has its centre at (20, 20) and radius 10. The middle of pixel 11 is 12.0 away
  // on the diagonal and stays white; that of pixel 14 is 7.8 away and is filled.
  expectRgba(p, 11, 11, 255, 255, 255, 255, 8);  // corner outside the arc
  expectRgba(p, 30, 11, 0, 0, 0, 255);          // straight top edge
  expectRgba(p, 14, 14, 0, 0, 0, 255, 40);      // inside the arc
  expectRgba(p, 48, 48, 255, 255, 255, 255, 60);
}

TEST(Canvas2D, StrokeCapsAndWidths) {
  auto c = canvas(100, 40);
  c->clear(kWhite);
  for (auto [y, cap] : {std::pair{10.0, LineCap::Butt}, {30.0, LineCap::Round}}) {
    c->beginPath();
    c->moveTo(20, y);
    c->lineTo(80, y);
    c->stroke(kBlack, 8, cap, LineJoin::Round);
  }
  Pixels p(*c);
  expectRgba(p, 50, 10, 0, 0, 0, 255);
  // The line at y = 10 with width 8 covers 6 to 14, so pixel row 14 is the first one below it.
  expectRgba(p, 50, 14, 255, 255, 255, 255, 10);  // half the width above and below
  expectRgba(p, 17, 10, 255, 255, 255, 255);      // a butt cap ends at the point
  expectRgba(p, 17, 30, 0, 0, 0, 255, 10);        // a round cap reaches 4 further
}

TEST(Canvas2D, ArcsTurnClockwiseOnScreenWithAngleIncrease) {
  constexpr double kPi = std::numbers::pi;
  auto c = canvas(100, 100);
  c->clear(kWhite);
  // From 0 (right) clockwise to pi/2 (down in a y-down system): the lower right quarter.
  c->beginPath();
  c->moveTo(50, 50);
  // Starting at the centre and closing the path turns the arc into a wedge. The sample at (70, 70)
  // is about 29 from the centre, well inside the radius of 40.
  c->arc(50, 50, 40, 0, kPi / 2, true);
  c->closePath();
  c->fill(kBlack);
  // Counter-clockwise from 0 to -pi/2: the upper right quarter.
  c->beginPath();
  c->moveTo(50, 50);
  c->arc(50, 50, 40, 0, -kPi / 2, false);
  c->closePath();
  c->fill(Color{1, 0, 0, 1});
  Pixels p(*c);
  expectRgba(p, 70, 70, 0, 0, 0, 255);
  expectRgba(p, 70, 30, 255, 0, 0, 255);
  expectRgba(p, 30, 70, 255, 255, 255, 255);
  expectRgba(p, 30, 30, 255, 255, 255, 255);
}

TEST(Canvas2D, LayerOpacityAppliesToTheGroupOnce) {
  auto c = canvas(20, 10);
  c->clear(kWhite);
  // Both fills stay opaque black within the layer, and the half opacity is applied when the layer
  // is put on the canvas, giving 128. Applied to each fill instead, it would leave about 64.
  c->beginLayer(0.5f);
  c->fillRect({0, 0, 20, 10}, kBlack);
  c->fillRect({0, 0, 20, 10}, kBlack);  // overlapping draws do not darken further
  c->endLayer();
  Pixels p(*c);
  expectRgba(p, 10, 5, 128, 128, 128, 255);
}

TEST(Canvas2D, PremultipliedImagesDrawUprightAndScaled) {
  // 2 x 2: red, green / blue, half-transparent white (premultiplied 128). Rows
  // are 12 bytes apart; the last 4 bytes of each row are padding, not pixels.
  std::vector<std::uint8_t> padded = {255, 0, 0, 255, 0, 255, 0, 255, 7, 7, 7, 7,
                                      0, 0, 255, 255, 128, 128, 128, 128, 7, 7, 7, 7};
  auto image = makePremultipliedRgbaImage(2, 2, 12, padded);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 2);
  auto c = canvas(40, 40);
  c->clear(kBlack);
  // Each source pixel grows to 20 x 20. The samples sit near the outer corners, away from the
  // seams at 20 where scaling may mix neighbours.
  c->drawImage(*image, {0, 0, 40, 40});
  Pixels p(*c);
  expectRgba(p, 2, 2, 255, 0, 0, 255);
  expectRgba(p, 37, 2, 0, 255, 0, 255);
  expectRgba(p, 2, 37, 0, 0, 255, 255);
  // The stored 128 is added as it is; multiplying it by alpha once more would give 64.
  expectRgba(p, 37, 37, 128, 128, 128, 255);  // half white over black
  // The last row needs no padding, so 12 + 8 = 20 bytes are the least that hold the image, and 19
  // is one short.
  EXPECT_EQ(makePremultipliedRgbaImage(2, 2, 12, std::span(padded).first(19)), nullptr);
  // Two pixels take 8 bytes, so rows 7 bytes apart would overlap.
  EXPECT_EQ(makePremultipliedRgbaImage(2, 2, 7, padded), nullptr);
  EXPECT_EQ(makePremultipliedRgbaImage(0, 2, 12, padded), nullptr);
}

TEST(Canvas2D, StraightRgbaImagesArePremultipliedOnTheWayIn) {
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 128, 0, 0, 255, 255};  // half red, blue
  auto image = makeStraightRgbaImage(2, 1, 8, rgba);
  ASSERT_NE(image, nullptr);
  auto c = canvas(20, 10);
  c->clear(kWhite);
  c->drawImage(*image, {0, 0, 20, 10});
  Pixels p(*c);
  // Red at alpha 128 becomes 128 when premultiplied, and the white below adds 127 to each channel:
  // 255, 127, 127.
  expectRgba(p, 2, 5, 255, 127, 127, 255);  // half red over white
  expectRgba(p, 17, 5, 0, 0, 255, 255);
}

TEST(Canvas2D, PngEncodingRoundTripsThroughTheDecoder) {
  auto c = canvas(64, 32, 1.0);
  // No clear here: the canvas stays transparent below the half-opaque yellow, so the round trip
  // has to keep the alpha of 128 and the full colour that goes with it.
  c->fillRect({0, 0, 32, 32}, Color{0.2f, 0.4f, 0.8f, 1});
  c->fillRect({32, 0, 32, 32}, Color{1, 1, 0, 0.5f});
  const auto png = c->encodePng();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 4), (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
  auto image = decodePngImage(png);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 64);
  EXPECT_EQ(image->height(), 32);
  auto back = canvas(64, 32);
  back->drawImage(*image, {0, 0, 64, 32});
  Pixels p(*back);
  expectRgba(p, 10, 10, 51, 102, 204, 255);
  expectRgba(p, 50, 10, 255, 255, 0, 128);
  // Half of a valid file has an intact signature, so the decoder must notice the missing data as
  // well as a wrong start.
  std::vector<std::uint8_t> broken(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  EXPECT_EQ(decodePngImage(broken), nullptr);
  EXPECT_EQ(decodePngImage(std::vector<std::uint8_t>{1, 2, 3}), nullptr);
}

}  // namespace
