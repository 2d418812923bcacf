/*
 * Checks where pointer and focus events go once they reach the root view. A press picks the
 * topmost showing component under it, and that target then receives the drags and releases until
 * the last button is up, wherever the pointer moves. The routing table asks for the target
 * directly; the later tests send whole press, drag and release sequences and look at the canvas
 * handler, the active knob or the requests recorded by the fake host. Drags that end without a
 * release, by focus loss or by leaving the window, must still close what the press began.
 */
#include "root_view_test_support.h"

using namespace varnholt::ui;
using namespace varnholt::ui::test;
using up::MouseButton;

namespace {

// What is showing when a press arrives.
struct Showing {
  // The defaults describe a bare view, so a case lists fields up to the last one it needs: {true}
  // is the browser alone.
  bool browser = false;
  ToolbarMenu menu = ToolbarMenu::None;
  bool valueField = false;
};

struct RouteCase {
  const char* name;
  Showing showing;
  double x, y;
  PressTarget want;
};

class PressRouting : public RootViewTest, public ::testing::WithParamInterface<RouteCase> {};

// The setup can show several layers at once, which is what lets a case check their order and not
// just their areas.
TEST_P(PressRouting, TopmostShowingComponentTakesThePress) {
  const RouteCase& c = GetParam();
  makeView();
  if (c.showing.browser) view_->showBrowser(false);
  view_->setOpenMenu(c.showing.menu);
  // The field covers x 25.5 to 89.5 and y 516 to 537. A press at x 30 hits it, and one at x 100 on
  // the same height misses it.
  if (c.showing.valueField) view_->showInlineValueEditor(0, {25.5, 516, 64, 21});
  EXPECT_EQ(view_->pressTargetAt({c.x, c.y}), c.want);
}

// Several cases come in pairs around one border: x 1062 is still canvas and 1062.5 is not, and x
// 847 is just left of the zoom panel. The point 900, 150 appears twice: the zoom panel takes it
// when alone, but the browser takes it when both show, so the browser lies above the overlay.
INSTANTIATE_TEST_SUITE_P(
    Cases, PressRouting,
    ::testing::Values(
        RouteCase{"canvas", {}, 500, 200, PressTarget::Canvas},
        RouteCase{"canvasEdgesAreInside", {}, 1062, 410, PressTarget::Canvas},
        RouteCase{"justOutsideCanvas", {}, 1062.5, 200, PressTarget::Root},
        RouteCase{"toolbar", {}, 920, 24, PressTarget::Root},
        RouteCase{"browserOverCanvas", {true}, 500, 200, PressTarget::Browser},
        RouteCase{"browserFarCorner", {true}, 1000, 676, PressTarget::Browser},
        RouteCase{"outsideBrowserIsRoot", {true}, 40, 700, PressTarget::Root},
        RouteCase{"zoomPanelOverCanvas", {false, ToolbarMenu::Zoom}, 900, 150, PressTarget::Overlay},
        RouteCase{"besideZoomPanelIsCanvas", {false, ToolbarMenu::Zoom}, 847, 150, PressTarget::Canvas},
        RouteCase{"helpPanel", {false, ToolbarMenu::Help}, 742, 44, PressTarget::Overlay},
        RouteCase{"languagePanelBottom", {false, ToolbarMenu::Language}, 1062, 284, PressTarget::Overlay},
        RouteCase{"browserAboveOverlay", {true, ToolbarMenu::Zoom}, 900, 150, PressTarget::Browser},
        RouteCase{"valueFieldAboveAll", {true, ToolbarMenu::None, true}, 30, 520, PressTarget::ValueField},
        RouteCase{"besideValueField", {false, ToolbarMenu::None, true}, 100, 520, PressTarget::Root}),
    [](const auto& info) { return std::string(info.param.name); });

// The press decides the target once. If events were routed by position, the drags outside the
// canvas would be missing from the list. The right button then repeats this with points beyond the
// window, one of them negative.
TEST_F(RootViewTest, TheTargetOfAPressGetsItsDragsAndRelease) {
  makeView();
  std::vector<int> phases;
  view_->canvasView().setMouseHandler([&](const up::PointerEvent&, int phase) { phases.push_back(phase); });
  view_->handlePointer(press(500, 200));
  view_->handlePointer(drag(1070, 710));  // far outside the canvas: still the canvas's
  view_->handlePointer(drag(5, 5));
  view_->handlePointer(release(5, 5));
  view_->handlePointer(press(600, 300, MouseButton::Right));
  view_->handlePointer(drag(2000, -50, MouseButton::Right));
  view_->handlePointer(release(2000, -50, MouseButton::Right));
  EXPECT_EQ(phases, (std::vector<int>{kCanvasLeftPress, kCanvasLeftDrag, kCanvasLeftDrag, kCanvasLeftRelease,
                                      kCanvasRightPress, kCanvasRightDrag, kCanvasRightRelease}));
  EXPECT_EQ(view_->capturedTarget(), PressTarget::None);
}

TEST_F(RootViewTest, ARootPressKeepsItsDragsOffTheCanvas) {
  makeView();
  int canvasEvents = 0;
  view_->canvasView().setMouseHandler([&](const up::PointerEvent&, int) { ++canvasEvents; });
  // Lands on the resize corner, so the root view owns the whole drag although the next two events
  // lie over the canvas.
  view_->handlePointer(press(1066, 706));
  view_->handlePointer(drag(500, 200));  // over the canvas
  view_->handlePointer(release(500, 200));
  EXPECT_EQ(canvasEvents, 0);
  EXPECT_FALSE(host_.resizes.empty());  // the corner drag went on
}

// A press made while another button is down joins the existing capture and does not pick a target
// of its own. The capture ends when the last button is released, not the first.
TEST_F(RootViewTest, ASecondButtonGoesToTheFirstPressTarget) {
  makeView();
  std::vector<int> phases;
  view_->canvasView().setMouseHandler([&](const up::PointerEvent&, int phase) { phases.push_back(phase); });
  view_->handlePointer(press(500, 200));
  view_->handlePointer(press(1070, 710, MouseButton::Right));  // outside the canvas, left still held
  view_->handlePointer(release(1070, 710, MouseButton::Right));
  EXPECT_EQ(view_->capturedTarget(), PressTarget::Canvas);  // the left button still holds it
  view_->handlePointer(release(1070, 710));
  EXPECT_EQ(phases, (std::vector<int>{kCanvasLeftPress, kCanvasRightPress, kCanvasRightRelease, kCanvasLeftRelease}));
  EXPECT_EQ(view_->capturedTarget(), PressTarget::None);
}

// Knob 0 (parameter 2) sits in the main row at x 22..93, y 418..546.
constexpr double kKnob0X = 57, kKnob0Y = 460;

// The end action is a plain function pointer, so the lambdas that fill it cannot capture anything;
// what they need comes in through the view.
struct DragEndCase {
  const char* name;
  MouseButton button;
  void (*end)(RootView&);
};

class KnobDragEnds : public RootViewTest, public ::testing::WithParamInterface<DragEndCase> {};

// Whatever ends the drag, the host must see one begin and one end. A missing end would leave the
// host's gesture open, and a second one would have no begin to match.
TEST_P(KnobDragEnds, ClosesTheHostGestureOnce) {
  const DragEndCase& c = GetParam();
  makeView();
  host_.params[0] = 1;  // a reverb mode: no guide text about tank controls
  view_->handlePointer(press(kKnob0X, kKnob0Y, c.button));
  EXPECT_EQ(view_->activeKnobIdx(), 0);
  c.end(*view_);
  EXPECT_EQ(view_->activeKnobIdx(), -1);
  EXPECT_FALSE(view_->resizingCorner());
  view_->endActiveDrag();  // a second end sends nothing more
  // The letters mark the begin and the end of the gesture, and the number is the parameter, 2, not
  // the knob index, 0. Comparing the whole list also rules out anything sent in between.
  EXPECT_EQ(host_.edits, (std::vector<std::pair<char, unsigned>>{{'b', 2}, {'e', 2}}));
}

// The first two cases end with a release, one of them far from the knob. In the other two no
// release arrives, so the view has to close the gesture itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnobDragEnds,
    ::testing::Values(
        DragEndCase{"leftRelease", MouseButton::Left,
                    [](RootView& v) { v.handlePointer(release(kKnob0X, kKnob0Y)); }},
        DragEndCase{"rightReleaseOutside", MouseButton::Right,
                    [](RootView& v) { v.handlePointer(release(900, 900, MouseButton::Right)); }},
        DragEndCase{"focusLoss", MouseButton::Left, [](RootView& v) { v.handleFocus(false); }},
        DragEndCase{"leavingTheWindow", MouseButton::Right, [](RootView& v) { v.detachFromParent(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RootViewTest, FocusLossEndsACornerDrag) {
  makeView();
  view_->handlePointer(press(1066, 706));
  view_->handleFocus(false);
  EXPECT_FALSE(view_->resizingCorner());
  // The button may still be down after the focus is gone, so drags can keep arriving; they must
  // not resume the resize.
  view_->handlePointer(drag(1200, 706));
  EXPECT_TRUE(host_.resizes.empty());
}

// Guards against ending the drag on any focus event: losing focus ends it, gaining it does not.
TEST_F(RootViewTest, GainingFocusEndsNothing) {
  makeView();
  view_->handlePointer(press(kKnob0X, kKnob0Y));
  view_->handleFocus(true);
  EXPECT_EQ(view_->activeKnobIdx(), 0);
}

TEST_F(RootViewTest, TankControlsInThePureCircuitModeSayWhy) {
  makeView();
  host_.params[0] = 0;
  // Knobs are 74 apart, so this is x 348, inside the fifth one. The mode was set after the view
  // was made, so it must be read at the press.
  view_->handlePointer(press(22 + 74 * 4 + 30, kKnob0Y, MouseButton::Right));  // knob 4: Decay
  EXPECT_EQ(view_->activeKnobIdx(), 4);
  EXPECT_NE(view_->hoverHelpText().find("Mode B (Pure Analog Circuit) is active"), std::string::npos);
}

TEST_F(RootViewTest, PressOutsideAShowingBrowserHidesItAndDoesNothingElse) {
  makeView();
  view_->showBrowser(false);
  // The same point starts a corner drag when no browser shows. Here the press is used up by hiding
  // the browser.
  view_->handlePointer(press(1066, 706));
  EXPECT_FALSE(view_->presetBrowserView().visible());
  EXPECT_FALSE(view_->resizingCorner());
}

TEST_F(RootViewTest, CanvasPressClosesHelpAndLanguageMenusButNotZoom) {
  makeView();
  view_->setOpenMenu(ToolbarMenu::Help);
  view_->handlePointer(press(100, 200));
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
  // Ends the first capture, so that the next press picks its target anew.
  view_->handlePointer(release(100, 200));
  view_->setOpenMenu(ToolbarMenu::Zoom);
  // The point is on the canvas and outside the zoom panel. A press that lands on the root view
  // instead does close the zoom menu, so this exception belongs to the canvas.
  view_->handlePointer(press(100, 200));
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::Zoom);
}

}  // namespace
