#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/editor/gpu/peak_hold.h"

using varnholt::ui::gpu::PeakHoldBallistics;

namespace {

struct Step {
  double time;     // fake clock, seconds
  float peakDb;    // live peak of input L
  float wantHold;  // hold after the update
};

struct HoldCase {
  const char* name;
  std::vector<Step> steps;
};

class PeakHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(PeakHold, FollowsTheFakeClock) {
  PeakHoldBallistics holds(0.0);
  for (const Step& s : GetParam().steps) {
    holds.update(s.time, {s.peakDb, -90.0f, -90.0f, -90.0f});
    EXPECT_NEAR(holds.holdsDb()[0], s.wantHold, 1e-3) << "t = " << s.time;
  }
}

// Frames 50 ms apart unless stated; the hold rises at once, stays 1.15 s,
// then falls 18 dB/s and never below the live peak.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeakHold,
    ::testing::Values(
        HoldCase{"startsAtTheFloor", {{0.05, -90.0f, -90.0f}}},
        HoldCase{"risesAtOnce", {{0.05, -10.0f, -10.0f}, {0.10, -3.0f, -3.0f}}},
        HoldCase{"staysForTheHoldTime",
                 {{0.05, -10.0f, -10.0f}, {0.10, -60.0f, -10.0f}, {0.60, -60.0f, -10.0f}, {1.15, -60.0f, -10.0f}}},
        // Age passes 1.15 s at the frame of t = 1.25 (age 1.2): that frame falls 0.1 s worth.
        HoldCase{"thenFallsEighteenDecibelsASecond",
                 {{0.05, -10.0f, -10.0f}, {0.15, -60.0f, -10.0f}, {0.25, -60.0f, -10.0f}, {0.35, -60.0f, -10.0f},
                  {0.45, -60.0f, -10.0f}, {0.55, -60.0f, -10.0f}, {0.65, -60.0f, -10.0f}, {0.75, -60.0f, -10.0f},
                  {0.85, -60.0f, -10.0f}, {0.95, -60.0f, -10.0f}, {1.05, -60.0f, -10.0f}, {1.15, -60.0f, -10.0f},
                  {1.25, -60.0f, -11.8f}, {1.35, -60.0f, -13.6f}}},
        HoldCase{"neverFallsBelowTheLivePeak",
                 {{0.05, -10.0f, -10.0f}, {0.15, -11.0f, -10.0f}, {0.25, -11.0f, -10.0f}, {0.35, -11.0f, -10.0f},
                  {0.45, -11.0f, -10.0f}, {0.55, -11.0f, -10.0f}, {0.65, -11.0f, -10.0f}, {0.75, -11.0f, -10.0f},
                  {0.85, -11.0f, -10.0f}, {0.95, -11.0f, -10.0f}, {1.05, -11.0f, -10.0f}, {1.15, -11.0f, -10.0f},
                  {1.25, -11.0f, -11.0f}, {1.35, -11.0f, -11.0f}}},
        // One long gap counts 0.1 s only: the age after 5 s of silence is 0.1, not 5.
        HoldCase{"longGapsAdvanceAtMostATenthOfASecond",
                 {{0.05, -10.0f, -10.0f}, {5.0, -60.0f, -10.0f}, {10.0, -60.0f, -10.0f}}},
        HoldCase{"clockGoingBackwardsCountsOneMillisecond",
                 {{0.05, -10.0f, -10.0f}, {0.0, -60.0f, -10.0f}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PeakHoldMeters, EachMeterHoldsItsOwnPeak) {
  PeakHoldBallistics holds(0.0);
  holds.update(0.05, {-1.0f, -2.0f, -3.0f, -4.0f});
  holds.update(0.10, {-50.0f, -50.0f, -50.0f, -50.0f});
  EXPECT_EQ(holds.holdsDb(), (std::array<float, 4>{-1.0f, -2.0f, -3.0f, -4.0f}));
  EXPECT_NEAR(holds.agesSeconds()[3], 0.05f, 1e-6);
}

}  // namespace
