// The preset browser in a real window, played by XTest: typing a search,
// auditioning with the arrow keys, loading with Return, and exchanging preset
// text with another program through the CLIPBOARD.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

// The editor's headers before Xlib's macros (None, Bool).
#include "plugin/varnholt_plugin_instance.h"
#include "presets/preset_text_exchange.h"
#include "presets/user_presets.h"
#include "ui/editor/editor_host_callbacks.h"
#include "ui/editor/layout.h"
#include "ui/editor/root_view.h"

namespace {
// Named before Xlib defines Success.
constexpr auto kSucceeded = varnholt::ui::browser::StatusKind::Success;
constexpr auto kFailed = varnholt::ui::browser::StatusKind::Error;
constexpr auto kNoField = varnholt::ui::browser::BrowserField::None;
}  // namespace

#include "tests/ui/platform/child_process.h"
#include "tests/ui/platform/x11_test_support.h"

using namespace vuru_test;
using namespace varnholt;
namespace fs = std::filesystem;

namespace {

constexpr int kParentX = 30, kParentY = 30;

class BrowserWindow : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (!display_) return;
    if (::system("command -v xclip > /dev/null 2>&1") != 0) GTEST_SKIP() << "xclip not installed";
    char pattern[] = "/tmp/vuru_browser_x11_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("HOME", (home_ / "home").c_str(), 1);
    instance_ = std::make_unique<plugin::VarnholtPluginInstance>();
    for (int i = 0; i < 12; ++i) {
      instance_->storePlainValue(5, 1.0 + 0.1 * i);
      char name[16];
      std::snprintf(name, sizeof name, "Pad %02d", i);
      ASSERT_TRUE(plugin::saveUserPreset(*instance_, name, "Synths"));
    }
    instance_->loadPreset(0, false);
    ui::EditorHostCallbacks cb = ui::makeDefaultCallbacks(*instance_);
    cb.syncAllParamsToHost = [this] { ++syncs_; };
    root_view_ = std::make_unique<ui::RootView>(cb, 1.0f);
    parent_ = makeParent(kParentX, kParentY, 1080, 720);
    ASSERT_TRUE(root_view_->attachToParent(loop_, parent_));
    ASSERT_TRUE(pump([&] { return root_view_->framesPresented() > 0; }, 10s));
    // The host's main window has the keyboard until the search takes it.
    hostMain_ = makeParent(kParentX + 1200, kParentY, 200, 100);
    XSetInputFocus(display_, hostMain_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    root_view_->showBrowser(false);
    const auto self = static_cast<::Window>(root_view_->nativeWindow());
    moveTo(kParentX + 500, kParentY + 400);
    ASSERT_TRUE(pump([&] {
      ::Window focus = None;
      int revert = 0;
      XGetInputFocus(display_, &focus, &revert);
      return focus == self;
    })) << "the browser did not get the keyboard";
  }
  void TearDown() override {
    root_view_.reset();
    // `xclip -i` keeps serving from the background until it loses the
    // selection; later clipboard tests must not find it there.
    if (display_) {
      XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), None, CurrentTime);
      XSync(display_, False);
    }
    X11Test::TearDown();
    std::error_code ec;
    if (!home_.empty()) fs::remove_all(home_, ec);
  }
  ui::PresetBrowserView& browser() { return root_view_->presetBrowserView(); }
  // A click at a point of the panel.
  void clickPanel(double x, double y) {
    moveTo(kParentX + static_cast<int>(ui::layout::kBrowser.x + x), kParentY + static_cast<int>(ui::layout::kBrowser.y + y));
    click(1);
  }
  // Another program takes the clipboard with `text`; waits until the window sees it.
  void offer(const std::string& text) {
    xclip({"-i"}, text);
    ASSERT_TRUE(pump([&] { return root_view_->window()->clipboard().getText(std::chrono::milliseconds(300)) == text; }));
  }
  std::string xclip(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"xclip", "-selection", "clipboard"});
    Child c = Child::start(args, input);
    EXPECT_GT(c.pid, 0);
    EXPECT_TRUE(pump([&] { return c.poll(); }, 5s)) << "xclip did not finish";
    c.poll();
    c.stop();
    return c.output;
  }

  fs::path home_;
  std::unique_ptr<plugin::VarnholtPluginInstance> instance_;
  std::unique_ptr<ui::RootView> root_view_;
  ::Window focus() {
    ::Window w = None;
    int revert = 0;
    XGetInputFocus(display_, &w, &revert);
    return w;
  }

  ::Window parent_ = None;
  ::Window hostMain_ = None;
  int syncs_ = 0;
};

TEST_F(BrowserWindow, TwoLettersArrowsAndReturnFindAuditionAndLoad) {
  for (KeySym k : {XK_p, XK_a}) tap(k);
  ASSERT_TRUE(pump([&] { return browser().model().search == "pa"; })) << browser().model().search;
  EXPECT_GE(browser().model().count(), 12);  // every pad, and factory names that hold "pa"
  // Start at the first pad, then step down a row and right a column.
  browser().model().setCursor(0);
  const double before = instance_->getPlainParam(5);
  tap(XK_Down);
  ASSERT_TRUE(pump([&] { return browser().model().cursor() == 2; }));
  EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 1.2);  // "Pad 02"
  EXPECT_NE(instance_->getPlainParam(5), before);
  EXPECT_TRUE(browser().visible());
  // While the search holds text, left and right move its caret; down goes on.
  tap(XK_Right);
  tap(XK_Down);
  ASSERT_TRUE(pump([&] { return browser().model().cursor() == 4; }));
  EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 1.4);
  const auto& entry = browser().model().entries()[4];
  tap(XK_Return);
  ASSERT_TRUE(pump([&] { return !browser().visible(); }));
  EXPECT_EQ(plugin::activeUserPresetStem(*instance_), fs::path(entry.user.path).stem().string());
  EXPECT_GE(syncs_, 3);
}

TEST_F(BrowserWindow, CopyAndPasteGoThroughTheClipboard) {
  instance_->storePlainValue(5, 6.5);
  clickPanel(510, 28);  // Copy
  ASSERT_TRUE(pump([&]() -> bool { return browser().status().kind == kSucceeded; }));
  const std::string line = xclip({"-o"});
  EXPECT_EQ(line.rfind("<OrrinwakePreset ", 0), 0u) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);

  // A colleague's line from another program.
  auto colleague = std::make_unique<plugin::VarnholtPluginInstance>();
  colleague->storePlainValue(5, 3.25);
  offer(plugin::exportPresetToClipboardText(*colleague));
  clickPanel(580, 28);  // Paste
  ASSERT_TRUE(pump([&] { return browser().status().text.rfind("✓ Imported clipboard preset: ", 0) == 0; }))
      << browser().status().text;
  EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 3.25);

  offer("nothing to see here");
  clickPanel(580, 28);
  ASSERT_TRUE(pump([&]() -> bool { return browser().status().kind == kFailed; }));
  EXPECT_EQ(browser().status().text, "✕ Clipboard does not contain a valid <OrrinwakePreset v=\"1.0\" .../> block.");
  EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 3.25);
}

// The open browser keeps the keyboard, a press on a preset included (the
// list's arrows and letters need it); closing it hands the keyboard back.
TEST_F(BrowserWindow, TheOpenBrowserKeepsTheKeyboardAndClosingHandsItBack) {
  const auto self = static_cast<::Window>(root_view_->nativeWindow());
  ASSERT_TRUE(pump([&] { return focus() == self; })) << "opening did not take the keyboard";
  const auto cell = browser().model().cellRect(0);
  clickPanel(cell.x + 120, cell.y + 17);  // a preset, not a field
  ASSERT_TRUE(pump([&] { return browser().focus() == kNoField; }));
  EXPECT_EQ(focus(), self);

  tap(XK_Escape);
  ASSERT_TRUE(pump([&] { return !browser().visible(); }));
  EXPECT_EQ(focus(), hostMain_);
}

}  // namespace
