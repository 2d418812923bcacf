// A preset browser on a real instance in a fresh per-user folder with
// generated user preset files, and callbacks that load like the root view does
// and record what the browser asked for.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/app_data_dir.h"
#include "presets/user_presets.h"
#include "ui/editor/layout.h"
#include "ui/editor/preset_browser_view.h"
#include "ui/platform/clipboard.h"

namespace varnholt::ui::test {

namespace up = varnholt::ui::platform;

// Keeps the text in memory, so tests neither touch nor depend on the desktop's clipboard. getText
// gives nothing until a text is set, and `sets` tells a repeated copy of the same text from no
// copy.
class FakeClipboard : public up::Clipboard {
 public:
  bool setText(const std::string& utf8) override {
    text = utf8;
    ++sets;
    return true;
  }
  std::optional<std::string> getText(std::chrono::milliseconds) override { return text; }
  std::optional<std::string> text;
  int sets = 0;
};

// Tests drive the browser through its public input handlers and then look at what the callbacks
// recorded. Each test gets its own folder, instance and browser.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vuru_browser_home_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("HOME", (home_ / "home").c_str(), 1);
    // Made after the two variables above are set, so that any folder looked up from here on lies
    // in the temporary home.
    instance_ = std::make_unique<plugin::VarnholtPluginInstance>();
    PresetBrowserView::Callbacks cb;
    cb.onSelectPreset = [this](int index, bool close) {
      instance_->loadPreset(index, true);
      // Factory loads are logged as "factory:" plus the index, user presets below by file name
      // without extension, so one list shows both kinds in order.
      loads_.push_back("factory:" + std::to_string(index));
      if (close) closeBrowser();
    };
    cb.onLoadUserPreset = [this](const std::string& path, bool close) {
      plugin::loadUserPresetFile(*instance_, path);
      loads_.push_back(std::filesystem::path(path).stem().string());
      if (close) closeBrowser();
    };
    cb.onSyncHostAll = [this] { ++syncs_; };
    cb.onCloseBrowser = [this] { closeBrowser(); };
    // Hands out a pointer to the fixture's member, which the browser must not delete.
    cb.clipboard = [this]() -> up::Clipboard* { return &clipboard_; };
    cb.openFolder = [this](const std::string& path) {
      opened_.push_back(path);
      return true;
    };
    browser_.setCallbacks(std::move(cb));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // User presets "P00".."P<n-1>", each with its index as the decay value.
  void makeUserPresets(int n) {
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "P%02d", i);
      // P00 stores 1.0 and P03 stores 1.3, so the value read after a load tells which file it came
      // from.
      instance_->storePlainValue(5, 1.0 + 0.1 * i);
      ASSERT_TRUE(plugin::saveUserPreset(*instance_, name, "Vocals"));
    }
    // Goes back to the first factory preset, so the instance does not still hold the values of the
    // last one saved.
    instance_->loadPreset(0, false);
  }
  void openBrowser(bool drawer = false) { browser_.open(drawer, 1.0f, 0, instance_.get()); }
  void closeBrowser() {
    // Hides the view and counts the call, so a test can check both that the browser closed and how
    // often it was asked to.
    browser_.setVisible(false);
    ++closes_;
  }

  // A press at a point of the panel (panel units).
  void click(double x, double y, int clicks = 1) {
    up::PointerEvent e;
    e.kind = up::PointerEventKind::Down;
    e.button = up::MouseButton::Left;
    e.clickCount = clicks;
    // The view expects editor coordinates, so the panel's origin is added.
    e.position = {x + layout::kBrowser.x, y + layout::kBrowser.y};
    browser_.handlePointer(e);
  }
  // Columns are 98.5 wide from x = 20, and 40 goes well inside one: column 2 is pressed at x =
  // 257. The chips share these columns in the row at y = 96.
  void clickTab(int column) { click(20 + 98.5 * column + 40, 65); }
  void clickChip(int column) { click(20 + 98.5 * column + 40, 96); }
  // The middle of a visible entry's name.
  void clickEntry(int entry, int clicks = 1) {
    // The cell comes from the browser's own model in panel units, so the click follows the current
    // scroll and layout.
    const up::Rect r = browser_.model().cellRect(entry);
    click(r.x + 120, r.y + 17, clicks);
  }
  bool key(up::Key k) {
    up::KeyEvent e;
    e.key = k;
    return browser_.handleKey(e);
  }
  void type(const std::string& text) { browser_.handleText(text); }
  std::string cursorName() const {
    // A negative cursor means that no entry is chosen and gives an empty name. It must be tested
    // before the cast, which would turn it into a huge index.
    const auto& m = browser_.model();
    return m.cursor() >= 0 ? m.entries()[static_cast<std::size_t>(m.cursor())].displayName : std::string();
  }

  std::filesystem::path home_;
  // Declared before `browser_` and so destroyed after it: the browser was given a bare pointer to
  // this instance in openBrowser.
  std::unique_ptr<plugin::VarnholtPluginInstance> instance_;
  PresetBrowserView browser_;
  FakeClipboard clipboard_;
  std::vector<std::string> loads_;
  std::vector<std::string> opened_;
  int syncs_ = 0;
  int closes_ = 0;
};

}  // namespace varnholt::ui::test
