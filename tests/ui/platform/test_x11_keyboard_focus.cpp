// The keyboard is ours only while a text field edits: releasing it hands it
// back to the host's window that had it, unless focus has moved on. Every
// XGetInputFocus is a round trip after the window's own synced requests, so
// the answers need no waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "x11_test_support.h"

using namespace vuru_test;

namespace {

enum class Before { HostWindow, FollowsThePointer };
// What happens while the field edits.
enum class Meanwhile { Nothing, AskAgain, FocusMovesToAnother, HostWindowDestroyed, HostWindowUnmapped };
enum class After { HostWindow, FollowsThePointer, Another, Frame };

struct FocusCase {
  const char* name;
  Before before;
  Meanwhile meanwhile;
  After after;
};
void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

// The host's main window holds the keyboard; the editor sits in a separate
// frame window, as in hosts that open plug-in editors in windows of their own.
class KeyboardFocus : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (!display_) return;
    hostWindow_ = makeParent(20, 20, 200, 150);
    another_ = makeParent(240, 20, 100, 100);
    frame_ = makeParent(20, 200, 300, 200);
    window_ = openWindow(frame_, {300, 200}, 1.0);
    ASSERT_NE(window_, nullptr);
    ours_ = static_cast<::Window>(window_->nativeHandle());
    focusOn(hostWindow_, RevertToPointerRoot);
  }

  void focusOn(::Window w, int revert) {
    XSetInputFocus(display_, w, revert, CurrentTime);
    XSync(display_, False);
  }
  ::Window focus(int* revert = nullptr) {
    ::Window w = None;
    int r = 0;
    XGetInputFocus(display_, &w, &r);
    if (revert) *revert = r;
    return w;
  }
  ::Window windowFor(After a) const {
    switch (a) {
      case After::HostWindow: return hostWindow_;
      case After::FollowsThePointer: return PointerRoot;
      case After::Another: return another_;
      case After::Frame: return frame_;
    }
    return None;
  }
  void destroyHostWindow() {
    XDestroyWindow(display_, hostWindow_);
    std::erase(created_, hostWindow_);
    XSync(display_, False);
  }

  ::Window hostWindow_ = None, another_ = None, frame_ = None, ours_ = None;
};

class KeyboardFocusCases : public KeyboardFocus, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(KeyboardFocusCases, ReleaseHandsTheKeyboardBackOnlyWhereItBelongs) {
  const FocusCase& c = GetParam();
  if (c.before == Before::FollowsThePointer) focusOn(PointerRoot, RevertToPointerRoot);
  window_->requestKeyboardFocus();
  ASSERT_EQ(focus(), ours_) << "the window did not take the keyboard";
  switch (c.meanwhile) {
    case Meanwhile::Nothing:
      break;
    case Meanwhile::AskAgain:  // Tab to the next field
      window_->requestKeyboardFocus();
      ASSERT_EQ(focus(), ours_);
      break;
    case Meanwhile::FocusMovesToAnother:
      focusOn(another_, RevertToParent);
      break;
    case Meanwhile::HostWindowDestroyed:
      destroyHostWindow();
      break;
    case Meanwhile::HostWindowUnmapped:
      XUnmapWindow(display_, hostWindow_);
      XSync(display_, False);
      break;
  }
  window_->releaseKeyboardFocus();
  int revert = 0;
  EXPECT_EQ(focus(&revert), windowFor(c.after));
  if (c.after == After::HostWindow) {
    EXPECT_EQ(revert, RevertToPointerRoot) << "the host's revert mode was lost";
  }

  // The window still works afterwards: a new edit takes the keyboard again.
  window_->requestKeyboardFocus();
  EXPECT_EQ(focus(), ours_);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardFocusCases,
    ::testing::Values(
        FocusCase{"backToTheHostWindow", Before::HostWindow, Meanwhile::Nothing, After::HostWindow},
        FocusCase{"askingAgainKeepsTheHostWindow", Before::HostWindow, Meanwhile::AskAgain, After::HostWindow},
        FocusCase{"focusThatMovedOnStays", Before::HostWindow, Meanwhile::FocusMovesToAnother, After::Another},
        FocusCase{"focusFollowingThePointerComesBack", Before::FollowsThePointer, Meanwhile::Nothing, After::FollowsThePointer},
        FocusCase{"aDestroyedHostWindowFallsBackToTheFrame", Before::HostWindow, Meanwhile::HostWindowDestroyed,
                  After::Frame},
        FocusCase{"anUnmappedHostWindowFallsBackToTheFrame", Before::HostWindow, Meanwhile::HostWindowUnmapped,
                  After::Frame}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardFocus, ReleasingWhatWasNeverTakenDoesNothing) {
  window_->releaseKeyboardFocus();
  EXPECT_EQ(focus(), hostWindow_);

  window_->requestKeyboardFocus();
  window_->releaseKeyboardFocus();
  ASSERT_EQ(focus(), hostWindow_);
  // A window manager or the host gives us the keyboard later: a stray second
  // release must not hand it to a window from an edit long over.
  focusOn(ours_, RevertToParent);
  window_->releaseKeyboardFocus();
  EXPECT_EQ(focus(), ours_);
  // Nor does an edit that starts with the keyboard already ours.
  window_->requestKeyboardFocus();
  window_->releaseKeyboardFocus();
  EXPECT_EQ(focus(), ours_);
}

TEST_F(KeyboardFocus, ClosingTheWindowMidEditHandsTheKeyboardBack) {
  window_->requestKeyboardFocus();
  ASSERT_EQ(focus(), ours_);
  window_.reset();
  EXPECT_EQ(focus(), hostWindow_);
}

}  // namespace
