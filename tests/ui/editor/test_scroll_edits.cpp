/*
 * Drives the view with scroll events on a hand-set clock and checks how they turn into host edit
 * gestures, then checks the curve that turns a scroll distance into a parameter step. The gesture
 * tests set clock_ before each event, since grouping depends on time, and read the calls recorded
 * in gestures_, where 'b' is a begin and 'e' an end. A group can close through elapsed time, a
 * pointer leave, a trackpad end, a scroll on another knob or destruction of the view. The curve
 * test calls scrollDelta directly and needs no view.
 */
#include "interaction_test_support.h"

#include "ui/editor/scroll_edit_group.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;
using up::ScrollPhase;

namespace {

up::ScrollEvent wheel(double dy, platform::Point at, std::uint32_t mods = 0) {
  up::ScrollEvent e;
  e.position = at;
  e.dy = dy;
  e.modifiers = mods;
  return e;
}
// Trackpad form of wheel(): precise selects the other curve in scrollDelta, and the phase marks
// where a touch begins and ends.
up::ScrollEvent precise(double dy, ScrollPhase phase, platform::Point at) {
  up::ScrollEvent e = wheel(dy, at);
  e.precise = true;
  e.phase = phase;
  return e;
}

// Knob 4 (Decay, parameter 5), its value box included.
const platform::Point kOverDecay{356, 470};
// Same x as kOverDecay, 56 units lower; a scroll here has to open a gesture just as one on the
// dial does.
const platform::Point kOverDecayValueBox{356, 526};
const platform::Point kOverDrive{57, 470};

TEST_F(InteractionTest, TwoSecondsOfScrollingOneKnobGiveFourGroupsEachClosedOnce) {
  make();
  gestures_.params[5] = 0.3;
  // 201 events 10 ms apart, from 100.0 to 102.0. A steady scroll is cut by time though it never
  // pauses: with group starts a fixed time T apart, four groups mean that 3T fits into 2 s and 4T
  // does not, so T lies between 0.5 and about 0.67 s.
  for (int i = 0; i <= 200; ++i) {
    clock_ = 100.0 + 0.01 * i;
    view_->handleScroll(wheel(0.02, kOverDecay));  // a slow wheel: no range end reached
  }
  // The last event came at 102.0, so the tick at 102.7 sees 0.7 s of silence. Without that tick
  // the fourth group would still be open and lack its 'e'.
  clock_ += 0.7;
  view_->frameTick();  // 0.65 s without events closes the last group
  EXPECT_EQ(gestures_.count('b', 5), 4);
  EXPECT_EQ(gestures_.count('e', 5), 4);
  EXPECT_TRUE(gesturesBalanced(gestures_.calls));
}

// One sequence to replay. wantBegins counts begins over all parameters, so a move to a second knob
// adds one. The name becomes part of the test's name and must be unique, with letters, digits or
// underscores only.
struct ScrollCase {
  const char* name;
  std::vector<std::pair<double, up::ScrollEvent>> events;  // time, event
  double idleUntil;  // a frame tick at this time (0: none)
  int wantBegins;
};

class ScrollGestures : public InteractionTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollGestures, EveryPerformLiesInsideOneGesture) {
  const ScrollCase& c = GetParam();
  make();
  gestures_.params[5] = 3.2;
  gestures_.params[2] = 7.5;
  for (const auto& [t, e] : c.events) {
    clock_ = t;
    // A negative x marks a pointer leave instead of a scroll; kLeave is built that way, and its
    // zero distance goes unused.
    if (e.position.x < 0) {
      view_->handlePointer(pointer(up::PointerEventKind::Leave, 0, 0, up::MouseButton::NoButton));
    } else {
      view_->handleScroll(e);
    }
  }
  if (c.idleUntil > 0) {
    clock_ = c.idleUntil;
    view_->frameTick();
  }
  // Must come before the checks: destructionCloses has no tick and no end event, so its closing
  // call is recorded only here.
  view_.reset();  // destruction closes whatever is still open
  EXPECT_TRUE(gesturesBalanced(gestures_.calls));
  int begins = 0;
  for (const GestureCall& g : gestures_.calls) begins += g.kind == 'b' ? 1 : 0;
  EXPECT_EQ(begins, c.wantBegins);
}

const up::ScrollEvent kLeave = wheel(0, {-1, -1});

// In preciseRegroupsAfterTheGroupTime, motion at 0, 0.5 and 0.9 s belongs to one touch yet gives
// two begins, because the touch outlasts the group time; the end at 1.0 closes the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollGestures,
    ::testing::Values(
        ScrollCase{"wheelStepsInOneGroup", {{0, wheel(1, kOverDecay)}, {0.1, wheel(1, kOverDecay)}}, 1, 1},
        ScrollCase{"valueBoxTargetsTheKnob", {{0, wheel(1, kOverDecayValueBox)}}, 1, 1},
        ScrollCase{"anotherKnobClosesTheFirst", {{0, wheel(1, kOverDecay)}, {0.1, wheel(1, kOverDrive)}}, 0, 2},
        ScrollCase{"leavingCloses", {{0, wheel(-1, kOverDecay)}, {0.1, kLeave}}, 0, 1},
        ScrollCase{"destructionCloses", {{0, wheel(-1, kOverDecay)}}, 0, 1},
        // Trackpad: the end event carries no motion and still closes the touch.
        ScrollCase{"preciseEndWithoutMotionCloses",
                   {{0, precise(4, ScrollPhase::Begin, kOverDecay)},
                    {0.02, precise(6, ScrollPhase::Changed, kOverDecay)},
                    {0.14, precise(0, ScrollPhase::End, kOverDecay)}},
                   0, 1},
        ScrollCase{"preciseRegroupsAfterTheGroupTime",
                   {{0, precise(4, ScrollPhase::Begin, kOverDecay)},
                    {0.5, precise(4, ScrollPhase::Changed, kOverDecay)},
                    {0.9, precise(4, ScrollPhase::Changed, kOverDecay)},
                    {1.0, precise(0, ScrollPhase::End, kOverDecay)}},
                   0, 2},
        ScrollCase{"aNewGestureIsANewGroup",
                   {{0, precise(4, ScrollPhase::Begin, kOverDecay)},
                    {0.1, precise(0, ScrollPhase::End, kOverDecay)},
                    {0.2, precise(4, ScrollPhase::Begin, kOverDecay)},
                    {0.3, precise(0, ScrollPhase::End, kOverDecay)}},
                   0, 2},
        ScrollCase{"nothingOffTheKnobs", {{0, wheel(1, {700, 200})}}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InteractionTest, AtTheRangeEndTheEndOfTheGestureStillClosesIt) {
  make();
  // Just under the top: a precise step of 10 is worth 0.0055 + 0.0035 = 0.009, and 0.999 + 0.009
  // passes 1. The second event then has nothing to change, but the gesture must stay open until
  // the end event arrives.
  gestures_.params[5] = plugin::normalizedToPlain(5, 0.999);
  clock_ = 1.0;
  view_->handleScroll(precise(10, ScrollPhase::Begin, kOverDecay));  // reaches the top
  clock_ = 1.02;
  view_->handleScroll(precise(10, ScrollPhase::Changed, kOverDecay));  // nothing left to change
  EXPECT_TRUE(view_->scrollEditGroup().gestureOpen());
  clock_ = 1.1;
  view_->handleScroll(precise(0, ScrollPhase::End, kOverDecay));
  EXPECT_FALSE(view_->scrollEditGroup().gestureOpen());
  EXPECT_EQ(gestures_.count('b', 5), 1);
  EXPECT_TRUE(gesturesBalanced(gestures_.calls));
}

TEST(ScrollDelta, FollowsTheWheelAndTrackpadCurves) {
  struct Case {
    const char* name;
    up::ScrollEvent e;
    double want;
  };
  // Momentum is told apart by momentumPhase, with the ordinary phase left at NoPhase.
  up::ScrollEvent momentumSmall = precise(2, ScrollPhase::NoPhase, {});
  momentumSmall.momentumPhase = ScrollPhase::Changed;
  up::ScrollEvent momentum = precise(10, ScrollPhase::NoPhase, {});
  momentum.momentumPhase = ScrollPhase::Changed;
  // The trackpad curve is a linear part plus a square: 10 gives 0.009. The square stops at 400, so
  // 40 gives 0.022 + 0.014 = 0.036 and not 0.078, with the sign of dy put back. Momentum counts
  // 0.35 of the curve, 0.00315 for 10. Shift cuts a wheel step to an eighth, from 0.012 to 0.0015.
  // A NaN distance must give 0, or it would spread into the parameter value.
  const Case cases[] = {
      {"wheelUp", wheel(1, {}), 0.012},
      {"wheelDownFine", wheel(-1, {}, up::kModShift), -0.0015},
      {"precise", precise(10, ScrollPhase::Changed, {}), 10 * 0.00055 + 100 * 0.000035},
      {"preciseSquareCapped", precise(-40, ScrollPhase::Changed, {}), -(40 * 0.00055 + 400 * 0.000035)},
      {"momentumBelowThreeIgnored", momentumSmall, 0.0},
      {"momentumWeighted", momentum, (10 * 0.00055 + 100 * 0.000035) * 0.35},
      {"brokenDelta", wheel(NAN, {}), 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(scrollDelta(c.e), c.want, 1e-12) << c.name;
}

}  // namespace
