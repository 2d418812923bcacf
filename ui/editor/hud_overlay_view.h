// The overlay above the canvas: the open toolbar menu and the help cards. It
// takes presses only over the panel of an open menu and answers them through
// the callables the root view gives it; it never closes a menu itself.
// Threads: the editor's (host GUI) thread.
#pragma once

#include <functional>

#include "ui/editor/hover_help.h"
#include "ui/platform/canvas2d.h"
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

  // The help card to show (refreshHudOverlay decides whether it may).
  void setPopover(HoverPopoverCardInfo card) {
    popover_ = std::move(card);
    popoverVisible_ = popover_.valid;
  }
  // Hiding keeps the card stored.
  void setPopoverVisible(bool visible) { popoverVisible_ = visible && popover_.valid; }
  const HoverPopoverCardInfo& popover() const { return popover_; }
  bool popoverVisible() const { return popoverVisible_; }
  // A menu or a card to draw; with nothing the overlay is left out of the frame.
  bool hasContent() const { return openMenu_ != ToolbarMenu::None || popoverVisible_; }
  // Draws the open menu or the card in design units, scaled by the canvas.
  void paint(platform::Canvas2D& canvas) const;

 private:
  Callbacks callbacks_;
  ToolbarMenu openMenu_ = ToolbarMenu::None;
  float uiScale_ = 1.0f;
  bool popoverVisible_ = false;
  HoverPopoverCardInfo popover_;
};

}  // namespace varnholt::ui
