#include <gtest/gtest.h>

#include <string>

#include "ui/editor/gpu/frame_governor.h"

using namespace varnholt::ui::gpu;

namespace {

// Runs the governor against a fake 16 ms frame timer for `seconds` and
// returns the frames started; every frame costs `cost` CPU seconds.
int framesIn(FrameGovernor& g, double& now, double seconds, double cost, bool changing = true) {
  int frames = 0;
  for (const double end = now + seconds; now < end; now += 0.016) {
    if (!g.frameDue(now)) continue;
    g.reportFrameCost(cost);
    g.frameStarted(now, changing);
    ++frames;
  }
  return frames;
}

struct RateCase {
  const char* name;
  double costSeconds;
  bool changing;
  double wantFps, tolerance;
};

class FrameGovernorRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(FrameGovernorRate, KeepsTheFramesInsideTheBudget) {
  FrameGovernor g;
  double now = 0.0;
  framesIn(g, now, 3.0, GetParam().costSeconds, GetParam().changing);  // settle
  const double fps = framesIn(g, now, 10.0, GetParam().costSeconds, GetParam().changing) / 10.0;
  EXPECT_NEAR(fps, GetParam().wantFps, GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameGovernorRate,
    ::testing::Values(
        // A GPU that keeps up: the full 60 (timer ticks of 16 ms meet 16.7 ms frames).
        RateCase{"cheapFramesRunAtSixty", 0.001, true, 60.0, 2.5},
        // Software GL at 1x (50 ms CPU a frame): 0.25 core buys 5 frames a second.
        RateCase{"softwareFramesSlowToTheBudget", 0.050, true, 5.0, 0.6},
        // 200 ms frames would allow 1.25; the floor keeps 2 so meters move.
        RateCase{"veryCostlyFramesStopAtTheFloor", 0.200, true, 2.0, 0.3},
        // Idle (only the clock moves): 0.015 core, 0.5 ms frames may still run 30.
        RateCase{"idleCheapFramesRunFast", 0.0005, false, 30.0, 2.5},
        // Idle on software GL: 50 ms frames within 0.015 core, one frame in 3.3 s.
        RateCase{"idleSoftwareFramesNearlyStop", 0.050, false, 0.3, 0.11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameGovernor, PausedWhileNotVisibleAndDueAtOnceWhenShownAgain) {
  FrameGovernor g;
  double now = 0.0;
  framesIn(g, now, 1.0, 0.05);
  g.setVisible(false);
  EXPECT_EQ(framesIn(g, now, 5.0, 0.05), 0);
  g.setVisible(true);
  EXPECT_TRUE(g.frameDue(now));
}

TEST(FrameGovernor, OneCostlyFrameDoesNotStallTheNext) {
  FrameGovernor g;
  double now = 0.0;
  framesIn(g, now, 2.0, 0.001);
  g.reportFrameCost(1.0);  // a hiccup (page faults, host busy)
  g.frameStarted(now, true);
  // Smoothed, and never more than the floor's half second away.
  EXPECT_LE(g.interval(now), 0.5);
  EXPECT_EQ(g.averageCostSeconds() < 0.3, true);
}

TEST(FrameGovernor, ChangedContentLeavesIdleAtOnce) {
  FrameGovernor g;
  double now = 0.0;
  framesIn(g, now, 3.0, 0.050, false);
  ASSERT_TRUE(g.idle(now));
  g.frameStarted(now, true);
  EXPECT_FALSE(g.idle(now));
  EXPECT_NEAR(g.interval(now), 0.050 / FrameGovernorConfig{}.activeBudgetCores, 0.02);
}

struct ResolutionCase {
  const char* name;
  double fullFrameCpu;
  bool wasReduced, want;
};

class ReducedResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ReducedResolution, SwitchesWithHysteresis) {
  EXPECT_EQ(drawAtReducedResolution(GetParam().fullFrameCpu, 0.25, GetParam().wasReduced), GetParam().want);
}

// At 0.25 core: below 10 fps means frames over 25 ms; back above 14 fps, under 17.9 ms.
INSTANTIATE_TEST_SUITE_P(Cases, ReducedResolution,
                         ::testing::Values(ResolutionCase{"gpuStaysSharp", 0.001, false, false},
                                           ResolutionCase{"softwareTwoXGoesDown", 0.240, false, true},
                                           ResolutionCase{"betweenKeepsFull", 0.020, false, false},
                                           ResolutionCase{"betweenKeepsReduced", 0.020, true, true},
                                           ResolutionCase{"cheapAgainComesBack", 0.015, true, false},
                                           ResolutionCase{"unknownCostStaysFull", 0.0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
