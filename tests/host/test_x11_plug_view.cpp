// The editor embedded as a host embeds it: the module loaded from the bundle,
// a parent window of the test's own X connection, the host's run loop on the
// test's event loop, and the user played with XTest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "plug_view_test_host.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/app_data_dir.h"
#include "presets/user_presets.h"
#include "tests/host/vst3_test_host.h"
#include "tests/ui/platform/x11_test_support.h"
#include "tests/ui/platform/xdnd_test_source.h"
#include "ui/platform/uri_list.h"

#include <X11/extensions/Xfixes.h>

using namespace Steinberg;
using namespace vuru_test;
namespace fs = std::filesystem;

namespace {

// Position of the parent on the root window. Pointer moves use root coordinates, so view
// coordinates have to be shifted by it.
constexpr int kParentX = 20, kParentY = 20;

// Rounds to the nearest pixel: scale 0.75 turns 1080 into 810 and 720 into 540.
int designPixels(double scale, int base) { return static_cast<int>(std::lround(scale * base)); }

// Fixture with one running plug-in instance, a fake host frame and a parent window. A test calls
// openView() and then attachTo(). Failed assertions in these helpers leave only the helper, not
// the test that called it.
class X11PlugView : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    // Without a display nothing below is created, so TearDown() has to cope with empty members.
    if (!display_) return;
    // mkdtemp writes the final name into this array, so it must be writable.
    char pattern[] = "/tmp/vuru_x11_view_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("HOME", (home_ / "home").c_str(), 1);
    // Created after both variables are set, so that paths derived from them during the test fall
    // into the scratch folder.
    instance_ = std::make_unique<vst3_test::Instance>();
    instance_->start();
    ASSERT_EQ(instance_->controller->setComponentHandler(&handler_), kResultOk);
    frame_ = std::make_unique<vst3_test::FakePlugFrame>(loop_);
    // Large enough for the biggest scale tested at attach, 2.0, which needs 2160 x 1440.
    parent_ = makeParent(kParentX, kParentY, 2200, 1500);
  }

  // Takes things down from the outside in: the view lets go of the frame before the frame is
  // destroyed, and the instance drops the handler before it goes itself.
  void TearDown() override {
    closeView();
    frame_.reset();
    if (instance_) instance_->controller->setComponentHandler(nullptr);
    instance_.reset();
    X11Test::TearDown();
    // With an error code, a failed removal doesn't throw out of the teardown.
    std::error_code ec;
    if (!home_.empty()) fs::remove_all(home_, ec);
  }

  void openView() {
    // The returned view carries a reference that belongs to the test; closeView() gives it back.
    view_ = instance_->controller->createView("editor");
    ASSERT_NE(view_, nullptr);
    ASSERT_EQ(view_->setFrame(frame_.get()), kResultOk);
  }
  void attachTo(::Window parent) {
    // The interface takes the parent as a pointer, but on X11 it is the window id itself, widened
    // to pointer size.
    ASSERT_EQ(view_->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)),
                              kPlatformTypeX11EmbedWindowID),
              kResultOk);
    // Looked up without waiting, so attached() must have the child created on the server by the
    // time it returns.
    child_ = childOf(parent);
    ASSERT_NE(child_, static_cast<::Window>(None));
    waitViewable(child_);
  }
  // Can be called twice: TearDown() calls it again after tests that have closed the view
  // themselves. The view is removed and loses its frame before the last reference of the test is
  // released.
  void closeView() {
    if (!view_) return;
    view_->removed();
    view_->setFrame(nullptr);
    view_->release();
    view_ = nullptr;
  }

  ::Window childOf(::Window parent) {
    ::Window rootReturn = None, parentReturn = None, *children = nullptr;
    unsigned count = 0;
    ::Window child = None;
    // Takes the first child, the lowest in stacking order, and leaves None if there is none. Xlib
    // allocates the list, so it has to be freed here.
    if (XQueryTree(display_, parent, &rootReturn, &parentReturn, &children, &count) && count > 0) child = children[0];
    if (children) XFree(children);
    return child;
  }
  std::pair<int, int> windowSize(::Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, w, &a);
    return {a.width, a.height};
  }
  bool childHasSize(int w, int h) { return windowSize(child_) == std::pair{w, h}; }
  ViewRect viewSize() {
    ViewRect r;
    view_->getSize(&r);
    return r;
  }
  // Counts recorded edits of one kind for one parameter. The tests look for 'b' when a gesture
  // begins, 'e' when it ends and 'p' for a value sent to the host.
  std::size_t editsOf(char kind, Vst::ParamID id) const {
    std::size_t n = 0;
    for (const auto& e : handler_.edits) n += e.kind == kind && e.id == id ? 1 : 0;
    return n;
  }
  // Takes coordinates relative to the parent and leaves the button down, so a drag can follow. The
  // caller has to release it.
  void pressAt(int x, int y, unsigned b) {
    moveTo(kParentX + x, kParentY + y);
    button(b, true);
  }
  // The server reports the current cursor as ARGB pixels with alpha in bits 24 to 31. The cursor
  // counts as hidden if no pixel has any alpha; if no image can be had, it counts as visible.
  bool cursorHidden() {
    XFixesCursorImage* img = XFixesGetCursorImage(display_);
    if (!img) return false;
    bool anyVisible = false;
    for (int i = 0; i < img->width * img->height; ++i) anyVisible = anyVisible || (img->pixels[i] >> 24) != 0;
    XFree(img);
    return !anyVisible;
  }

  fs::path home_;
  vuru::ComponentHandler handler_;
  std::unique_ptr<vst3_test::Instance> instance_;
  std::unique_ptr<vst3_test::FakePlugFrame> frame_;
  IPlugView* view_ = nullptr;
  ::Window parent_ = None, child_ = None;
};

class AttachAtScale : public X11PlugView, public ::testing::WithParamInterface<double> {};

TEST_P(AttachAtScale, ChildTakesTheScaledDesignSizeAndKeepsItAcrossReattach) {
  const double s = GetParam();
  const int w = designPixels(s, 1080), h = designPixels(s, 720);
  openView();
  attachTo(parent_);
  ViewRect r(0, 0, w, h);
  ASSERT_EQ(view_->onSize(&r), kResultOk);
  // Waits, because the resize reaches the server and comes back through the event loop.
  ASSERT_TRUE(pump([&] { return childHasSize(w, h); })) << windowSize(child_).first;
  // The same view removed and attached again, then a new view: the scale stays.
  ASSERT_EQ(view_->removed(), kResultOk);
  // removed() must take all handlers off the host's run loop before it returns.
  EXPECT_EQ(frame_->handlerCount(), 0u);
  EXPECT_EQ(childOf(parent_), static_cast<::Window>(None));
  attachTo(parent_);
  EXPECT_TRUE(pump([&] { return childHasSize(w, h); }));
  closeView();
  openView();
  // Read before attaching: the new view must already report the scale, so it has to outlast the
  // view that set it.
  EXPECT_EQ(viewSize().getWidth(), w);
  EXPECT_EQ(viewSize().getHeight(), h);
  attachTo(parent_);
  EXPECT_TRUE(pump([&] { return childHasSize(w, h); }));
}

INSTANTIATE_TEST_SUITE_P(Scales, AttachAtScale, ::testing::Values(0.75, 1.0, 2.0),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so 0.75
                           // becomes "percent75". The three scales times 100 are exact, so the
                           // cast cuts nothing off.
                           char name[16];
                           std::snprintf(name, sizeof name, "percent%d", static_cast<int>(info.param * 100));
                           return std::string(name);
                         });

TEST_F(X11PlugView, AParentOfAnotherSizeDoesNotResizeTheChild) {
  openView();
  attachTo(parent_);  // the parent is far larger than the editor
  ASSERT_TRUE(pump([&] { return childHasSize(1080, 720); }));
  // Only onSize() may change the child. The parent becomes 1500 wide, yet the child must still
  // reach the 1620 given below, so it isn't clipped to the parent either.
  XResizeWindow(display_, parent_, 1500, 1400);
  XSync(display_, False);
  ViewRect r(0, 0, 1620, 1080);
  view_->onSize(&r);
  EXPECT_TRUE(pump([&] { return childHasSize(1620, 1080); }));
}

TEST_F(X11PlugView, CornerDragOf108PixelsAsksForTheAveragedSize) {
  openView();
  attachTo(parent_);
  pressAt(1066, 706, 1);
  // Moves only sideways. The width alone would give 1188 / 1080 = 1.1 and the height 1.0; their
  // average, 1.05, gives 1134 x 756.
  moveTo(kParentX + 1066 + 108, kParentY + 706);
  // The request must come during the drag, while the button is still down.
  ASSERT_TRUE(pump([&] { return !frame_->requests.empty(); }));
  button(1, false);
  const ViewRect& last = frame_->requests.back();
  EXPECT_EQ(last.getWidth(), 1134);
  EXPECT_EQ(last.getHeight(), 756);
  EXPECT_TRUE(pump([&] { return childHasSize(1134, 756); }));  // the host accepted
  EXPECT_EQ(viewSize().getWidth(), 1134);
}

TEST_F(X11PlugView, ZoomMenuChoiceResizesThroughTheHost) {
  openView();
  attachTo(parent_);
  pressAt(920, 24, 1);  // zoom pill
  button(1, false);
  // The rows start at y 70 and are 24.5 high, so index 2 begins at 119; 11 more lands inside it,
  // at y 130.
  pressAt(900, static_cast<int>(70 + 24.5 * 2 + 11), 1);  // third row: 125 %
  button(1, false);
  ASSERT_TRUE(pump([&] { return !frame_->requests.empty(); }));
  EXPECT_EQ(frame_->requests.back().getWidth(), 1350);
  EXPECT_EQ(frame_->requests.back().getHeight(), 900);
  EXPECT_TRUE(pump([&] { return childHasSize(1350, 900); }));
}

TEST_F(X11PlugView, RefusedResizeReturnsTheChildToTheAcceptedSize) {
  // Set before the view opens, so that the very first request is refused.
  frame_->answer = kResultFalse;
  openView();
  attachTo(parent_);
  // Records each size the child takes. The final size alone couldn't tell a child that grew and
  // went back from one that never changed.
  std::vector<std::pair<int, int>> configured;
  XSelectInput(display_, child_, StructureNotifyMask);
  onTestEvent_ = [&](XEvent& e) {
    if (e.type == ConfigureNotify && e.xconfigure.window == child_)
      configured.emplace_back(e.xconfigure.width, e.xconfigure.height);
  };
  pressAt(920, 24, 1);
  button(1, false);
  // Row index 5: 70 + 122.5 + 11 = 203.5, cut to 203.
  pressAt(900, static_cast<int>(70 + 24.5 * 5 + 11), 1);  // 200 %
  button(1, false);
  ASSERT_TRUE(pump([&] { return !frame_->requests.empty(); }));
  // The editor grew, heard the refusal, and went back.
  EXPECT_TRUE(pump([&] { return configured.size() >= 2 && configured.back() == std::pair{1080, 720}; }));
  EXPECT_EQ(viewSize().getWidth(), 1080);
  EXPECT_TRUE(childHasSize(1080, 720));
}

// Knob 0 (Drive, parameter 2) at x 22..93, y 418..546 of the design.
constexpr int kKnobX = 57, kKnobY = 470;

TEST_F(X11PlugView, RemovedWhileADragHoldsThePointerLock) {
  openView();
  attachTo(parent_);
  pressAt(kKnobX, kKnobY, 3);  // right drag: fine tuning
  ASSERT_TRUE(pump([&] { return editsOf('b', 2) == 1; }));
  ASSERT_TRUE(pump([&] { return cursorHidden(); }));  // locked
  closeView();
  // Checked without pumping, so the gesture must be ended inside closeView() itself.
  EXPECT_EQ(editsOf('e', 2), 1u);  // the host's gesture is closed
  // Pressing a button makes the server grab the pointer until release, so it goes up before the
  // grab is tested below.
  button(3, false);
  EXPECT_TRUE(pump([&] { return !cursorHidden(); }));
  ::Window other = makeParent(0, 0, 10, 10);
  // Succeeds only if no other client holds the pointer, which shows that the editor's lock is
  // gone.
  EXPECT_EQ(XGrabPointer(display_, other, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                         CurrentTime),
            GrabSuccess);
  XUngrabPointer(display_, CurrentTime);
  EXPECT_EQ(frame_->handlerCount(), 0u);
}

TEST_F(X11PlugView, FocusLossEndsTheDrag) {
  openView();
  attachTo(parent_);
  ::Window other = makeParent(0, 0, 10, 10);
  // The child needs the focus first; otherwise moving it to the other window would take nothing
  // from the editor.
  XSetInputFocus(display_, child_, RevertToParent, CurrentTime);
  XSync(display_, False);
  pressAt(kKnobX, kKnobY, 3);
  ASSERT_TRUE(pump([&] { return editsOf('b', 2) == 1; }));
  XSetInputFocus(display_, other, RevertToParent, CurrentTime);
  XSync(display_, False);
  // The button is still down here, so only the loss of focus can have ended the gesture.
  EXPECT_TRUE(pump([&] { return editsOf('e', 2) == 1; }));
  button(3, false);
  EXPECT_TRUE(pump([&] { return !cursorHidden(); }));
}

TEST_F(X11PlugView, SurvivesTheHostWindowGoingFirst) {
  openView();
  attachTo(parent_);
  // Destroying a window destroys its children too, so the editor loses its own window without a
  // call to removed().
  XDestroyWindow(display_, parent_);
  // Drops the window from created_, since it no longer exists. It must be in the list, because
  // erase() needs a valid element.
  created_.erase(std::find(created_.begin(), created_.end(), parent_));
  XSync(display_, False);
  // Runs a fixed number of rounds, as there is no visible result to wait for.
  for (int i = 0; i < 5; ++i) loop_.runOnce(std::chrono::milliseconds(20));  // let the editor see it
  EXPECT_EQ(view_->removed(), kResultOk);
  const ::Window next = makeParent(kParentX, kParentY, 1200, 800);
  // The same view object gets a new parent after its old window was lost, and comes back at the
  // default size.
  attachTo(next);  // and it still works
  EXPECT_TRUE(pump([&] { return childHasSize(1080, 720); }));
}

TEST_F(X11PlugView, LateRunLoopCallsAfterRemovalAreHarmless) {
  for (int round = 0; round < 3; ++round) {
    openView();
    attachTo(parent_);
    ASSERT_TRUE(pump([&] { return frame_->handlerCount() >= 2; }));
    closeView();
    EXPECT_EQ(frame_->handlerCount(), 0u);
    // The test has already released its view, so these late calls must not depend on it being
    // alive.
    frame_->callUnregisteredHandlersLate();
  }
}

// Adds a saved preset and a drag source to an attached editor. The preset holds 9.25 for parameter
// 5 while the instance is set to 2.0, so the value tells whether a drop was loaded.
class X11Drop : public X11PlugView {
 protected:
  void SetUp() override {
    X11PlugView::SetUp();
    if (!display_) return;
    // A user preset written by the plug-in's own preset code, with a mark.
    varnholt::plugin::VarnholtPluginInstance maker;
    maker.storePlainValue(5, 9.25);
    ASSERT_TRUE(varnholt::plugin::saveUserPreset(maker, "x"));
    preset_ = varnholt::plugin::getUserPresetsDir() / "x.owkpreset";
    instance_->setPlain(5, 2.0);
    openView();
    attachTo(parent_);
    source_ = std::make_unique<XdndSource>(display_, makeParent(0, 0, 10, 10));
    // The editor's answers arrive as events on the test's connection, so the source has to see
    // them to find its replies.
    onTestEvent_ = [this](XEvent& e) { source_->handle(e); };
  }
  // Drags `file` over the editor and drops it; returns whether it was accepted.
  bool dragAndDrop(const fs::path& file) {
    // Lines of a URI list end with CR and LF, even when there is only one.
    source_->setUriList(varnholt::ui::platform::pathToFileUri(file.string()) + "\r\n");
    // The order follows the XDND protocol: enter, position, wait for the status, drop, wait for
    // the end. A refused file must still be answered with XdndFinished, or the wait fails.
    source_->enter(child_);
    source_->position(child_, kParentX + 500, kParentY + 300);
    EXPECT_TRUE(pump([&] { return source_->reply("XdndStatus") != nullptr; }));
    source_->drop(child_);
    EXPECT_TRUE(pump([&] { return source_->reply("XdndFinished") != nullptr; }));
    const XClientMessageEvent* finished = source_->reply("XdndFinished");
    // A reply that never came counts as not accepted.
    return finished && XdndSource::accepted(*finished);
  }
  fs::path preset_;
  std::unique_ptr<XdndSource> source_;
};

TEST_F(X11Drop, APresetFileLoadsAndReachesTheHost) {
  // Removes edits recorded during setup, so the counts below belong to the drop.
  handler_.edits.clear();
  EXPECT_TRUE(dragAndDrop(preset_));
  EXPECT_DOUBLE_EQ(instance_->plain(5), 9.25);
  EXPECT_EQ(editsOf('p', 5), 1u);  // the whole sound was sent to the host
  EXPECT_EQ(editsOf('p', 29), 1u);
}

TEST_F(X11Drop, OtherSpellingsOfTheExtensionAreRefused) {
  const fs::path upper = home_ / "x.OWKPRESET";
  // The content is the same valid preset, so only the spelling of the extension can cause the
  // refusal.
  fs::copy_file(preset_, upper);
  handler_.edits.clear();
  EXPECT_FALSE(dragAndDrop(upper));
  EXPECT_DOUBLE_EQ(instance_->plain(5), 2.0);
  EXPECT_TRUE(handler_.edits.empty());
}

}  // namespace
