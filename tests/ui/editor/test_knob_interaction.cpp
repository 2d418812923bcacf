/*
 * Follows knob drags from the press to the recorded parameter value. Most tests send events to a
 * root view and read the outcome from the gesture host, which logs begin, change and end calls;
 * the last one calls the drag arithmetic directly. Motion comes in two forms, relative steps while
 * the pointer is locked and absolute positions when it is not, and both must give the same value
 * for the same logical travel.
 */
#include "interaction_test_support.h"

#include "ui/editor/knob_drag.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;
using up::MouseButton;

namespace {

const plugin::ParameterMetadata& meta(unsigned id) { return plugin::getParameterMetadata()[id]; }

// Knob 0 drives parameter 2 (0..30 dB), knob 4 parameter 5 (0.3..10 s).
struct DragCase {
  const char* name;
  int knob;
  MouseButton button;
  std::uint32_t mods;
  double upLogical;  // total upward travel, in ten steps of locked motion
  double wantNorm;
};

class KnobDrags : public InteractionTest, public ::testing::WithParamInterface<std::tuple<DragCase, float>> {};

// A full range takes 175 logical units, or 1750 in fine mode. Starting from the minimum makes the
// final normalized value equal to the travel's share: 87.5 / 175 = 0.5 for a normal drag, 87.5 /
// 1750 = 0.05 for a right-button one.
TEST_P(KnobDrags, UpwardTravelMovesTheValueWhateverTheZoom) {
  const auto& [c, scale] = GetParam();
  make(scale);
  gestures_.params[0] = 1;  // a reverb mode
  const KnobWidgetSpec& k = kKnobs[static_cast<std::size_t>(c.knob)];
  gestures_.params[k.paramId] = meta(k.paramId).minValue;
  const platform::Point at = centreOf(k.knobRect);
  view_->handlePointer(press(at.x, at.y, c.button, c.mods));
  ASSERT_EQ(view_->activeKnobIdx(), c.knob);
  for (int step = 0; step < 10; ++step) {
    platform::LockedMotionEvent m;
    // Positive dy points down, so upward travel is negative: 175 units arrive as ten steps of
    // -17.5.
    m.dy = -c.upLogical / 10;  // already logical: no further division by the zoom
    m.heldButton = c.button;
    view_->handleLockedMotion(m);
  }
  view_->handlePointer(release(at.x, at.y, c.button));
  EXPECT_NEAR(plugin::plainToNormalized(k.paramId, gestures_.lastValue(k.paramId)), c.wantNorm, 1e-9);
  EXPECT_TRUE(gesturesBalanced(gestures_.calls));
  // Ten motions must still form a single gesture, with one begin for the whole drag.
  EXPECT_EQ(gestures_.count('b', k.paramId), 1);
  EXPECT_EQ(view_->activeKnobIdx(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnobDrags,
    ::testing::Combine(
        ::testing::Values(DragCase{"fullRangeIn175", 0, MouseButton::Left, 0, 175, 1.0},
                          DragCase{"beyondStaysAtTheTop", 4, MouseButton::Left, 0, 400, 1.0},
                          DragCase{"shiftGivesATenth", 0, MouseButton::Left, up::kModShift, 175, 0.1},
                          DragCase{"altGivesATenth", 4, MouseButton::Left, up::kModAlt, 175, 0.1},
                          DragCase{"rightDragIsAlwaysFine", 4, MouseButton::Right, 0, 87.5, 0.05},
                          DragCase{"halfWay", 12, MouseButton::Left, 0, 87.5, 0.5}),
        ::testing::Values(0.75f, 1.0f, 2.0f)),
    [](const auto& info) {
      // Test names cannot hold a decimal point, so the scale is turned into a suffix; without it
      // the three runs of one case would share a name.
      const float s = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) + (s < 0.9f ? "At075" : s < 1.5f ? "At1" : "At2");
    });

TEST_F(InteractionTest, AnUnlockedDragMovesByTheDifferenceOfPositions) {
  make(2.0f);  // no window, so no lock: drags arrive as logical positions
  gestures_.params[0] = 1;
  gestures_.params[2] = 0;
  view_->handlePointer(press(57, 470));
  // Half of the 175-unit range, with the second drag event completing it, so parameter 2 ends at
  // its 30 dB maximum even at scale 2.
  view_->handlePointer(drag(57, 470 - 87.5));
  view_->handlePointer(drag(57, 470 - 175));
  view_->handlePointer(drag(57, 470 - 175));  // no motion: no change
  view_->handlePointer(release(57, 295));
  EXPECT_DOUBLE_EQ(gestures_.lastValue(2), 30.0);
  EXPECT_TRUE(gesturesBalanced(gestures_.calls));
}

TEST_F(InteractionTest, DragGuideTextNamesTheKnobValueAndFineTag) {
  make();
  gestures_.params[0] = 1;
  view_->handlePointer(press(57, 470, MouseButton::Right));
  platform::LockedMotionEvent m;
  m.dy = -10;
  m.heldButton = MouseButton::Right;
  view_->handleLockedMotion(m);
  // Read while the button is still held, since this is the text shown during the drag. The title
  // must open the text; the fine tag may stand anywhere in it.
  const std::string& text = view_->hoverHelpText();
  EXPECT_EQ(text.find(i18n::packText(i18n::UiLang::English, i18n::slot::knobTitle(0))), 0u) << text;
  EXPECT_NE(text.find(i18n::packText(i18n::UiLang::English, i18n::slot::kFineTuneTag)), std::string::npos);
}

TEST_F(InteractionTest, DoubleClickGivesTheDefaultAndTwoUndoSteps) {
  make();
  gestures_.params[0] = 1;
  gestures_.params[5] = 9.0;
  const platform::Point at = centreOf(kKnobs[4].knobRect);
  click(at, MouseButton::Left, 0, 1);
  click(at, MouseButton::Left, 0, 2);
  EXPECT_DOUBLE_EQ(gestures_.params[5], meta(5).defaultValue);
  EXPECT_EQ(gestures_.count('b', 5), 2);  // the first click's empty drag, then the reset
  EXPECT_TRUE(gesturesBalanced(gestures_.calls));
}

// The total travel is kept in accum and applied to the fixed start value. For start 0.2 and moves
// 500 then -35, the net 465 is still far below the bottom, so the result stays 0.
TEST(KnobDragArithmetic, AccumulatesTravelAndClampsAtBothEnds) {
  struct Case {
    double start;
    std::vector<double> moves;  // dy, positive downwards
    bool fine;
    double want;
  };
  const Case cases[] = {
      {0.0, {-175}, false, 1.0},
      {0.5, {-50, 50}, false, 0.5},         // back where it began
      {0.2, {500, -35}, false, 0.0},        // travel past the end is kept: coming back takes as long
      {0.0, {-1750}, true, 1.0},
      {1.0, {NAN, 0}, false, 1.0},          // a broken motion moves nothing
  };
  for (const Case& c : cases) {
    double accum = 0.0, n = c.start;
    // Passes the original start each time, not the last result: accum already holds the earlier
    // moves, and they would otherwise count twice.
    for (double dy : c.moves) n = knobDragNormalized(c.start, accum, dy, c.fine);
    EXPECT_NEAR(n, c.want, 1e-12) << c.start;
  }
}

}  // namespace
