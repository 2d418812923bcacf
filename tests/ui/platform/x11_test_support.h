/*
 * Lets X11 tests play host and user against a window under test. The fixture's own connection,
 * `display_`, creates parents and fakes input; SetUp() registers it with `loop_`, so pumping that
 * one loop serves both it and the window. The window's callbacks write into `recorder_`, which a
 * test reads after pump() or settle(). Faked input has only reached the server when its helper
 * returns; the window sees it once the loop runs.
 */
#pragma once

// gtest first: Xlib's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/platform/event_loop.h"
#include "ui/platform/window.h"

namespace vuru_test {

using namespace std::chrono_literals;
namespace up = varnholt::ui::platform;

// Everything a window reported, in order.
struct Recorder {
  std::vector<up::PointerEvent> pointer;
  std::vector<up::ScrollEvent> scroll;
  std::vector<up::KeyEvent> keys;
  std::vector<std::string> text;
  std::vector<bool> focus;
  std::vector<up::LockedMotionEvent> locked;
  std::vector<up::Size> resized;
  int lockLost = 0;
  int redraws = 0;

  // The callbacks capture `this`, so the recorder has to outlive the window they are set on and
  // must not move.
  up::WindowCallbacks callbacks() {
    up::WindowCallbacks cb;
    cb.onPointer = [this](const up::PointerEvent& e) { pointer.push_back(e); };
    cb.onScroll = [this](const up::ScrollEvent& e) { scroll.push_back(e); };
    cb.onKey = [this](const up::KeyEvent& e) { keys.push_back(e); };
    cb.onText = [this](const std::string& t) { text.push_back(t); };
    cb.onFocus = [this](bool f) { focus.push_back(f); };
    cb.onLockedMotion = [this](const up::LockedMotionEvent& e) { locked.push_back(e); };
    cb.onResized = [this](up::Size s) { resized.push_back(s); };
    cb.onPointerLockLost = [this] { ++lockLost; };
    cb.onRedraw = [this] { ++redraws; };
    return cb;
  }

  std::vector<up::PointerEvent> pointerOfKind(up::PointerEventKind kind) const {
    std::vector<up::PointerEvent> out;
    for (const auto& e : pointer)
      if (e.kind == kind) out.push_back(e);
    return out;
  }
};

// A test's own X connection acting as host (parent windows), user (XTest) and
// other programs (drag sources), plus the run loop that services the window.
class X11Test : public ::testing::Test {
 protected:
  // Without a display the skip returns early with `display_` still null, so a derived SetUp() has
  // to check it before using the fixture.
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    display_ = XOpenDisplay(nullptr);
    if (!display_) GTEST_SKIP() << "no X display";
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) GTEST_SKIP() << "no XTest";
    root_ = DefaultRootWindow(display_);
    testFd_ = loop_.addFdHandler(ConnectionNumber(display_), [this] { drainTestEvents(); });
  }

  void TearDown() override {
    if (!display_) return;
    // Leave no button or modifier held for the next test.
    for (unsigned b = 1; b <= 3; ++b) XTestFakeButtonEvent(display_, b, False, CurrentTime);
    for (KeySym k : {XK_Shift_L, XK_Control_L, XK_Alt_L}) {
      const KeyCode code = XKeysymToKeycode(display_, k);
      if (code) XTestFakeKeyEvent(display_, code, False, CurrentTime);
    }
    XSync(display_, False);
    // The order matters: the window goes before its parent, whose destruction would take it along
    // on the server, and the loop lets go of the connection's descriptor before XCloseDisplay
    // closes it.
    window_.reset();
    loop_.removeHandler(testFd_);
    for (::Window w : created_) XDestroyWindow(display_, w);
    XCloseDisplay(display_);
  }

  // A plain top-level window standing in for the host's editor frame.
  ::Window makeParent(int x, int y, int width, int height) {
    XSetWindowAttributes a{};
    // Keeps a window manager from moving or framing the window, so root coordinates in tests stay
    // exact.
    a.override_redirect = True;
    a.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    a.event_mask = StructureNotifyMask;
    const ::Window w = XCreateWindow(display_, root_, x, y, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    // TearDown() destroys these; a test that destroys one itself has to erase it from the list.
    created_.push_back(w);
    XMapRaised(display_, w);
    XSync(display_, False);
    waitViewable(w);
    return w;
  }

  std::unique_ptr<up::Window> openWindow(::Window parent, up::Size logical, double scale) {
    up::WindowOptions o;
    o.parent = parent;
    o.logicalSize = logical;
    o.scale = scale;
    auto w = up::createWindow(loop_, o);
    if (!w) return nullptr;
    w->setCallbacks(recorder_.callbacks());
    w->show();
    waitViewable(static_cast<::Window>(w->nativeHandle()));
    return w;
  }

  // Viewable means that the window and all its ancestors are mapped. A timeout is not reported, so
  // it is left to the caller's next check to fail.
  void waitViewable(::Window w) {
    pump([&] {
      XWindowAttributes attrs{};
      return XGetWindowAttributes(display_, w, &attrs) && attrs.map_state == IsViewable;
    });
  }

  // Runs the loop (window and test connection) until `done` or the timeout.
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s) {
    return loop_.runUntil(
        [&] {
          // Xlib may already have moved events from the socket into its own queue, where the
          // descriptor no longer signals them, so they are drained before each check as well.
          drainTestEvents();
          return done();
        },
        timeout);
  }
  // Lets the window handle whatever is in flight.
  void settle(std::chrono::milliseconds time = 60ms) {
    XSync(display_, False);
    // The condition never holds, so this runs for the full time.
    pump([] { return false; }, time);
  }

  void drainTestEvents() {
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (onTestEvent_) onTestEvent_(e);
    }
  }

  void moveTo(int rootX, int rootY) {
    XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
    XSync(display_, False);
  }
  void button(unsigned b, bool press) {
    XTestFakeButtonEvent(display_, b, press ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void click(unsigned b) {
    button(b, true);
    button(b, false);
  }
  void key(KeySym sym, bool press) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    // A fatal assertion only leaves key(): tap() and the test carry on after it.
    ASSERT_NE(code, 0) << "no key for keysym " << sym;
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void tap(KeySym sym) {
    key(sym, true);
    key(sym, false);
  }

  Display* display_ = nullptr;
  ::Window root_ = None;
  // Declared before `recorder_` and `window_`, so it is destroyed after them.
  up::EventLoop loop_;
  up::RunLoop::HandlerId testFd_ = 0;
  Recorder recorder_;
  std::unique_ptr<up::Window> window_;
  std::vector<::Window> created_;
  // Optional hook for each drained event, for example to feed XdndSource::handle().
  std::function<void(XEvent&)> onTestEvent_;
};

}  // namespace vuru_test
