/*
 * Feeds sequences of presses to one counter and checks the count returned for each. A press
 * continues the run when button, place and time are close enough to the press before; otherwise it
 * counts as 1 again.
 */
#include <gtest/gtest.h>

#include "ui/platform/click_counter.h"

using namespace varnholt::ui::platform;

namespace {

struct Press {
  MouseButton button;
  double x, y;
  std::uint32_t timeMs;
  int expectedCount;
};

struct Sequence {
  const char* name;
  std::vector<Press> presses;
};

class ClickCounting : public ::testing::TestWithParam<Sequence> {};

TEST_P(ClickCounting, CountsRepeatsCloseInTimeAndPlace) {
  ClickCounter counter;
  for (const auto& p : GetParam().presses)
    EXPECT_EQ(counter.press(p.button, {p.x, p.y}, p.timeMs), p.expectedCount) << "at t=" << p.timeMs;
}

const auto L = MouseButton::Left;
const auto R = MouseButton::Right;

// The time limit is inclusive: 400 ms still counts, 401 does not. In clockWrap the 32-bit clock
// overflows between the presses, and unsigned subtraction gives 0x110 = 272 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClickCounting,
    ::testing::Values(
        Sequence{"double", {{L, 10, 10, 1000, 1}, {L, 11, 9, 1250, 2}}},
        Sequence{"triple", {{L, 10, 10, 1000, 1}, {L, 10, 10, 1300, 2}, {L, 10, 10, 1600, 3}}},
        Sequence{"tooSlow", {{L, 10, 10, 1000, 1}, {L, 10, 10, 1401, 1}}},
        Sequence{"limitInterval", {{L, 10, 10, 1000, 1}, {L, 10, 10, 1400, 2}}},
        Sequence{"moved", {{L, 10, 10, 1000, 1}, {L, 15, 10, 1100, 1}}},
        Sequence{"otherButton", {{L, 10, 10, 1000, 1}, {R, 10, 10, 1100, 1}, {R, 10, 10, 1200, 2}}},
        Sequence{"clockWrap", {{L, 5, 5, 0xFFFFFF00u, 1}, {L, 5, 5, 0x00000010u, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClickCounter, ResetStartsOver) {
  ClickCounter counter;
  counter.press(MouseButton::Left, {0, 0}, 100);
  counter.reset();
  // Only 50 ms later at the same place, this would be 2 without the reset.
  EXPECT_EQ(counter.press(MouseButton::Left, {0, 0}, 150), 1);
}

}  // namespace
