/*
 * Checks the path from a size request to the scale, the frame and the message to the host. Every
 * route ends in a frame of 1080 by 720 times one scale, kept between 0.75 and 2.0. Requests come
 * from the host, the zoom menu and pill, a trackpad pinch and the resize corner, and the fake host
 * records the resizes and stored scales that result. Pointer positions are logical, so they depend
 * on the scale in force when the event arrives.
 */
#include <cmath>

#include "root_view_test_support.h"

using namespace varnholt::ui;
using namespace varnholt::ui::test;
using up::MouseButton;

namespace {

// Width and height are what is asked for; the scale and the fitted sides are what must come out.
struct SizeCase {
  const char* name;
  int width, height;
  float scale;
  int fittedWidth, fittedHeight;
};

class ApplyLogicalSize : public RootViewTest, public ::testing::WithParamInterface<SizeCase> {};

// Each side gives its own scale and the two are averaged: 2160 by 720 is 2.0 and 1.0, so 1.5, and
// the frame becomes 1620 by 1080. The view's frame and the host's request must both carry the
// fitted size, not the one asked for.
TEST_P(ApplyLogicalSize, FitsTheAverageScaleAndKeepsThreeToTwo) {
  const SizeCase& c = GetParam();
  makeView();
  view_->applyLogicalSize(c.width, c.height, true);
  EXPECT_FLOAT_EQ(view_->uiScale(), c.scale);
  EXPECT_EQ(view_->frameWidth(), c.fittedWidth);
  EXPECT_EQ(view_->frameHeight(), c.fittedHeight);
  ASSERT_EQ(host_.storedScales.size(), 1u);  // the instance remembers the scale
  EXPECT_FLOAT_EQ(host_.storedScales[0], c.scale);
  ASSERT_EQ(host_.resizes.size(), 1u);
  EXPECT_EQ(host_.resizes[0], (HostRequests::Resize{c.fittedWidth, c.fittedHeight, c.scale}));
}

// The square case averages about 0.926 and 1.389 to 1.157, which gives 1250 by 833.3, and the
// height rounds to 833. Sizes of 100 and 0 fall below the minimum scale, and 5000 averages to
// about 5.8 and is held at 2.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyLogicalSize,
    ::testing::Values(SizeCase{"wideIsAveraged", 2160, 720, 1.5f, 1620, 1080},
                      SizeCase{"tinyClampsToMinimum", 100, 100, 0.75f, 810, 540},
                      SizeCase{"zeroClampsToMinimum", 0, 0, 0.75f, 810, 540},
                      SizeCase{"hugeClampsToMaximum", 5000, 5000, 2.0f, 2160, 1440},
                      SizeCase{"squareRoundsEachSide", 1000, 1000, (1000.f / 1080.f + 1000.f / 720.f) / 2.f, 1250, 833}),
    [](const auto& info) { return std::string(info.param.name); });

// With false as the last argument the size came from the host, and answering it with a resize
// request could make the two sides echo each other. The scale is still stored: 1350 / 1080 is
// 1.25.
TEST_F(RootViewTest, HostDrivenSizesAreNotSentBackToTheHost) {
  makeView();
  view_->applyLogicalSize(1350, 900, false);
  EXPECT_EQ(view_->frameWidth(), 1350);
  EXPECT_TRUE(host_.resizes.empty());
  EXPECT_EQ(host_.storedScales, std::vector<float>{1.25f});
}

TEST_F(RootViewTest, AShowingBrowserFollowsTheSizeAndTheCurrentPreset) {
  makeView();
  view_->showBrowser(false);
  // Changed after the browser was shown, so the browser can only know 7 if applying the size
  // passes it on.
  host_.currentPreset = 7;
  view_->applyLogicalSize(1620, 1080, false);
  EXPECT_TRUE(view_->presetBrowserView().visible());
  EXPECT_FLOAT_EQ(view_->presetBrowserView().scale(), 1.5f);
  EXPECT_EQ(view_->presetBrowserView().activePreset(), 7);
}

// Numbers out of range go to the nearest limit, while NaN and infinity fall back to 1.0. NaN needs
// its own check, since comparisons with it are false and a plain clamp would let it through.
TEST_F(RootViewTest, InitialScaleIsRepaired) {
  for (auto [given, want] : {std::pair{NAN, 1.0f}, std::pair{INFINITY, 1.0f}, std::pair{0.1f, 0.75f},
                             std::pair{9.0f, 2.0f}, std::pair{1.25f, 1.25f}}) {
    makeView(given);
    EXPECT_FLOAT_EQ(view_->uiScale(), want) << given;
    EXPECT_EQ(view_->frameWidth(), static_cast<int>(std::lround(want * 1080.0))) << given;
  }
}

// ---- zoom menu, zoom pill, pinch

constexpr double kZoomPillX = 920, kToolbarY = 24;
// Rows are 24.5 apart from y 70, and the added 11 lands inside the row and off its borders: row 0
// gives 81 and row 5 gives 203.5.
double zoomRowY(int i) { return 70 + 24.5 * i + 11; }

TEST_F(RootViewTest, ZoomMenuRowAppliesItsScaleAndClosesTheMenu) {
  const float scales[] = {0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
  for (int i = 0; i < 6; ++i) {
    makeView();
    // The view is new in each round but the fake host is not, so earlier requests have to be
    // dropped before counting.
    host_.resizes.clear();
    view_->handlePointer(press(kZoomPillX, kToolbarY));
    // Without this release the root view would keep the capture, and the press on the row would
    // not reach the overlay.
    view_->handlePointer(release(kZoomPillX, kToolbarY));
    ASSERT_EQ(view_->openMenu(), ToolbarMenu::Zoom);
    view_->handlePointer(press(900, zoomRowY(i)));
    EXPECT_EQ(view_->capturedTarget(), PressTarget::Overlay);
    view_->handlePointer(release(900, zoomRowY(i)));
    EXPECT_EQ(view_->openMenu(), ToolbarMenu::None) << i;
    const int w = static_cast<int>(std::lround(scales[i] * 1080.0)), h = static_cast<int>(std::lround(scales[i] * 720.0));
    ASSERT_EQ(host_.resizes.size(), 1u) << i;
    EXPECT_EQ(host_.resizes[0], (HostRequests::Resize{w, h, scales[i]})) << i;
  }
}

TEST_F(RootViewTest, PressInsideTheZoomPanelBetweenRowsChangesNothing) {
  makeView();
  view_->setOpenMenu(ToolbarMenu::Zoom);
  view_->handlePointer(press(850, 50));  // panel edge, above the first row
  view_->handlePointer(release(850, 50));
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::Zoom);  // the overlay never closes a menu itself
  EXPECT_TRUE(host_.resizes.empty());
}

TEST_F(RootViewTest, PressOutsideAnOpenMenuOnlyClosesIt) {
  makeView();
  view_->setOpenMenu(ToolbarMenu::Zoom);
  view_->handlePointer(press(1066, 706));  // the resize corner, but a menu was open
  // If the first press had also started a corner drag, this would send a resize request.
  view_->handlePointer(drag(1200, 706));
  view_->handlePointer(release(1200, 706));
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
  EXPECT_TRUE(host_.resizes.empty());
}

TEST_F(RootViewTest, PressOnAnotherPillSwitchesMenusAndTheSamePillCloses) {
  makeView();
  view_->setOpenMenu(ToolbarMenu::Zoom);
  view_->handlePointer(press(990, kToolbarY));  // language pill
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::Language);
  // Released first, so the next press on the pill is a new click and not part of the old capture.
  view_->handlePointer(release(990, kToolbarY));
  view_->handlePointer(press(990, kToolbarY));
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
}

// Starts at 1.75 so that the reset has something to change, and with a menu open to show that the
// right click closes it.
TEST_F(RootViewTest, RightClickOnTheZoomPillResetsToHundredPercent) {
  makeView(1.75f);
  view_->setOpenMenu(ToolbarMenu::Zoom);
  view_->handlePointer(press(kZoomPillX, kToolbarY, MouseButton::Right));
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
  ASSERT_EQ(host_.resizes.size(), 1u);
  EXPECT_EQ(host_.resizes[0], (HostRequests::Resize{1080, 720, 1.0f}));
}

// Width and height are read only when the pinch applies; the ignored cases leave them at 0.
struct PinchCase {
  const char* name;
  float startScale;
  double magnification;
  bool applies;
  int width, height;
};

class Pinch : public RootViewTest, public ::testing::WithParamInterface<PinchCase> {};

TEST_P(Pinch, AppliesChangesAboveTheThresholdOnly) {
  const PinchCase& c = GetParam();
  makeView(c.startScale);
  const std::string before = view_->hoverHelpText();
  view_->handlePinch(c.magnification);
  // An ignored pinch must leave the guide bar alone too, or it would announce a zoom that did not
  // happen.
  if (!c.applies) {
    EXPECT_TRUE(host_.resizes.empty());
    EXPECT_EQ(view_->hoverHelpText(), before);
    return;
  }
  ASSERT_EQ(host_.resizes.size(), 1u);
  EXPECT_EQ(host_.resizes[0].width, c.width);
  EXPECT_EQ(host_.resizes[0].height, c.height);
  char want[160];
  // Built from the scale after the pinch, so the text must show the clamped result and not the
  // requested one.
  std::snprintf(want, sizeof want, "Trackpad Pinch Zoom: %.0f%% (%d × %d) — Right-click zoom pill to reset 100%%",
                static_cast<double>(view_->uiScale()) * 100.0, c.width, c.height);
  EXPECT_EQ(view_->hoverHelpText(), want);
}

// A pinch of 0.1 from 1.0 gives 1.1, or 1188 by 792, and -0.5 is stopped at 0.75. At 2.0 a further
// pinch is held at the same scale, so nothing is sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pinch,
    ::testing::Values(PinchCase{"tinyChangeIgnored", 1.0f, 0.004, false, 0, 0},
                      PinchCase{"grows", 1.0f, 0.1, true, 1188, 792},
                      PinchCase{"shrinksToMinimum", 1.0f, -0.5, true, 810, 540},
                      PinchCase{"atMaximumNothingMoves", 2.0f, 0.2, false, 0, 0},
                      PinchCase{"nonFiniteIgnored", 1.0f, NAN, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- corner drag

struct CornerCase {
  const char* name;
  float scale;
  double dxPixels, dyPixels;  // window pixels, y grows downwards
  int width, height;
};

class CornerDrag : public RootViewTest, public ::testing::WithParamInterface<CornerCase> {};

// The pixel offset is added to the frame's size and both sides are averaged. From 1080 by 720, 108
// to the right gives 1.1 and 1.0, so 1.05 and 1134 by 756; 72 down gives the same. From 1620 by
// 1080, -162 and -108 give 1.35 on both sides, so 1458 by 972.
TEST_P(CornerDrag, RequestsTheAveragedSizeOnEveryDragAndStopsOnRelease) {
  const CornerCase& c = GetParam();
  makeView(c.scale);
  const double s = view_->uiScale();
  view_->handlePointer(press(1066, 706));
  EXPECT_TRUE(view_->resizingCorner());
  // Positions arrive in logical units of the window's current scale.
  view_->handlePointer(drag(1066 + c.dxPixels / s, 706 + c.dyPixels / s));
  ASSERT_EQ(host_.resizes.size(), 1u);
  EXPECT_EQ(host_.resizes[0].width, c.width);
  EXPECT_EQ(host_.resizes[0].height, c.height);
  // Released far from the corner on purpose: the position of a release must not count as one more
  // drag step.
  view_->handlePointer(release(0, 0));
  EXPECT_FALSE(view_->resizingCorner());
  view_->handlePointer(drag(500, 500));
  EXPECT_EQ(host_.resizes.size(), 1u);  // released: no more requests
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CornerDrag,
    ::testing::Values(CornerCase{"rightBy108", 1.0f, 108, 0, 1134, 756},
                      CornerCase{"downBy72GrowsToo", 1.0f, 0, 72, 1134, 756},
                      CornerCase{"upAndLeftShrinks", 1.5f, -162, -108, 1458, 972},
                      CornerCase{"neverBelowMinimum", 1.0f, -900, -900, 810, 540}),
    [](const auto& info) { return std::string(info.param.name); });

// A drag must be measured in window pixels from where it began. After the first step the unmoved
// pointer reads as about 1118 and no longer 1174; taken as a logical distance, that would shrink
// the window again and make it jump between sizes.
TEST_F(RootViewTest, CornerDragFollowsThePointerAcrossItsOwnResizes) {
  makeView();
  view_->handlePointer(press(1066, 706));
  // After the first step the window's scale is 1.05: the same pointer
  // position in pixels reads as a smaller logical position.
  view_->handlePointer(drag(1066 + 108, 706));
  const double s = view_->uiScale();
  view_->handlePointer(drag((1066 + 108) / s, 706 / s));
  ASSERT_EQ(host_.resizes.size(), 2u);
  EXPECT_EQ(host_.resizes[1], host_.resizes[0]);
}

}  // namespace
