// The overlay above the canvas: the open toolbar menu and the help cards. It
// takes presses only over the panel of an open menu and answers them through
// the callables the root view gives it; it never closes a menu itself.
// Threads: the editor's (host GUI) thread.
#pragma once

#include <functional>

#include "ui/platform/geometry.h"

namespace varnholt::ui {

enum class ToolbarMenu { None, Zoom, Language, Help };

class HudOverlayView {
 public:
  struct Callbacks {
    std::function<void(float scale)> onSelectZoomScale;
    std::function<void()> onToggleHints;
    std::function<void(int language)> onSelectLanguage;
    std::function<void()> onResetAutoLanguage;
    std::function<void()> onOpenManual;
  };

  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
  // Copies what the root view shows (refreshHudOverlay).
  void refresh(ToolbarMenu openMenu, float uiScale);
  ToolbarMenu openMenu() const { return openMenu_; }

  // Logical design units. True over the panel of the open menu.
  bool hitTest(platform::Point p) const;
  // A press over the panel: the row under it, if any, raises its callable.
  void mouseDown(platform::Point p);

  static platform::Rect panelRect(ToolbarMenu menu);

 private:
  Callbacks callbacks_;
  ToolbarMenu openMenu_ = ToolbarMenu::None;
  float uiScale_ = 1.0f;
};

}  // namespace varnholt::ui
