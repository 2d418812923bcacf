// The editor on a real window, played with XTest at three zooms: knob drags
// through the pointer lock, the hidden cursor, double clicks and typed values.
// The editor's headers before Xlib's: its macros (None) clash with their names.
#include "interaction_test_support.h"

#include <cmath>

#include "tests/ui/platform/x11_test_support.h"

#include <X11/extensions/Xfixes.h>

using namespace varnholt;
using namespace varnholt::ui;
using vuru_test::X11Test;
namespace up = varnholt::ui::platform;

namespace {

constexpr int kParentX = 40, kParentY = 30;

// The test parameter is the zoom. Parent window and view are both sized by it, while the tests
// name points in logical units of the 1080 x 720 layout and let the helpers turn them into
// root-window pixels. Edits made through the view land in host_, whose recorded calls and params
// the tests read back.
class EditorOnX11 : public X11Test, public ::testing::WithParamInterface<float> {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (!display_) return;
    char pattern[] = "/tmp/vuru_editor_x11_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    // Runs once XDG_DATA_HOME points into the temporary folder, and before the hints cache is
    // written, so that a first load cannot replace the value set on the next line.
    plugin::ensureGlobalUiPrefsLoaded();
    plugin::globalPopoverHintsCache() = 1;
    scale_ = GetParam();
    parent_ = makeParent(kParentX, kParentY, static_cast<int>(std::lround(1080 * scale_)),
                         static_cast<int>(std::lround(720 * scale_)));
    view_ = std::make_unique<RootView>(host_.callbacks(), scale_);
    ASSERT_TRUE(view_->attachToParent(loop_, parent_));
    waitViewable(static_cast<::Window>(view_->nativeWindow()));
    host_.params[0] = 1;  // a reverb mode
  }
  void TearDown() override {
    // The view goes first because it is attached to loop_ and to a parent window that come from
    // the base fixture, which is torn down next.
    view_.reset();
    X11Test::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // Root-window pixel of a logical point.
  void moveToLogical(double x, double y) {
    // Rounds the scaled offset before adding the parent's origin: at zoom 0.75, y = 466 gives
    // 349.5, rounds to 350 and lands on root pixel 380. anchorX and anchorY must round in the same
    // way, since pointerAt compares whole pixels without tolerance.
    moveTo(kParentX + static_cast<int>(std::lround(x * scale_)), kParentY + static_cast<int>(std::lround(y * scale_)));
  }
  int anchorX(double x) const { return kParentX + static_cast<int>(std::lround(x * scale_)); }
  int anchorY(double y) const { return kParentY + static_cast<int>(std::lround(y * scale_)); }

  bool pointerAt(int rootX, int rootY) {
    ::Window r, c;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, root_, &r, &c, &rx, &ry, &wx, &wy, &mask);
    return rx == rootX && ry == rootY;
  }

  bool editorHasFocus() {
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus == static_cast<::Window>(view_->nativeWindow());
  }

  bool cursorHidden() {
    // The cursor counts as hidden when its image has alpha 0 throughout; the pixels are ARGB, so
    // the shift by 24 leaves the alpha. If no image can be fetched the answer is false, so a
    // failed query cannot pass for a hidden cursor.
    XFixesCursorImage* img = XFixesGetCursorImage(display_);
    if (!img) return false;
    bool visible = false;
    for (int i = 0; i < img->width * img->height; ++i) visible = visible || (img->pixels[i] >> 24) != 0;
    XFree(img);
    return !visible;
  }

  // Presses at (x, y), then moves up by `pixels` window pixels in steps; the
  // lock warps the pointer back after every step.
  void dragUp(double x, double y, unsigned xbutton, int pixels, int step = 20) {
    // Counted before the press, so that the wait below also sees a call made by the press itself.
    const std::size_t before = host_.calls.size();
    moveToLogical(x, y);
    settle();
    button(xbutton, true);
    ASSERT_TRUE(pump([&] { return view_->activeKnobIdx() >= 0 && host_.calls.size() > before; }));
    ASSERT_TRUE(view_->pointerLocked()) << "no pointer lock";
    EXPECT_TRUE(cursorHidden());
    int moved = 0;
    // With 175 pixels and the default step of 20 this makes eight moves of 20 and a last one of
    // 15. The button is still down on return; the caller may drag further and must end with
    // releaseButton.
    while (moved < pixels) {
      const int d = std::min(step, pixels - moved);
      const std::size_t calls = host_.calls.size();
      // Measured from the anchor and not from the last position, because the lock has put the
      // pointer back there. Adding `moved` here would count the earlier steps again.
      moveTo(anchorX(x), anchorY(y) - d);
      ASSERT_TRUE(pump([&] { return host_.calls.size() > calls; })) << "no edit after " << moved;
      // The next step starts from the anchor: wait until the lock's warp has put the pointer back.
      ASSERT_TRUE(pump([&] { return pointerAt(anchorX(x), anchorY(y)); })) << "no warp after " << moved;
      moved += d;
    }
  }
  void releaseButton(unsigned xbutton) {
    button(xbutton, false);
    // Waits for both the knob and the lock to be let go, so a following drag starts from an idle
    // editor.
    ASSERT_TRUE(pump([&] { return view_->activeKnobIdx() < 0 && !view_->pointerLocked(); }));
    settle();
  }
  // The host receives plain values; turning the last one into the 0..1 range lets the tests
  // compare it with a fraction of the drag length.
  double lastNorm(unsigned id) const { return plugin::plainToNormalized(id, host_.lastValue(id)); }

  float scale_ = 1.0f;
  ::Window parent_ = None;
  test::GestureHost host_;
  std::unique_ptr<RootView> view_;
  std::filesystem::path home_;
};

// Knob 0 (Drive, parameter 2) dial centre.
constexpr double kDriveX = 57.5, kDriveY = 466;

TEST_P(EditorOnX11, A175UnitDragUpFromTheMinimumReachesTheMaximum) {
  host_.params[2] = 0;
  // At zoom 0.75 this is floor(127.5) = 127 pixels, or 169.3 logical units, which is still below
  // the maximum.
  const int justShort = static_cast<int>(std::floor(170 * scale_));
  dragUp(kDriveX, kDriveY, 1, justShort);
  EXPECT_LT(lastNorm(2), 1.0);
  EXPECT_NEAR(lastNorm(2), justShort / static_cast<double>(scale_) / 175.0, 1e-9);  // pixels / zoom = logical units
  // Rounded up so the total covers at least 175 units: at zoom 0.75, 132 - 127 = 5 more pixels
  // make 176 units, and the value must stop at exactly 1.
  const int rest = static_cast<int>(std::ceil(175 * scale_)) - justShort;
  const std::size_t calls = host_.calls.size();
  // Relies on dragUp having left the button down and the pointer back on the anchor.
  moveTo(anchorX(kDriveX), anchorY(kDriveY) - rest);
  ASSERT_TRUE(pump([&] { return host_.calls.size() > calls; }));
  EXPECT_DOUBLE_EQ(lastNorm(2), 1.0);
  releaseButton(1);
  EXPECT_FALSE(cursorHidden());
  EXPECT_TRUE(test::gesturesBalanced(host_.calls));
  // All the steps of the drag belong to one gesture, so there is a single begin.
  EXPECT_EQ(host_.count('b', 2), 1);
}

TEST_P(EditorOnX11, ShiftGivesATenthAndARightDragIsFine) {
  host_.params[2] = 0;
  const int pixels = static_cast<int>(std::lround(175 * scale_));
  // Shift goes down before the press and up before the release, so the whole drag is made with it
  // held. A tenth of the speed means 1750 units for the full range: at zoom 0.75, 131 pixels give
  // about 0.0998.
  key(XK_Shift_L, true);
  dragUp(kDriveX, kDriveY, 1, pixels);
  key(XK_Shift_L, false);
  releaseButton(1);
  EXPECT_NEAR(lastNorm(2), pixels / static_cast<double>(scale_) / 1750.0, 1e-9);

  // The expected result below has no starting offset, so 0.3 has to be the plain value that
  // normalizes to 0.
  host_.params[5] = 0.3;  // Decay, knob 4
  dragUp(356, 466, 3, pixels);
  releaseButton(3);
  EXPECT_NEAR(lastNorm(5), pixels / static_cast<double>(scale_) / 1750.0, 1e-9);
  EXPECT_TRUE(test::gesturesBalanced(host_.calls));
}

TEST_P(EditorOnX11, DoubleClickGivesTheDefaultWithTwoUndoSteps) {
  host_.params[5] = 9.0;
  moveToLogical(356, 466);
  settle();
  click(1);
  click(1);
  // An idle knob alone would already be true before the first press; the count of two begins
  // proves that both presses arrived.
  ASSERT_TRUE(pump([&] { return host_.count('b', 5) >= 2 && view_->activeKnobIdx() < 0; }));
  settle();
  EXPECT_DOUBLE_EQ(host_.params[5], plugin::getParameterMetadata()[5].defaultValue);
  EXPECT_EQ(host_.count('b', 5), 2);
  EXPECT_TRUE(test::gesturesBalanced(host_.calls));
  EXPECT_FALSE(cursorHidden());
}

TEST_P(EditorOnX11, TypedValuesComeFromTheKeyboard) {
  moveToLogical(353, 526);  // Decay's value box
  settle();
  click(1);
  ASSERT_TRUE(pump([&] { return view_->inlineValueEditorVisible(); }));
  ASSERT_TRUE(pump([&] { return editorHasFocus(); })) << "the field took no keyboard focus";
  // Select all, so the typed digits replace the text the field opened with instead of joining it.
  key(XK_Control_L, true);
  tap(XK_a);
  key(XK_Control_L, false);
  for (KeySym k : {XK_4, XK_period, XK_5}) tap(k);
  ASSERT_TRUE(pump([&] { return view_->inlineValueEditor().text() == "4.5"; })) << view_->inlineValueEditor().text();
  tap(XK_Return);
  ASSERT_TRUE(pump([&] { return !view_->inlineValueEditorVisible(); }));
  EXPECT_DOUBLE_EQ(host_.params[5], 4.5);
  EXPECT_TRUE(test::gesturesBalanced(host_.calls));
}

// The host's main window has the keyboard; a typed value borrows it only until
// Return, Escape or a press elsewhere ends the edit.
TEST_P(EditorOnX11, EndingATypedValueHandsTheKeyboardBackToTheHost) {
  const ::Window hostMain = makeParent(kParentX + 1200, kParentY, 200, 100);
  struct Ending {
    const char* name;
    KeySym key;  // NoSymbol: a press on the guide bar
  };
  // The endings share one view, and the focus is given to hostMain again in each round, so one
  // ending cannot pass on the result of the one before.
  for (const Ending& end : {Ending{"Return", XK_Return}, Ending{"Escape", XK_Escape}, Ending{"a press", NoSymbol}}) {
    SCOPED_TRACE(end.name);
    XSetInputFocus(display_, hostMain, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    moveToLogical(353, 526);  // Decay's value box
    settle();
    click(1);
    ASSERT_TRUE(pump([&] { return view_->inlineValueEditorVisible(); }));
    ASSERT_TRUE(pump([&] { return editorHasFocus(); })) << "the field took no keyboard focus";
    if (end.key != NoSymbol) {
      tap(end.key);
    } else {
      moveToLogical(700, 700);
      click(1);
    }
    ASSERT_TRUE(pump([&] { return !view_->inlineValueEditorVisible(); }));
    ::Window focus = None;
    int revert = 0;
    // Read without another wait: the keyboard must already be back by the time the field is gone.
    XGetInputFocus(display_, &focus, &revert);
    EXPECT_EQ(focus, hostMain);
  }
}

TEST_P(EditorOnX11, TheWheelOverAKnobIsOneBalancedGesture) {
  host_.params[5] = 3.2;
  moveToLogical(356, 466);
  settle();
  // X reports a wheel step up as a click of button 4. The three steps must give at least three
  // edits but share one begin.
  for (int i = 0; i < 3; ++i) click(4);
  ASSERT_TRUE(pump([&] { return host_.count('s', 5) >= 3; }));
  view_.reset();  // closing the editor ends the touch
  EXPECT_TRUE(test::gesturesBalanced(host_.calls));
  EXPECT_EQ(host_.count('b', 5), 1);
}

TEST_P(EditorOnX11, AnIBeamOverTheValueFieldAndAResizeArrowOverTheGrip) {
  using up::PointerShape;
  moveToLogical(1070, 710);
  ASSERT_TRUE(pump([&] { return view_->window()->pointerShape() == PointerShape::ResizeDiagonal; }));
  moveToLogical(600, 600);
  ASSERT_TRUE(pump([&] { return view_->window()->pointerShape() == PointerShape::Arrow; }));
  moveToLogical(353, 526);
  settle();
  click(1);
  ASSERT_TRUE(pump([&] { return view_->inlineValueEditorVisible(); }));
  // The pointer has not moved since the click, so the shape has to follow the field's opening, and
  // below its closing, without any motion.
  EXPECT_EQ(view_->window()->pointerShape(), PointerShape::IBeam);
  ASSERT_TRUE(pump([&] { return editorHasFocus(); }));
  tap(XK_Escape);
  ASSERT_TRUE(pump([&] { return !view_->inlineValueEditorVisible(); }));
  EXPECT_EQ(view_->window()->pointerShape(), PointerShape::Arrow);
}

// Test names may hold only letters and digits, so the zooms are spelled out. Comparing with limits
// between the values avoids testing floats for equality.
INSTANTIATE_TEST_SUITE_P(Zooms, EditorOnX11, ::testing::Values(0.75f, 1.0f, 2.0f), [](const auto& info) {
  return std::string(info.param < 0.9f ? "threeQuarters" : info.param < 1.5f ? "one" : "two");
});

}  // namespace
