/*
 * Paints the open toolbar menu and the hover card, and turns clicks in the menu into callbacks.
 * refresh() stores which menu is open, and painting, hit testing and clicks all go by that value.
 * The click areas are fixed numbers here, so they must agree with what paintOverlay draws.
 */
#include "ui/editor/hud_overlay_view.h"

#include "i18n/ui_prefs.h"
#include "ui/editor/layout.h"
#include "ui/editor/overlay_painter.h"

namespace varnholt::ui {

namespace {

constexpr int kLanguageRows = 7;

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

// With no menu open the result is an empty rectangle.
platform::Rect HudOverlayView::panelRect(ToolbarMenu menu) {
  switch (menu) {
    case ToolbarMenu::Zoom: return {848, 44, 154, 184};
    case ToolbarMenu::Language: return {832, 44, 230, 240};
    case ToolbarMenu::Help: return {742, 44, 320, 116};
    case ToolbarMenu::None: break;
  }
  return {};
}

void HudOverlayView::refresh(ToolbarMenu openMenu, float uiScale) {
  openMenu_ = openMenu;
  uiScale_ = uiScale;
}

void HudOverlayView::paint(platform::Canvas2D& canvas) const {
  if (!hasContent()) return;
  plugin::ensureGlobalUiPrefsLoaded();
  editor::OverlayLook look;
  look.menu = openMenu_;
  look.uiScale = uiScale_;
  look.language = i18n::clampUiLang(plugin::globalUiLanguageCache());
  look.languageExplicit = plugin::globalUiLanguageExplicitCache() == 1;
  look.hintsOn = plugin::globalPopoverHintsCache() != 0;
  // Points at the member, not at a copy, so it is good only while this view lives.
  look.card = popoverVisible_ ? &popover_ : nullptr;
  editor::paintOverlay(canvas, look);
}

// A hover card alone never claims the mouse; only an open menu's panel does.
bool HudOverlayView::hitTest(platform::Point p) const {
  return openMenu_ != ToolbarMenu::None && panelRect(openMenu_).contains(p);
}

void HudOverlayView::mouseDown(platform::Point p) {
  switch (openMenu_) {
    case ToolbarMenu::Zoom:
      if (!within(p.x, 856, 994)) return;
      for (int i = 0; i < static_cast<int>(kPresetZoomScales.size()); ++i) {
        // Rows are 22 high and 24.5 apart, so row 2 spans 119 to 141 and a click at 142 falls in
        // the gap and selects nothing.
        const double top = 70 + 24.5 * i;
        if (within(p.y, top, top + 22)) {
          if (callbacks_.onSelectZoomScale) callbacks_.onSelectZoomScale(kPresetZoomScales[static_cast<std::size_t>(i)]);
          return;
        }
      }
      return;
    case ToolbarMenu::Language:
      if (!within(p.x, 842, 1052)) return;
      for (int i = 0; i < kLanguageRows; ++i) {
        const double top = 71 + 24.0 * i;
        if (within(p.y, top, top + 21.5)) {
          // The callback gets the row number, 0 to 6, so the drawn order of languages must match
          // it.
          if (callbacks_.onSelectLanguage) callbacks_.onSelectLanguage(i);
          return;
        }
      }
      if (within(p.y, 245, 271) && callbacks_.onResetAutoLanguage) callbacks_.onResetAutoLanguage();
      return;
    case ToolbarMenu::Help:
      if (!within(p.x, 754, 1050)) return;
      if (within(p.y, 71, 105)) {
        if (callbacks_.onToggleHints) callbacks_.onToggleHints();
      } else if (within(p.y, 112, 146)) {
        if (callbacks_.onOpenManual) callbacks_.onOpenManual();
      }
      return;
    case ToolbarMenu::None:
      return;
  }
}

}  // namespace varnholt::ui
