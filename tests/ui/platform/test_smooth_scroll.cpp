/*
 * Feeds hand-made valuator readings to the scroll tracker and raw XInput 2 masks to the function
 * that unpacks them. The tracker treats valuators as running totals: a first reading sets the
 * baseline and yields no event, later ones yield the difference divided by the axis increment,
 * times kUnitsPerIncrement. Vertical deltas come out negated, horizontal ones do not. Timestamps
 * are arguments in seconds, so the end of a gesture is tested without waiting.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/platform/linux/xi_valuators.h"
#include "ui/platform/smooth_scroll.h"

using namespace varnholt::ui::platform;

namespace {

using Tracker = SmoothScrollTracker;
constexpr int kDevice = 2;
constexpr int kVertical = 3;
constexpr int kHorizontal = 2;

Tracker makeTracker(double increment = 15.0) {
  Tracker t;
  // An axis is its valuator number, whether it is vertical, and the valuator distance that makes
  // one step.
  t.setAxes(kDevice, {{kHorizontal, false, increment}, {kVertical, true, increment}});
  return t;
}

TEST(SmoothScroll, FirstReadingIsABaselineThenDeltasFollowInSteps) {
  Tracker t = makeTracker();
  EXPECT_FALSE(t.motion(kDevice, {{kVertical, 300.0}}, 0.00).has_value());
  auto down = t.motion(kDevice, {{kVertical, 307.5}}, 0.01);  // half a step down
  ASSERT_TRUE(down);
  EXPECT_TRUE(down->precise);
  EXPECT_EQ(down->phase, ScrollPhase::Begin);
  EXPECT_DOUBLE_EQ(down->dy, -0.5 * Tracker::kUnitsPerIncrement);
  EXPECT_DOUBLE_EQ(down->dx, 0.0);
  // Measured from the last reading, not the first: (277.5 - 307.5) / 15 = -2 steps, negated to +2.
  auto up = t.motion(kDevice, {{kVertical, 277.5}}, 0.02);  // two steps up
  ASSERT_TRUE(up);
  EXPECT_EQ(up->phase, ScrollPhase::Changed);
  EXPECT_DOUBLE_EQ(up->dy, 2.0 * Tracker::kUnitsPerIncrement);
}

TEST(SmoothScroll, HorizontalAndVerticalTogether) {
  Tracker t = makeTracker(1.0);
  t.motion(kDevice, {{kHorizontal, 10.0}, {kVertical, 10.0}}, 0.0);
  // Valuator 0 is not a registered scroll axis, so its 999 must not reach either delta.
  auto e = t.motion(kDevice, {{kHorizontal, 11.0}, {kVertical, 10.0}, {0, 999.0}}, 0.01);
  ASSERT_TRUE(e);
  EXPECT_DOUBLE_EQ(e->dx, Tracker::kUnitsPerIncrement);  // right
  EXPECT_DOUBLE_EQ(e->dy, 0.0);
}

TEST(SmoothScroll, GestureEndsAfterSilenceOnly) {
  Tracker t = makeTracker();
  t.motion(kDevice, {{kVertical, 0.0}}, 1.0);
  // Opens the gesture at time 1.0, and silence counts from there: half of kIdleSeconds is too
  // early, exactly kIdleSeconds ends it.
  t.motion(kDevice, {{kVertical, 15.0}}, 1.0);
  EXPECT_TRUE(t.inGesture());
  EXPECT_FALSE(t.idle(1.0 + Tracker::kIdleSeconds * 0.5).has_value());
  auto end = t.idle(1.0 + Tracker::kIdleSeconds);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->phase, ScrollPhase::End);
  EXPECT_DOUBLE_EQ(end->dy, 0.0);
  EXPECT_FALSE(t.idle(5.0).has_value());  // only once
  // The reading of 15 outlives the gesture as baseline, so this move yields an event at once.
  auto again = t.motion(kDevice, {{kVertical, 30.0}}, 6.0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->phase, ScrollPhase::Begin);  // a new gesture
}

TEST(SmoothScroll, ResetReadingsSkipsTheJumpOfAnotherDevice) {
  Tracker t = makeTracker();
  t.motion(kDevice, {{kVertical, 0.0}}, 0.0);
  // Makes 9000 a new baseline; against the old 0 it would count as 600 steps.
  t.resetReadings(kDevice);
  EXPECT_FALSE(t.motion(kDevice, {{kVertical, 9000.0}}, 0.01).has_value());
  auto e = t.motion(kDevice, {{kVertical, 9015.0}}, 0.02);
  ASSERT_TRUE(e);
  EXPECT_DOUBLE_EQ(e->dy, -Tracker::kUnitsPerIncrement);
}

TEST(SmoothScroll, UnknownDevicesAndBrokenReadingsAreIgnored) {
  Tracker t = makeTracker(0.0);  // a zero increment counts as one unit
  EXPECT_FALSE(t.hasAxes(7));
  EXPECT_FALSE(t.motion(7, {{kVertical, 1.0}}, 0.0).has_value());
  t.motion(kDevice, {{kVertical, 1.0}}, 0.0);
  EXPECT_FALSE(t.motion(kDevice, {{kVertical, std::nan("")}}, 0.01).has_value());
  // Sets the baseline to 1 whether the NaN kept or dropped the old one, so the next reading is one
  // unit away in both cases.
  t.motion(kDevice, {{kVertical, 1.0}}, 0.02);
  auto e = t.motion(kDevice, {{kVertical, 2.0}}, 0.03);
  ASSERT_TRUE(e);
  EXPECT_TRUE(std::isfinite(e->dy));
  EXPECT_DOUBLE_EQ(e->dy, -Tracker::kUnitsPerIncrement);
}

}  // namespace

namespace {

using varnholt::ui::platform::linux_backend::valuatorReadings;

TEST(XiValuators, ValuesFollowTheSetBitsInOrder) {
  struct Case {
    std::vector<int> bits;
    std::vector<double> values;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{0, 1}, {10.0, 20.0}},         // pointer motion only
      {{3}, {-45.5}},                 // one scroll axis
      {{0, 1, 2, 3}, {1, 2, 3, 4}},
      {{2, 9, 17}, {7.0, 8.0, 9.0}},  // bits beyond the first mask byte
  };
  for (const auto& c : cases) {
    // Four bytes cover valuators 0 to 31. Values are packed, one for each set bit: valuator 17 is
    // bit 1 of byte 2, yet its value sits at values[2] in the case with bits 2, 9 and 17.
    unsigned char mask[4] = {};
    for (int b : c.bits) XISetMask(mask, b);
    XIValuatorState state{};
    state.mask_len = 4;
    state.mask = mask;
    // The struct wants a non-const pointer and borrows the array, so c.values must outlive state.
    state.values = const_cast<double*>(c.values.data());
    const auto readings = valuatorReadings(state);
    ASSERT_EQ(readings.size(), c.bits.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
      EXPECT_EQ(readings[i].valuator, c.bits[i]);
      EXPECT_DOUBLE_EQ(readings[i].value, c.values[i]);
    }
  }
  XIValuatorState empty{};
  EXPECT_TRUE(valuatorReadings(empty).empty());
}

}  // namespace
