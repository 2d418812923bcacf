/*
 * Sends pointer events to the canvas and checks what reaches the plugin instance's gesture
 * mailbox: plucks, the bow, the damping finger and the pickup positions. A press chooses the
 * gesture from its button, modifiers, position and the mode in parameter 0; drags then steer it,
 * and a release or detaching the view ends it. The fixture tests go through RootView in window
 * coordinates and read the mailbox afterwards, while the last test drives CanvasGestures alone
 * with canvas-local points.
 */
#include "interaction_test_support.h"

#include "plugin/varnholt_plugin_instance.h"
#include "ui/editor/canvas_gestures.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;
using up::MouseButton;

namespace {

// The canvas sits at 18, 88 (1044 x 322); the tank is its left 600.3 units.
constexpr double kCanvasX = 18, kCanvasY = 88, kTankW = 1044 * 0.575, kCanvasH = 322;
// Turns fractions of the tank into window coordinates: (0.25, 0.75) becomes x 18 + 150.075 =
// 168.075 and y 88 + 241.5 = 329.5.
platform::Point tankPoint(double fx, double fy) { return {kCanvasX + fx * kTankW, kCanvasY + fy * kCanvasH}; }

class TankGestures : public InteractionTest {
 protected:
  void SetUp() override {
    InteractionTest::SetUp();
    // This view is wired to a real instance, so gestures land in its mailbox and not in the
    // recorder gestures_.
    view_ = std::make_unique<RootView>(makeDefaultCallbacks(instance_), 1.0f);
  }
  plugin::GestureMailbox& mail() { return instance_.gestures; }
  plugin::VarnholtPluginInstance instance_;
};

TEST_F(TankGestures, AClickStrikesAndBowsWhereItLandsAndTheReleaseLiftsTheBow) {
  instance_.storePlainValue(0, 1);  // spring: Shift changes nothing here
  const platform::Point p = tankPoint(0.25, 0.75);  // y grows downwards
  view_->handlePointer(press(p.x, p.y, MouseButton::Left, up::kModShift));
  EXPECT_TRUE(mail().pluckPending.load());
  EXPECT_NEAR(mail().pluckX.load(), 0.25, 1e-4);
  EXPECT_NEAR(mail().pluckY.load(), 0.75, 1e-4);
  EXPECT_NEAR(mail().pluckStrength.load(), 2.2, 1e-6);
  EXPECT_TRUE(mail().bowing.load());
  // The codes these tests pin down: 0 idle, 1 bowing, 2 damping, 3 dragging the left pickup, 4
  // dragging the right one.
  EXPECT_EQ(view_->canvasGesture(), 1);
  const platform::Point q = tankPoint(0.5, 0.5);
  view_->handlePointer(drag(q.x, q.y));
  EXPECT_NEAR(mail().bowX.load(), 0.5, 1e-4);
  view_->handlePointer(release(q.x, q.y));
  EXPECT_FALSE(mail().bowing.load());
  EXPECT_EQ(view_->canvasGesture(), 0);
}

TEST_F(TankGestures, ALeftPressOnTheMetersDoesNothingAndARightPressDampsAtTheEdge) {
  // x 700 is 682 from the canvas edge, and 682 / 600.3 = 1.136 tank widths, so the point lies
  // beyond the tank. A left press there is dropped, but a right press still damps, with x held at
  // 0.98.
  const platform::Point meters{700, 250};
  view_->handlePointer(press(meters.x, meters.y));
  view_->handlePointer(release(meters.x, meters.y));
  EXPECT_FALSE(mail().pluckPending.load());
  EXPECT_FALSE(mail().fingerDown.load());  // the release only lifts what may be down
  view_->handlePointer(press(meters.x, meters.y, MouseButton::Right));
  EXPECT_TRUE(mail().fingerDown.load());
  EXPECT_NEAR(mail().fingerX.load(), 0.98, 1e-6);
  EXPECT_EQ(view_->canvasGesture(), 2);
  view_->handlePointer(release(meters.x, meters.y, MouseButton::Right));
  EXPECT_FALSE(mail().fingerDown.load());
}

TEST_F(TankGestures, LeavingTheWindowLiftsBowAndFinger) {
  const platform::Point p = tankPoint(0.3, 0.3);
  view_->handlePointer(press(p.x, p.y));
  // Asserted first, or the checks after detaching would pass even if the bow had never gone down.
  ASSERT_TRUE(mail().bowing.load());
  view_->detachFromParent();  // the release will never come
  EXPECT_FALSE(mail().bowing.load());
  EXPECT_FALSE(mail().fingerDown.load());
  EXPECT_EQ(view_->canvasGesture(), 0);
}

TEST_F(TankGestures, AltDampsLikeTheRightButton) {
  const platform::Point p = tankPoint(0.4, 0.4);
  // Alt replaces the strike and does not add to it, so no pluck may be pending.
  view_->handlePointer(press(p.x, p.y, MouseButton::Left, up::kModAlt));
  EXPECT_TRUE(mail().fingerDown.load());
  EXPECT_FALSE(mail().pluckPending.load());
}

struct PickupCase {
  const char* name;
  double pressX, pressY;  // fractions of the tank
  bool wantRightMoved;
};

class PickupDrags : public TankGestures, public ::testing::WithParamInterface<PickupCase> {};

TEST_P(PickupDrags, ShiftDragInPlateModeMovesTheNearerPickup) {
  const PickupCase& c = GetParam();
  instance_.storePlainValue(0, 2);
  // Pickup positions are fractions of the plate, which spans 0.045 to 0.955 of the tank's width
  // and 0.065 to 0.935 of its height. Pickups at 0.3 and 0.7 therefore sit at 0.318 and 0.682 of
  // the tank.
  instance_.setPickupPositions(0.3, 0.5, 0.7, 0.5);
  const float before[4] = {mail().xL.load(), mail().yL.load(), mail().xR.load(), mail().yR.load()};
  const platform::Point p = tankPoint(c.pressX, c.pressY);
  view_->handlePointer(press(p.x, p.y, MouseButton::Left, up::kModShift));
  EXPECT_FALSE(mail().pluckPending.load());  // nothing is sent on the press
  EXPECT_EQ(view_->canvasGesture(), c.wantRightMoved ? 4 : 3);
  const platform::Point to = tankPoint(0.045 + 0.91 * 0.5, 0.065 + 0.87 * 0.2);  // plate (0.5, 0.2)
  // The pickup goes to the pointer itself, with no grab offset kept: after a press at (0.9, 0.05),
  // far from the right pickup, it still ends at (0.5, 0.2).
  view_->handlePointer(drag(to.x, to.y));
  const float moved[4] = {mail().xL.load(), mail().yL.load(), mail().xR.load(), mail().yR.load()};
  // Index of the x value in {xL, yL, xR, yR}: 0 for the left pair, 2 for the right.
  const int m = c.wantRightMoved ? 2 : 0, kept = c.wantRightMoved ? 0 : 2;
  EXPECT_NEAR(moved[m], 0.5, 1e-4);
  EXPECT_NEAR(moved[m + 1], 0.2, 1e-4);
  EXPECT_FLOAT_EQ(moved[kept], before[kept]);
  EXPECT_FLOAT_EQ(moved[kept + 1], before[kept + 1]);
  view_->handlePointer(release(to.x, to.y));
  EXPECT_EQ(view_->canvasGesture(), 0);
}

// farAboveTheRight presses at plate y (0.05 - 0.065) / 0.87 = -0.017, so a press outside the plate
// still takes the nearer pickup.
INSTANTIATE_TEST_SUITE_P(Cases, PickupDrags,
                         ::testing::Values(PickupCase{"nearTheLeft", 0.3, 0.5, false},
                                           PickupCase{"nearTheRight", 0.72, 0.6, true},
                                           PickupCase{"farAboveTheRight", 0.9, 0.05, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TankGestures, APressOnTheCanvasClosesHelpAndLanguageMenusOnly) {
  view_->setOpenMenu(ToolbarMenu::Language);
  // Mid-tank, where a press would strike if no menu were open; a pending pluck would show that the
  // press had gone through.
  const platform::Point p = tankPoint(0.5, 0.5);
  view_->handlePointer(press(p.x, p.y));
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
  EXPECT_FALSE(mail().pluckPending.load());  // the press only closed the menu
  view_->handlePointer(release(p.x, p.y));
}

TEST(CanvasGestureRules, PositionsStayInsideTheTankEdges) {
  struct Sent {
    // -1 can't be a sent position, so a first press that sends nothing fails the comparison.
    double x = -1, y = -1;
  } sent;
  EditorHostCallbacks cb;
  cb.onPluck = [&](double x, double y, double) { sent = {x, y}; };
  CanvasGestures g;
  const platform::Size canvas{1044, 322};
  const std::pair<platform::Point, Sent> cases[] = {
      {{0, 0}, {0.02, 0.02}},
      {{600.3, 322}, {0.98, 0.98}},
      {{612, 100}, {0.98, 100.0 / 322}},  // just past the tank (1.02 of its width) still strikes
  };
  for (const auto& [at, want] : cases) {
    // These points leave out the 18, 88 canvas offset. 0 is raised to 0.02, while 600.3 / 600.3 =
    // 1 and 612 / 600.3 = 1.0195 are both lowered to 0.98. The release below lets the next case
    // start with no gesture held.
    g.handle(cb, kCanvasLeftPress, at, canvas, 0, 1, {});
    EXPECT_NEAR(sent.x, want.x, 1e-9);
    EXPECT_NEAR(sent.y, want.y, 1e-9);
    g.handle(cb, kCanvasLeftRelease, at, canvas, 0, 1, {});
  }
}

}  // namespace
