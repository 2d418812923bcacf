/*
 * Drives a real window with synthetic pointer and keyboard input and checks the events it reports
 * to a Recorder. PointerInput covers positions, clicks, modifiers, drags and the wheel at several
 * scales; KeyboardAndLock covers keys, text, focus, pointer lock and cursor shapes at scale 1.
 * Both fixtures run over XInput 2 and over core events, chosen by an environment variable that is
 * set just while the window is opened. Input reaches the window through the X server, so tests
 * pump until the expected event is recorded and settle where they must show that nothing more
 * arrives.
 */
#include <gtest/gtest.h>

#include <X11/extensions/Xfixes.h>

#include <vector>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "x11_test_support.h"

using namespace vuru_test;
using up::kModCommand;
using up::kModOption;
using up::kModShift;
using up::MouseButton;
using up::PointerEventKind;

namespace {

constexpr int kParentX = 100, kParentY = 80;
constexpr up::Size kLogical{400, 300};

// Scale, and whether the window keeps to core events instead of XInput 2.
using InputParam = std::tuple<double, bool>;

// Opens a window of kLogical size at the parameter's scale, with the pointer outside and an empty
// recorder, so the first moveInside of a test also produces the Enter event.
class PointerInput : public X11Test, public ::testing::WithParamInterface<InputParam> {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (!display_) return;
    scale_ = std::get<0>(GetParam());
    // Set for the openWindow call and removed right after it, so that the choice does not carry
    // over to windows opened later in the same process.
    if (std::get<1>(GetParam())) ::setenv("VURU_X11_CORE_INPUT", "1", 1);
    // At scale 0.75 the logical 400 x 300 becomes 300 x 225 pixels; at 2 it becomes 800 x 600.
    width_ = static_cast<int>(std::lround(kLogical.width * scale_));
    height_ = static_cast<int>(std::lround(kLogical.height * scale_));
    parent_ = makeParent(kParentX, kParentY, width_, height_);
    window_ = openWindow(parent_, kLogical, scale_);
    ::unsetenv("VURU_X11_CORE_INPUT");
    ASSERT_NE(window_, nullptr);
    moveTo(kParentX + width_ + 200, kParentY + height_ + 200);  // start outside
    settle();
    // Cleared after settling, so events caused by opening the window and moving the pointer away
    // do not count in the tests.
    recorder_ = Recorder{};
    window_->setCallbacks(recorder_.callbacks());
  }

  // Moves to window pixel (x, y) and waits for the window to report it.
  void moveInside(int x, int y) {
    // Taken before the move, so that earlier events cannot satisfy the wait. The target must
    // differ from the current position, because a pointer that does not move produces no event.
    const std::size_t before = recorder_.pointer.size();
    moveTo(kParentX + x, kParentY + y);
    ASSERT_TRUE(pump([&] { return recorder_.pointer.size() > before; })) << "no motion at " << x << "," << y;
    settle(20ms);
  }

  // Returns the count-th event of a kind, counted from 1 since SetUp and not since the last call.
  // On a timeout it records a failure and returns a default event, so the caller carries on.
  up::PointerEvent waitFor(PointerEventKind kind, std::size_t count) {
    pump([&] { return recorder_.pointerOfKind(kind).size() >= count; });
    const auto events = recorder_.pointerOfKind(kind);
    EXPECT_GE(events.size(), count);
    return events.size() >= count ? events[count - 1] : up::PointerEvent{};
  }

  double scale_ = 1.0;
  int width_ = 0, height_ = 0;
  ::Window parent_ = None;
};

TEST_P(PointerInput, PositionsArriveInLogicalUnits) {
  moveInside(60, 90);
  const auto enter = recorder_.pointerOfKind(PointerEventKind::Enter);
  ASSERT_FALSE(enter.empty());
  const auto& last = recorder_.pointer.back();
  // Pixel 60 is logical 80 at scale 0.75 and 30 at scale 2.
  EXPECT_NEAR(last.position.x, 60 / scale_, 1e-6);
  EXPECT_NEAR(last.position.y, 90 / scale_, 1e-6);
  EXPECT_NEAR(window_->logicalSize().width, kLogical.width, 1.0);
  EXPECT_EQ(window_->pixelSize().width, width_);
}

TEST_P(PointerInput, ButtonsAndClickCounts) {
  moveInside(40, 40);
  click(1);
  click(1);
  const auto first = waitFor(PointerEventKind::Down, 1);
  const auto second = waitFor(PointerEventKind::Down, 2);
  EXPECT_EQ(first.button, MouseButton::Left);
  EXPECT_EQ(first.clickCount, 1);
  EXPECT_EQ(second.clickCount, 2);  // a double click
  EXPECT_NEAR(second.position.x, 40 / scale_, 1e-6);
  EXPECT_EQ(waitFor(PointerEventKind::Up, 2).button, MouseButton::Left);

  // Both the place and the button differ from the double click, and the count must start again at
  // 1.
  moveInside(120, 100);  // elsewhere: counting starts over
  click(3);
  const auto right = waitFor(PointerEventKind::Down, 3);
  EXPECT_EQ(right.button, MouseButton::Right);
  EXPECT_EQ(right.clickCount, 1);
  EXPECT_EQ(waitFor(PointerEventKind::Up, 3).button, MouseButton::Right);
}

TEST_P(PointerInput, ModifiersMapToShiftOptionAndCommand) {
  struct Case {
    KeySym key;
    std::uint32_t expected;
  };
  moveInside(50, 50);
  std::size_t downs = 0;
  for (const Case c : {Case{XK_Shift_L, kModShift}, Case{XK_Alt_L, kModOption}, Case{XK_Control_L, kModCommand}}) {
    key(c.key, true);
    click(1);
    key(c.key, false);
    // downs counts the clicks over the whole loop, because waitFor numbers events from the start
    // of the test.
    const auto down = waitFor(PointerEventKind::Down, ++downs);
    EXPECT_EQ(down.modifiers, c.expected) << "keysym " << c.key;
    moveInside(50 + 20 * static_cast<int>(downs), 50);  // no double clicks between cases
  }
  click(1);
  EXPECT_EQ(waitFor(PointerEventKind::Down, ++downs).modifiers, up::kModNone);
}

TEST_P(PointerInput, DragContinuesOutsideTheWindowAndLeaveFollowsRelease) {
  moveInside(30, 30);
  button(1, true);
  waitFor(PointerEventKind::Down, 1);
  moveTo(kParentX + width_ + 40, kParentY + 10);  // beyond the right edge
  const auto drag = waitFor(PointerEventKind::Drag, 1);
  EXPECT_EQ(drag.button, MouseButton::Left);
  // The first Drag may still report a point inside the window, so this waits until the latest one
  // lies beyond the right edge.
  pump([&] { return recorder_.pointerOfKind(PointerEventKind::Drag).back().position.x > kLogical.width; });
  // At scale 2 this is (800 + 40) / 2 = 420, past the logical width of 400.
  EXPECT_NEAR(recorder_.pointerOfKind(PointerEventKind::Drag).back().position.x, (width_ + 40) / scale_, 1e-6);
  button(1, false);
  const auto up = waitFor(PointerEventKind::Up, 1);
  EXPECT_GT(up.position.x, kLogical.width);
  // The pointer left the window long before, but Leave is awaited only after the button is up.
  waitFor(PointerEventKind::Leave, 1);
}

TEST_P(PointerInput, WheelStepsAreLineDeltas) {
  moveInside(70, 70);
  struct Step {
    unsigned button;
    double dx, dy;
  };
  // X reports wheel steps as presses of buttons 4 to 7: up, down, left and right.
  const Step steps[] = {{4, 0, 1}, {5, 0, -1}, {6, -1, 0}, {7, 1, 0}};
  for (const auto& s : steps) click(s.button);
  key(XK_Shift_L, true);
  click(4);
  key(XK_Shift_L, false);
  ASSERT_TRUE(pump([&] { return recorder_.scroll.size() >= 5; }));
  settle();
  // The settle before this gives surplus events time to arrive. Counting releases as well would
  // give 10 steps instead of 5.
  ASSERT_EQ(recorder_.scroll.size(), 5u);  // presses only: releases of wheel buttons are not steps
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& e = recorder_.scroll[i];
    EXPECT_DOUBLE_EQ(e.dx, steps[i].dx) << "button " << steps[i].button;
    EXPECT_DOUBLE_EQ(e.dy, steps[i].dy) << "button " << steps[i].button;
    EXPECT_FALSE(e.precise);
    EXPECT_EQ(e.phase, up::ScrollPhase::NoPhase);
    EXPECT_NEAR(e.position.x, 70 / scale_, 1e-6);
  }
  EXPECT_EQ(recorder_.scroll[4].modifiers, kModShift);
  EXPECT_TRUE(recorder_.pointerOfKind(PointerEventKind::Down).empty());  // wheel is not a button
}

INSTANTIATE_TEST_SUITE_P(Scales, PointerInput,
                         ::testing::Values(InputParam{0.75, false}, InputParam{1.0, false}, InputParam{2.0, false},
                                           InputParam{1.0, true}, InputParam{2.0, true}),
                         [](const auto& info) {
                           // Builds names such as threeQuartersXInput2 or twoCore, since a test
                           // name may not contain a decimal point. The comparisons leave room
                           // around 0.75, 1 and 2; a new scale needs its own branch to keep the
                           // names unique.
                           const double s = std::get<0>(info.param);
                           return std::string(s < 0.9 ? "threeQuarters" : s < 1.5 ? "one" : "two") +
                                  (std::get<1>(info.param) ? "Core" : "XInput2");
                         });

// Keyboard, focus and pointer lock at scale 1, over XInput 2 and over core events.
class KeyboardAndLock : public X11Test, public ::testing::WithParamInterface<bool> {
 protected:
  // Ends with the pointer at the window's centre and the keyboard focus confirmed. Synthetic keys
  // go to whatever holds the focus, so typing earlier could miss the window.
  void SetUp() override {
    X11Test::SetUp();
    if (!display_) return;
    parent_ = makeParent(kParentX, kParentY, 400, 300);
    other_ = makeParent(kParentX + 500, kParentY, 100, 100);
    window_ = openCoreOrXi(parent_);
    ASSERT_NE(window_, nullptr);
    moveTo(kParentX + 200, kParentY + 150);
    window_->requestKeyboardFocus();
    ASSERT_TRUE(pump([&] { return !recorder_.focus.empty() && recorder_.focus.back(); })) << "no focus";
  }

  // A spare keycode temporarily bound to `sym`, for characters the test keymap lacks.
  void typeUnmapped(KeySym sym) {
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display_, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    int spare = 0;
    // Searches from the highest keycode down for one without any keysym. The map is a flat table
    // with perCode entries for each keycode, starting at minCode.
    for (int c = maxCode; c >= minCode && !spare; --c) {
      bool empty = true;
      for (int i = 0; i < perCode; ++i) empty = empty && map[(c - minCode) * perCode + i] == NoSymbol;
      if (empty) spare = c;
    }
    XFree(map);
    ASSERT_NE(spare, 0);
    // The same keysym fills the plain and the shifted level, so the Shift state does not change
    // the result.
    KeySym binding[2] = {sym, sym};
    XChangeKeyboardMapping(display_, spare, 2, binding, 1);
    XSync(display_, False);
    settle(100ms);  // the window sees the MappingNotify first
    XTestFakeKeyEvent(display_, static_cast<unsigned>(spare), True, CurrentTime);
    XTestFakeKeyEvent(display_, static_cast<unsigned>(spare), False, CurrentTime);
    XSync(display_, False);
    // The window translates the keycode when it handles the event, so the binding must stay in
    // place until then.
    settle(100ms);
    KeySym none[2] = {NoSymbol, NoSymbol};
    // Unbinding makes the keycode spare again for the next call.
    XChangeKeyboardMapping(display_, spare, 2, none, 1);
    XSync(display_, False);
  }

  std::unique_ptr<up::Window> openCoreOrXi(::Window parent) {
    if (GetParam()) ::setenv("VURU_X11_CORE_INPUT", "1", 1);
    auto w = openWindow(parent, kLogical, 1.0);
    ::unsetenv("VURU_X11_CORE_INPUT");
    return w;
  }

  // Hidden means that every pixel of the current cursor image has zero alpha, the top byte of its
  // ARGB value. If no image can be read, the cursor counts as visible.
  bool cursorHidden() {
    XFixesCursorImage* img = XFixesGetCursorImage(display_);
    if (!img) return false;
    bool anyVisible = false;
    for (int i = 0; i < img->width * img->height; ++i) anyVisible = anyVisible || (img->pixels[i] >> 24) != 0;
    XFree(img);
    return !anyVisible;
  }

  // The pixels of the cursor on screen, to tell shapes apart.
  std::vector<unsigned long> cursorPixels() {
    XFixesCursorImage* img = XFixesGetCursorImage(display_);
    if (!img) return {};
    std::vector<unsigned long> px(img->pixels, img->pixels + img->width * img->height);
    // The size is appended as one more value, 16 x 24 becoming 16 << 16 | 24, so cursors with
    // equal pixels but different dimensions still compare unequal.
    px.push_back(static_cast<unsigned long>(img->width) << 16 | img->height);
    XFree(img);
    return px;
  }

  ::Window parent_ = None, other_ = None;
};

TEST_P(KeyboardAndLock, CommandKeysArriveAsKeysAndTypingAsUtf8Text) {
  using up::Key;
  const std::pair<KeySym, Key> commands[] = {{XK_Return, Key::Return}, {XK_Escape, Key::Escape},
                                             {XK_Tab, Key::Tab},       {XK_Left, Key::Left},
                                             {XK_Right, Key::Right},   {XK_Up, Key::Up},
                                             {XK_Down, Key::Down},     {XK_BackSpace, Key::Backspace}};
  for (const auto& [sym, k] : commands) tap(sym);
  ASSERT_TRUE(pump([&] { return recorder_.keys.size() >= 16; }));
  for (std::size_t i = 0; i < 8; ++i) {
    // Each tap records a press and a release, so key i sits at 2 * i and 2 * i + 1: Escape, the
    // second key, is at 2 and 3.
    EXPECT_EQ(recorder_.keys[2 * i].key, commands[i].second) << i;
    EXPECT_TRUE(recorder_.keys[2 * i].pressed);
    EXPECT_FALSE(recorder_.keys[2 * i + 1].pressed);
  }
  EXPECT_TRUE(recorder_.text.empty());  // no text from command keys

  tap(XK_a);
  key(XK_Shift_L, true);
  tap(XK_b);
  key(XK_Shift_L, false);
  key(XK_Control_L, true);
  tap(XK_c);  // a shortcut, not text
  key(XK_Control_L, false);
  tap(XK_1);
  // The ordinary keys must have arrived before typeUnmapped starts to change the keyboard mapping.
  ASSERT_TRUE(pump([&] { return recorder_.text.size() >= 3; }));
  typeUnmapped(XK_eacute);
  // Keysyms for Unicode characters are 0x01000000 plus the code point, here U+65E5.
  typeUnmapped(0x10065E5);  // a Unicode keysym: 日
  ASSERT_TRUE(pump([&] { return recorder_.text.size() >= 5; }));
  EXPECT_EQ(recorder_.text, (std::vector<std::string>{"a", "B", "1", "\xC3\xA9", "\xE6\x97\xA5"}));
}

// Text fields need select-all, copy, cut, paste and undo: Control chords
// arrive as the key's lower-case character, never as text.
TEST_P(KeyboardAndLock, ControlChordsArriveAsCharacterKeys) {
  using up::Key;
  key(XK_Control_L, true);
  for (KeySym sym : {XK_a, XK_c, XK_x, XK_v}) tap(sym);
  key(XK_Shift_L, true);
  tap(XK_z);  // Control+Shift+Z keeps its letter
  key(XK_Shift_L, false);
  key(XK_Control_L, false);
  // Four taps and the shifted one give 10 events, so index 8 below is the press of Z. Control and
  // Shift themselves must not appear in keys, or the loop's first check would fail.
  ASSERT_TRUE(pump([&] { return recorder_.keys.size() >= 10; }));
  std::u32string pressed;
  for (const up::KeyEvent& k : recorder_.keys) {
    ASSERT_EQ(k.key, Key::Character);
    EXPECT_NE(k.modifiers & up::kModControl, 0u);
    if (k.pressed) pressed.push_back(k.character);
  }
  EXPECT_EQ(pressed, U"acxvz");
  EXPECT_NE(recorder_.keys[8].modifiers & up::kModShift, 0u);
  EXPECT_TRUE(recorder_.text.empty());
}

TEST_P(KeyboardAndLock, TextIsUtf8EvenWhenTheHostKeepsTheCLocale) {
  window_.reset();
  std::setlocale(LC_ALL, "C");  // hosts need not set a locale; the window opens its input method in this one
  // Without this the focus event recorded in SetUp would satisfy the wait below before the new
  // window has the focus.
  recorder_ = Recorder{};
  window_ = openCoreOrXi(parent_);
  ASSERT_NE(window_, nullptr);
  window_->requestKeyboardFocus();
  ASSERT_TRUE(pump([&] { return !recorder_.focus.empty() && recorder_.focus.back(); }));
  tap(XK_z);
  typeUnmapped(XK_udiaeresis);
  typeUnmapped(0x0101F600);  // a Unicode keysym outside the basic plane
  // The result is not checked here: after a timeout the test still goes on to set the locale
  // again, and the comparison below reports what is missing.
  pump([&] { return recorder_.text.size() >= 3; });
  std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(recorder_.text, (std::vector<std::string>{"z", "\xC3\xBC", "\xF0\x9F\x98\x80"}));
}

TEST_P(KeyboardAndLock, FocusOutIsReported) {
  XSetInputFocus(display_, other_, RevertToParent, CurrentTime);
  XSync(display_, False);
  ASSERT_TRUE(pump([&] { return !recorder_.focus.back(); }));
  window_->requestKeyboardFocus();
  ASSERT_TRUE(pump([&] { return recorder_.focus.back(); }));
}

TEST_P(KeyboardAndLock, PointerLockHidesTheCursorReportsRelativeMotionAndEndsWithTheButton) {
  ASSERT_FALSE(cursorHidden());
  button(1, true);
  ASSERT_TRUE(pump([&] { return !recorder_.pointerOfKind(PointerEventKind::Down).empty(); }));
  ASSERT_TRUE(window_->pointerLock().lock());
  EXPECT_TRUE(window_->pointerLock().isLocked());
  EXPECT_TRUE(cursorHidden());

  double dy = 0.0, dx = 0.0;
  for (int step = 0; step < 3; ++step) {
    // The lock puts the pointer back at its start after each move, so the same absolute target
    // gives a motion of (5, -20) every time.
    moveTo(kParentX + 200 + 5, kParentY + 150 - 20);  // absolute: no pointer acceleration
    pump([&] {
      double sum = 0.0;
      for (const auto& m : recorder_.locked) sum += m.dy;
      // Waits for this step's motion before the next one, with limits of -19.5, -39.5 and -59.5. A
      // move sent before the pointer is back would go to where it already is and report nothing.
      return sum <= -20.0 * (step + 1) + 0.5;
    });
  }
  for (const auto& m : recorder_.locked) {
    dy += m.dy;
    dx += m.dx;
    EXPECT_EQ(m.heldButton, MouseButton::Left);
  }
  // Three steps of (5, -20) add up to 15 and -60, with no share from the moves that put the
  // pointer back.
  EXPECT_NEAR(dy, -60.0, 1e-6);
  EXPECT_NEAR(dx, 15.0, 1e-6);
  // The cursor stays where the drag began.
  ::Window r, c;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  settle();
  XQueryPointer(display_, root_, &r, &c, &rx, &ry, &wx, &wy, &mask);
  EXPECT_EQ(rx, kParentX + 200);
  EXPECT_EQ(ry, kParentY + 150);
  // While locked, motion goes to the lock's own events and must not be reported as a drag as well.
  EXPECT_TRUE(recorder_.pointerOfKind(PointerEventKind::Drag).empty());

  button(1, false);
  ASSERT_TRUE(pump([&] { return !window_->pointerLock().isLocked(); }));
  EXPECT_EQ(recorder_.lockLost, 1);
  EXPECT_FALSE(recorder_.pointerOfKind(PointerEventKind::Up).empty());
  settle();
  EXPECT_FALSE(cursorHidden());
}

TEST_P(KeyboardAndLock, PointerShapesShowAndComeBackAfterALock) {
  using up::PointerShape;
  settle();
  // Read before any shape is set. The last check compares it with an explicit Arrow, so it also
  // fixes Arrow as the initial shape.
  const auto arrow = cursorPixels();
  window_->setPointerShape(PointerShape::IBeam);
  settle();
  const auto ibeam = cursorPixels();
  window_->setPointerShape(PointerShape::ResizeDiagonal);
  settle();
  const auto grip = cursorPixels();
  EXPECT_NE(ibeam, arrow);
  EXPECT_NE(grip, arrow);
  EXPECT_NE(grip, ibeam);
  EXPECT_EQ(window_->pointerShape(), PointerShape::ResizeDiagonal);

  window_->setPointerShape(PointerShape::IBeam);
  button(1, true);
  ASSERT_TRUE(pump([&] { return !recorder_.pointerOfKind(PointerEventKind::Down).empty(); }));
  ASSERT_TRUE(window_->pointerLock().lock());
  settle();
  EXPECT_TRUE(cursorHidden());
  button(1, false);
  ASSERT_TRUE(pump([&] { return !window_->pointerLock().isLocked(); }));
  settle();
  EXPECT_EQ(cursorPixels(), ibeam);  // the field's shape, not the parent's
  window_->setPointerShape(PointerShape::Arrow);
  settle();
  EXPECT_EQ(cursorPixels(), arrow);
}

TEST_P(KeyboardAndLock, FocusLossReleasesTheLockAndTheGrab) {
  button(1, true);
  ASSERT_TRUE(pump([&] { return !recorder_.pointerOfKind(PointerEventKind::Down).empty(); }));
  ASSERT_TRUE(window_->pointerLock().lock());
  XSetInputFocus(display_, other_, RevertToParent, CurrentTime);
  XSync(display_, False);
  ASSERT_TRUE(pump([&] { return !window_->pointerLock().isLocked(); }));
  EXPECT_EQ(recorder_.lockLost, 1);
  // The button is still held when the focus goes, so losing the focus alone has to end the lock.
  // The release comes afterwards and must not bring the hidden cursor back.
  button(1, false);
  settle();
  EXPECT_FALSE(cursorHidden());
  // Nobody holds the pointer any more: another client can grab it.
  EXPECT_EQ(XGrabPointer(display_, other_, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                         CurrentTime),
            GrabSuccess);
  // Gives up the test's own grab, which would otherwise keep pointer events from other clients.
  XUngrabPointer(display_, CurrentTime);
}

TEST_P(KeyboardAndLock, DestroyingTheWindowReleasesTheLock) {
  button(1, true);
  ASSERT_TRUE(pump([&] { return !recorder_.pointerOfKind(PointerEventKind::Down).empty(); }));
  ASSERT_TRUE(window_->pointerLock().lock());
  // The window goes away while the button is down and the lock active, so its destruction has to
  // restore the cursor and release the pointer.
  window_.reset();
  button(1, false);
  settle();
  EXPECT_FALSE(cursorHidden());
  // The server answers AlreadyGrabbed while another client holds the pointer, so success shows
  // that the destroyed window left no grab behind.
  EXPECT_EQ(XGrabPointer(display_, other_, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                         CurrentTime),
            GrabSuccess);
  XUngrabPointer(display_, CurrentTime);
}

INSTANTIATE_TEST_SUITE_P(Inputs, KeyboardAndLock, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Core" : "XInput2"); });

}  // namespace
