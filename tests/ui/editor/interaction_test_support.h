// A host for the editor's interaction tests: it records every gesture call the
// way a component handler sees them (begin, perform, end) and keeps the
// values, so a test can check that every edit lies inside one gesture.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <variant>
#include <string>
#include <vector>

#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "i18n/ui_prefs.h"
#include "plugin/parameter_table.h"
#include "root_view_test_support.h"
#include "ui/editor/param_edit.h"

namespace varnholt::ui::test {

struct GestureCall {
  char kind;  // 'b' begin, 's' perform, 'e' end
  unsigned id;
  double value;
};

struct GestureHost {
  std::vector<GestureCall> calls;
  std::vector<int> loadedPresets;
  std::vector<HostRequests::Resize> resizes;
  double params[30] = {};
  int currentPreset = 0;
  int syncs = 0;

  GestureHost() {
    for (unsigned id = 0; id < 30; ++id) params[id] = plugin::getParameterMetadata()[id].defaultValue;
  }

  EditorHostCallbacks callbacks() {
    EditorHostCallbacks cb;
    cb.getPlainParam = [this](unsigned id) { return id < 30 ? params[id] : 0.0; };
    cb.beginEdit = [this](unsigned id) { calls.push_back({'b', id, 0.0}); };
    cb.setPlainParam = [this](unsigned id, double plain) {
      calls.push_back({'s', id, plain});
      if (id < 30) params[id] = plugin::sanitizePlainValue(id, plain);
    };
    cb.endEdit = [this](unsigned id) { calls.push_back({'e', id, 0.0}); };
    cb.getCurrentPreset = [this] { return currentPreset; };
    cb.loadPreset = [this](int i) { loadedPresets.push_back(i); };
    cb.requestHostResize = [this](int w, int h, float s) { resizes.push_back({w, h, s}); };
    cb.syncAllParamsToHost = [this] { ++syncs; };
    return cb;
  }

  int count(char kind, unsigned id) const {
    int n = 0;
    for (const GestureCall& c : calls) n += c.kind == kind && c.id == id ? 1 : 0;
    return n;
  }
  double lastValue(unsigned id) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->kind == 's' && it->id == id) return it->value;
    return NAN;
  }
};

inline std::string valueTextFor(unsigned id, double plain) { return valueText(id, plain); }

// Every perform lies between one begin and one end of its parameter, no
// gesture opens twice, and none is left open.
inline ::testing::AssertionResult gesturesBalanced(const std::vector<GestureCall>& calls) {
  std::map<unsigned, bool> open;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const GestureCall& c = calls[i];
    bool& o = open[c.id];
    if (c.kind == 'b') {
      if (o) return ::testing::AssertionFailure() << "begin of " << c.id << " inside its gesture at call " << i;
      o = true;
    } else if (c.kind == 's') {
      if (!o) return ::testing::AssertionFailure() << "perform of " << c.id << " outside a gesture at call " << i;
    } else if (c.kind == 'e') {
      if (!o) return ::testing::AssertionFailure() << "end of " << c.id << " without a begin at call " << i;
      o = false;
    }
  }
  for (const auto& [id, o] : open)
    if (o) return ::testing::AssertionFailure() << "gesture of " << id << " left open";
  return ::testing::AssertionSuccess();
}

// Language and help cards are process-wide preferences: each test starts in
// English with cards on and leaves them so.
class InteractionTest : public RootViewTest {
 protected:
  void SetUp() override {
    RootViewTest::SetUp();
    plugin::ensureGlobalUiPrefsLoaded();
    plugin::globalUiLanguageCache() = 0;
    plugin::globalUiLanguageExplicitCache() = 1;
    plugin::globalPopoverHintsCache() = 1;
  }
  void TearDown() override {
    RootViewTest::TearDown();
    plugin::globalUiLanguageCache() = 0;
    plugin::globalPopoverHintsCache() = 1;
  }
  void make(float scale = 1.0f) {
    view_ = std::make_unique<RootView>(gestures_.callbacks(), scale);
    view_->setClock([this] { return clock_; });
  }
  static platform::Point centreOf(const UiRect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }
  void click(platform::Point p, up::MouseButton b = up::MouseButton::Left, std::uint32_t mods = 0, int clicks = 1) {
    view_->handlePointer(pointer(up::PointerEventKind::Down, p.x, p.y, b, mods, clicks));
    view_->handlePointer(pointer(up::PointerEventKind::Up, p.x, p.y, b, mods, clicks));
  }
  void move(platform::Point p) { view_->handlePointer(pointer(up::PointerEventKind::Move, p.x, p.y, up::MouseButton::NoButton)); }

  GestureHost gestures_;
  double clock_ = 100.0;
};

}  // namespace varnholt::ui::test
