#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "canvas_test_support.h"
#include "ui/platform/offscreen_canvas.h"

using namespace varnholt::ui::platform;
using vuru_test::Pixels;

// Pixels are read back from each canvas's PNG encoding, as an exported picture shows them.
namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kBlack{0, 0, 0, 1};

struct AlignCase {
  TextAlign align;
  const char* name;
};

class TextAlignment : public ::testing::TestWithParam<AlignCase> {};

TEST_P(TextAlignment, InkSitsWhereTheAlignmentPutsItAndCentredVertically) {
  const Rect box{20, 30, 300, 40};
  auto c = createOffscreenCanvas({340, 100}, 1.0);
  c->clear(kWhite);
  const double drawn = c->drawText("Hello", box, Font{FontFamily::Sans, 700, 20}, kBlack, GetParam().align);
  EXPECT_GT(drawn, 30.0);
  EXPECT_LT(drawn, 100.0);
  const auto ink = vuru_test::viaPng(*c).find(vuru_test::dark);
  ASSERT_FALSE(ink.empty());
  switch (GetParam().align) {
    case TextAlign::Left: EXPECT_NEAR(ink.x0, box.x, 4); break;
    case TextAlign::Right: EXPECT_NEAR(ink.x1, box.x + box.width, 4); break;
    case TextAlign::Center: EXPECT_NEAR(ink.centerX(), box.x + box.width / 2, 3); break;
  }
  // Capital letters without descenders: their ink centre is close to the box centre.
  EXPECT_NEAR(ink.centerY(), box.y + box.height / 2, 4);
  EXPECT_GE(ink.y0, box.y);
  EXPECT_LE(ink.y1, box.y + box.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextAlignment,
                         ::testing::Values(AlignCase{TextAlign::Left, "left"}, AlignCase{TextAlign::Center, "centre"},
                                           AlignCase{TextAlign::Right, "right"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextRendering, TooWideTextEndsInAnEllipsisInsideTheBox) {
  const Rect box{10, 10, 120, 30};
  auto c = createOffscreenCanvas({300, 50}, 1.0);
  c->clear(kWhite);
  const double drawn = c->drawText("MMMMMMMMMMMMMMMMMMMMMMMM", box, Font{FontFamily::Sans, 400, 16}, kBlack,
                                   TextAlign::Left);
  EXPECT_LE(drawn, box.width + 0.5);
  const Pixels p = vuru_test::viaPng(*c);
  const auto ink = p.find(vuru_test::dark);
  ASSERT_FALSE(ink.empty());
  EXPECT_LE(ink.x1, box.x + box.width);
  EXPECT_GT(ink.x1, box.x + box.width * 0.7);  // the box is used, not left empty
  // The last few ink columns are the ellipsis: dots on the baseline, far
  // shorter than the capitals before them.
  const auto tail = p.find(vuru_test::dark, ink.x1 - 3, 0, ink.x1, 49);
  const int capHeight = ink.y1 - ink.y0;
  EXPECT_LT(tail.y1 - tail.y0, capHeight / 3);
  EXPECT_GT(tail.y0, ink.y0 + capHeight / 2);
}

TEST(TextRendering, FittingTextIsNotTruncated) {
  auto c = createOffscreenCanvas({200, 40}, 1.0);
  const Font font{FontFamily::Monospace, 600, 12};
  const double width = c->measureText("0.25 dB", font).width;
  c->clear(kWhite);
  EXPECT_NEAR(c->drawText("0.25 dB", {0, 0, 200, 40}, font, kBlack, TextAlign::Left), width, 0.01);
  // Monospace: every character advances equally.
  EXPECT_NEAR(c->measureText("iiii", font).width, c->measureText("MMMM", font).width, 0.01);
}

TEST(TextRendering, ScaleTwoDoublesTheInk) {
  const Font font{FontFamily::Sans, 400, 14};
  auto one = createOffscreenCanvas({200, 40}, 1.0);
  auto two = createOffscreenCanvas({400, 80}, 2.0);
  for (auto* c : {one.get(), two.get()}) {
    c->clear(kWhite);
    c->drawText("Decay", {0, 0, 200, 40}, font, kBlack, TextAlign::Left);
  }
  const auto a = vuru_test::viaPng(*one).find(vuru_test::dark);
  const auto b = vuru_test::viaPng(*two).find(vuru_test::dark);
  EXPECT_NEAR(b.x1 - b.x0, 2.0 * (a.x1 - a.x0), 3);
}

TEST(TextRendering, ColourEmojiIsDrawnInColour) {
  auto c = createOffscreenCanvas({80, 80}, 1.0);
  c->clear(kWhite);
  c->drawText("\xF0\x9F\x98\x80", {0, 0, 80, 80}, Font{FontFamily::Sans, 400, 48}, kBlack, TextAlign::Center);
  // A grinning face is yellow; a missing-glyph box would be drawn in black.
  const auto yellow = vuru_test::viaPng(*c).find([](const std::uint8_t* p) { return p[0] > 200 && p[1] > 150 && p[2] < 90; });
  ASSERT_FALSE(yellow.empty());
  EXPECT_GT(yellow.x1 - yellow.x0, 20);
  EXPECT_GT(yellow.y1 - yellow.y0, 20);
}

// Horizontal ink bands that run across most of the glyph's width.
int fullWidthBands(const Pixels& p, const Pixels::Box& ink) {
  int bands = 0;
  bool inBand = false;
  for (int y = ink.y0; y <= ink.y1; ++y) {
    int count = 0;
    for (int x = ink.x0; x <= ink.x1; ++x) count += vuru_test::dark(p.at(x, y)) ? 1 : 0;
    const bool full = count >= (ink.x1 - ink.x0 + 1) * 8 / 10;
    if (full && !inBand) ++bands;
    inBand = full;
  }
  return bands;
}

TEST(TextRendering, CjkGlyphIsTheRealCharacterNotAMissingGlyphBox) {
  auto c = createOffscreenCanvas({120, 120}, 1.0);
  c->clear(kWhite);
  // U+65E5 (sun, day): a box split by one middle bar, three full-width bars in all.
  c->drawText("\xE6\x97\xA5", {0, 0, 120, 120}, Font{FontFamily::Sans, 400, 80}, kBlack, TextAlign::Center);
  const Pixels p = vuru_test::viaPng(*c);
  const auto ink = p.find(vuru_test::dark);
  ASSERT_FALSE(ink.empty());
  // The hex box drawn for a missing glyph has two (its top and bottom edges).
  EXPECT_EQ(fullWidthBands(p, ink), 3);
  EXPECT_GT(ink.y1 - ink.y0, 40);
}

TEST(TextRendering, EmptyTextAndEmptyBoxDrawNothing) {
  auto c = createOffscreenCanvas({50, 20}, 1.0);
  const Font font{};
  EXPECT_EQ(c->drawText("", {0, 0, 50, 20}, font, kBlack, TextAlign::Left), 0.0);
  EXPECT_EQ(c->drawText("abc", {0, 0, 0, 20}, font, kBlack, TextAlign::Left), 0.0);
  EXPECT_EQ(c->drawText("abc", {0, 0, std::nan(""), 20}, font, kBlack, TextAlign::Left), 0.0);
  EXPECT_TRUE(vuru_test::viaPng(*c).find([](const std::uint8_t* p) { return p[3] != 0; }).empty());
  // Invalid UTF-8 is drawn as far as it is valid, never crashes.
  c->drawText("ok\xFF\xFE", {0, 0, 50, 20}, font, kBlack, TextAlign::Left);
}

}  // namespace

namespace {

int inkSum(const Pixels& p) {
  int sum = 0;
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) sum += 255 - p.rgba[i];
  return sum;
}

// Interface texts use five weights of one family and three of the monospaced
// one; with a family that only has regular and bold they would collapse, so
// each heavier weight must put down more ink.
TEST(TextFonts, EveryWeightInUseHasItsOwnFace) {
  struct Case { FontFamily family; std::vector<int> weights; };
  const Case cases[] = {{FontFamily::Sans, {400, 500, 600, 700, 900}},
                        {FontFamily::Monospace, {400, 600, 700}}};
  for (const auto& cs : cases) {
    std::vector<int> ink;
    for (int w : cs.weights) {
      auto c = createOffscreenCanvas({420, 40}, 1.0);
      c->clear(kWhite);
      c->drawText("DECAY T60 FEEDBACK", {0, 0, 420, 40}, Font{cs.family, w, 22}, kBlack, TextAlign::Left);
      ink.push_back(inkSum(vuru_test::viaPng(*c)));
    }
    for (std::size_t i = 1; i < ink.size(); ++i)
      EXPECT_GT(ink[i], ink[i - 1] * 21 / 20) << "weight " << cs.weights[i] << " looks like " << cs.weights[i - 1];
  }
}

// Digits carry the emoji property; a font list that names an emoji font can
// make them come out in it, faint and spaced out.
TEST(TextFonts, DigitsComeFromTheTextFace) {
  const auto ink = [](const char* text, FontFamily family) {
    auto c = createOffscreenCanvas({300, 40}, 1.0);
    c->clear(kWhite);
    c->drawText(text, {0, 0, 300, 40}, Font{family, 700, 22}, kBlack, TextAlign::Left);
    return inkSum(vuru_test::viaPng(*c));
  };
  for (FontFamily family : {FontFamily::Sans, FontFamily::Monospace})
    EXPECT_GT(ink("0123456789", family), ink("OBDQPRGSCE", family) / 2) << static_cast<int>(family);
}

TEST(TextFonts, WaveSymbolsHaveAGlyphRatherThanAHexBox) {
  // A character no font holds is drawn as a box of its hex digits, the same
  // width for every four-digit code point.
  auto c = createOffscreenCanvas({10, 10}, 1.0);
  const Font font{FontFamily::Sans, 700, 40};
  const double missing = c->measureText("\xCD\xB8", font).width;  // U+0378, unassigned
  for (const char* symbol : {"\xE2\x8E\x8D", "\xE2\x9F\x8B"}) {
    const double w = c->measureText(symbol, font).width;
    EXPECT_GT(w, 5.0) << symbol;
    EXPECT_GT(std::abs(w - missing), 0.5) << symbol << " is drawn like a missing glyph";
  }
}

// Layouts are reused between draws; a later draw under another transform
// must still be shaped for it.
TEST(TextFonts, ReusedTextFollowsAChangedTransform) {
  auto c = createOffscreenCanvas({400, 200}, 1.0);
  c->clear(kWhite);
  const Rect box{0, 0, 190, 40};
  c->drawText("MMMM", box, Font{FontFamily::Sans, 700, 16}, kBlack, TextAlign::Left);
  c->save();
  c->translate(0, 60);
  c->scale(2, 2);
  c->drawText("MMMM", box, Font{FontFamily::Sans, 700, 16}, kBlack, TextAlign::Left);
  c->restore();
  const Pixels p = vuru_test::viaPng(*c);
  const auto small = p.find(vuru_test::dark, 0, 0, 399, 45);
  const auto large = p.find(vuru_test::dark, 0, 55, 399, 199);
  ASSERT_FALSE(small.empty());
  ASSERT_FALSE(large.empty());
  EXPECT_NEAR(large.x1 - large.x0, 2.0 * (small.x1 - small.x0), 4.0);
}

}  // namespace

namespace {

// Rows of the box that hold ink, grouped into lines separated by empty rows.
std::vector<std::pair<int, int>> inkLines(const Pixels& p, const Rect& box) {
  std::vector<std::pair<int, int>> lines;
  bool inLine = false;
  for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y) {
    bool ink = false;
    for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width) && !ink; ++x) ink = vuru_test::dark(p.at(x, y));
    if (ink && !inLine) lines.push_back({y, y});
    if (ink) lines.back().second = y;
    inLine = ink;
  }
  return lines;
}

TEST(WrappedText, BreaksAtWordsKeepsLinesApartAndCutsWhatDoesNotFit) {
  const Rect box{10, 10, 200, 60};
  auto c = createOffscreenCanvas({240, 120}, 1.0);
  c->clear(kWhite);
  const Font font{FontFamily::Sans, 500, 12};
  const double used =
      c->drawWrappedText("one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
                         "sixteen seventeen eighteen nineteen twenty",
                         box, font, kBlack, 1.2);
  const Pixels p = vuru_test::viaPng(*c);
  const auto lines = inkLines(p, box);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_LE(used, box.height);
  // Nothing below the box: the rest is cut off, not squeezed.
  for (int y = static_cast<int>(box.y + box.height) + 1; y < 120; ++y)
    for (int x = 0; x < 240; ++x) ASSERT_FALSE(vuru_test::dark(p.at(x, y))) << x << "," << y;
  // Line pitch: 1.2 times the font's line height, the same for every line.
  const int pitch = lines[1].first - lines[0].first;
  const double lineHeight = c->measureText("Ag", font).height;
  EXPECT_NEAR(pitch, 1.2 * lineHeight, 2.0);
  EXPECT_NEAR(lines[2].first - lines[1].first, pitch, 1.0);
}

TEST(WrappedText, HangulWordsStayWhole) {
  // Two words; the box fits the first and a little more, never half a word.
  const Font font{FontFamily::Sans, 400, 14};
  auto probe = createOffscreenCanvas({1, 1}, 1.0);
  const double first = probe->measureText("스프링탱크충돌", font).width;
  const Rect box{0, 0, first + 20, 80};
  auto c = createOffscreenCanvas({static_cast<int>(box.width) + 40, 80}, 1.0);
  c->clear(kWhite);
  c->drawWrappedText("스프링탱크충돌 플레이트타격음발생", box, font, kBlack, 1.2);
  const Pixels p = vuru_test::viaPng(*c);
  const auto lines = inkLines(p, box);
  ASSERT_EQ(lines.size(), 2u);
  // The first line ends where its word does: no syllable of the second word joined it.
  Rect firstLine{0, static_cast<double>(lines[0].first), box.width, static_cast<double>(lines[0].second - lines[0].first + 1)};
  int right = -1;
  for (int y = static_cast<int>(firstLine.y); y < static_cast<int>(firstLine.y + firstLine.height); ++y)
    for (int x = 0; x < static_cast<int>(box.width); ++x)
      if (vuru_test::dark(p.at(x, y))) right = std::max(right, x);
  EXPECT_LE(right, first + 2);
}

TEST(CaretGeometry, IndexAndPositionAgreeOnCodePointBoundaries) {
  auto c = createOffscreenCanvas({1, 1}, 1.0);
  const Font font{FontFamily::Monospace, 600, 9.4};
  const std::string text = "4.5 日s";  // 日 is three bytes
  EXPECT_EQ(c->caretIndexAtX(text, font, -50), 0u);
  EXPECT_EQ(c->caretIndexAtX(text, font, 1e9), text.size());
  EXPECT_EQ(c->caretX(text, font, 0), 0.0);
  double previous = -1;
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{7}, text.size()}) {
    const double x = c->caretX(text, font, i);
    EXPECT_GT(x, previous) << i;
    previous = x;
    EXPECT_EQ(c->caretIndexAtX(text, font, x + 0.2), i) << i;  // just right of a caret position is that position
  }
  // Inside the wide character: never a byte in its middle.
  const double mid = (c->caretX(text, font, 4) + c->caretX(text, font, 7)) / 2;
  const std::size_t at = c->caretIndexAtX(text, font, mid);
  EXPECT_TRUE(at == 4 || at == 7) << at;
  EXPECT_EQ(c->caretIndexAtX("", font, 10), 0u);
}

}  // namespace
