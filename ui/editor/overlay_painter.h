// Drawing of the overlay: the open toolbar menu or the help card, in logical
// design units. Holds nothing; reads only its inputs.
// Threads: the editor's (host GUI) thread.
#pragma once

#include "i18n/ui_lang.h"
#include "ui/editor/hover_help.h"
#include "ui/editor/hud_overlay_view.h"
#include "ui/platform/canvas2d.h"

namespace varnholt::ui::editor {

struct OverlayLook {
  ToolbarMenu menu = ToolbarMenu::None;
  float uiScale = 1.0f;  // marks the zoom row
  i18n::UiLang language = i18n::UiLang::English;
  bool languageExplicit = false;
  bool hintsOn = true;
  const HoverPopoverCardInfo* card = nullptr;  // drawn when no menu is open
};

void paintZoomMenu(platform::Canvas2D& c, const OverlayLook& look);
void paintLanguageMenu(platform::Canvas2D& c, const OverlayLook& look);
void paintHelpMenu(platform::Canvas2D& c, const OverlayLook& look);
void paintHelpCard(platform::Canvas2D& c, const HoverPopoverCardInfo& card);
// Exactly one thing: the open menu, else the card.
void paintOverlay(platform::Canvas2D& c, const OverlayLook& look);

}  // namespace varnholt::ui::editor
