// A root view with no window and callbacks that record what the editor asks
// of its host, for tests of the editor's rules without a display.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/editor/editor_host_callbacks.h"
#include "ui/editor/root_view.h"

namespace varnholt::ui::test {

namespace up = varnholt::ui::platform;

// Tests fill params and currentPreset before or while the editor runs, and read the vectors and
// syncs afterwards. setPlainParam is not assigned, so edits holds begins and ends but no values.
struct HostRequests {
  struct Resize {
    int width, height;
    float scale;
    bool operator==(const Resize&) const = default;
  };
  std::vector<Resize> resizes;
  std::vector<float> storedScales;
  std::vector<std::pair<char, unsigned>> edits;  // {'b', id} begin, {'e', id} end
  int syncs = 0;
  int currentPreset = 0;
  double params[30] = {};

  // The lambdas capture this, so the object must stay at the same address for as long as the
  // returned callbacks, or copies of them, can be called.
  EditorHostCallbacks callbacks() {
    EditorHostCallbacks cb;
    // params has 30 slots, so id 29 is the last one read; id 30 and above answer 0.0 instead of
    // reading past the array.
    cb.getPlainParam = [this](unsigned id) { return id < 30 ? params[id] : 0.0; };
    cb.beginEdit = [this](unsigned id) { edits.emplace_back('b', id); };
    cb.endEdit = [this](unsigned id) { edits.emplace_back('e', id); };
    cb.setUiScale = [this](float s) { storedScales.push_back(s); };
    cb.requestHostResize = [this](int w, int h, float s) { resizes.push_back({w, h, s}); };
    cb.syncAllParamsToHost = [this] { ++syncs; };
    cb.getCurrentPreset = [this] { return currentPreset; };
    return cb;
  }
};

inline up::PointerEvent pointer(up::PointerEventKind kind, double x, double y,
                                up::MouseButton button = up::MouseButton::Left, std::uint32_t modifiers = 0,
                                int clicks = 1) {
  up::PointerEvent e;
  e.kind = kind;
  e.position = {x, y};
  e.button = button;
  e.modifiers = modifiers;
  // Click counts belong to presses and releases: a Down with clicks 2 keeps 2, while a Drag or
  // Move reports 0 although the default argument is 1.
  e.clickCount = kind == up::PointerEventKind::Down || kind == up::PointerEventKind::Up ? clicks : 0;
  return e;
}
inline up::PointerEvent press(double x, double y, up::MouseButton b = up::MouseButton::Left, std::uint32_t mods = 0) {
  return pointer(up::PointerEventKind::Down, x, y, b, mods);
}
inline up::PointerEvent drag(double x, double y, up::MouseButton b = up::MouseButton::Left) {
  return pointer(up::PointerEventKind::Drag, x, y, b);
}
inline up::PointerEvent release(double x, double y, up::MouseButton b = up::MouseButton::Left) {
  return pointer(up::PointerEventKind::Up, x, y, b);
}

// Every test gets its own per-user folder: preferences and presets never
// touch the real home folder.
class RootViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vuru_editor_home_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("HOME", (home_ / "home").c_str(), 1);
  }
  void TearDown() override {
    // The view goes first, while its folder still exists. The error_code overload below keeps a
    // failed removal from throwing out of the teardown.
    view_.reset();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  // The view's callbacks point into host_, which is declared before view_ and is therefore
  // destroyed after it.
  void makeView(float scale = 1.0f) { view_ = std::make_unique<RootView>(host_.callbacks(), scale); }
  HostRequests host_;
  std::unique_ptr<RootView> view_;
  std::filesystem::path home_;
};

}  // namespace varnholt::ui::test
