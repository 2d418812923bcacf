/*
 * Draws the open toolbar menu or the help card with canvas calls in design units. paintOverlay
 * picks one painter from look.menu. The menu painters take their panel frame from
 * HudOverlayView::panelRect but place rows and text at fixed coordinates, so moving a panel means
 * moving those numbers with it. Nothing is kept between calls: ticks and colours are worked out
 * from the look or card passed in.
 */
#include "ui/editor/overlay_painter.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "ui/editor/layout.h"
#include "ui/editor/palette.h"

namespace varnholt::ui::editor {

using platform::Color;
using platform::Rect;
using platform::TextAlign;
using namespace palette;

namespace {

constexpr Color kPanelShadow{0, 0, 0, 0.5f};
constexpr Color kPanelFill{0.032f, 0.042f, 0.06f, 0.988f};
constexpr Color kZoomOutline{0.44f, 0.88f, 1.0f, 0.9f};
constexpr Color kZoomHeading{0.48f, 0.9f, 1.0f, 1.0f};
constexpr Color kRowSelectedFill{0.12f, 0.28f, 0.36f, 0.96f};
constexpr Color kRowSelectedOutline{0.38f, 0.92f, 1.0f, 1.0f};
constexpr Color kRowFill{0.072f, 0.092f, 0.128f, 0.96f};
constexpr Color kRowOutline{0.23f, 0.3f, 0.4f, 1.0f};
constexpr Color kLangOutline{0.88f, 0.68f, 0.36f, 0.9f};
constexpr Color kLangInner{0.28f, 0.86f, 1.0f, 0.36f};
constexpr Color kLangHeading{0.96f, 0.78f, 0.42f, 1.0f};
constexpr Color kLangSelectedFill{0.36f, 0.25f, 0.09f, 0.96f};
constexpr Color kLangSelectedOutline{1.0f, 0.76f, 0.3f, 1.0f};
constexpr Color kLangBadgeSelected{1.0f, 0.84f, 0.44f, 1.0f};
constexpr Color kFollowOnFill{0.09f, 0.26f, 0.32f, 0.96f};
constexpr Color kFollowOnOutline{0.3f, 0.92f, 0.82f, 1.0f};
constexpr Color kFollowOnText{0.52f, 0.98f, 0.88f, 1.0f};
constexpr Color kFollowOffFill{0.065f, 0.085f, 0.12f, 0.96f};
constexpr Color kFollowOffOutline{0.25f, 0.34f, 0.46f, 1.0f};
constexpr Color kHelpOutline{0.34f, 0.86f, 1.0f, 0.88f};
constexpr Color kHelpInner{0.84f, 0.66f, 0.36f, 0.36f};
constexpr Color kHelpHeading{0.48f, 0.9f, 1.0f, 1.0f};
constexpr Color kHintsOnFill{0.09f, 0.26f, 0.28f, 0.96f};
constexpr Color kHintsOnOutline{0.28f, 0.94f, 0.76f, 0.9f};
constexpr Color kHintsOffFill{0.07f, 0.09f, 0.13f, 0.96f};
constexpr Color kHintsOffOutline{0.3f, 0.38f, 0.5f, 0.9f};
constexpr Color kManualFill{0.08f, 0.18f, 0.28f, 0.96f};
constexpr Color kManualOutline{0.34f, 0.86f, 1.0f, 0.88f};
constexpr Color kCardShadow{0, 0, 0, 0.46f};
constexpr Color kCardFill{0.028f, 0.036f, 0.052f, 0.96f};
constexpr Color kCardSheen{0.8f, 0.92f, 1.0f, 0.045f};
constexpr Color kCardShortcutStrip{0.015f, 0.02f, 0.03f, 0.86f};
constexpr Color kCardAmber{1.0f, 0.72f, 0.26f, 1.0f};
constexpr Color kCardCyan{0.3f, 0.88f, 1.0f, 1.0f};

constexpr float kCardWidth = 352.0f;
constexpr float kCardHeight = 104.0f;

// The palette header has a function of this name too; the one here sits in a nearer scope, so
// calls in this file find it first and are not ambiguous.
Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }
// Darkens the colour channels by k but takes alpha as given: kCardAmber at 0.22 becomes 0.22,
// 0.158, 0.057 at whatever opacity is passed.
Color scaled(Color c, float k, float a) { return {c.r * k, c.g * k, c.b * k, a}; }

void panel(platform::Canvas2D& c, Rect r, Color outline, const Color* inner) {
  c.fillRoundedRect({r.x, r.y + 4, r.width, r.height}, 9, kPanelShadow);
  c.fillRoundedRect(r, 9, kPanelFill);
  c.strokeRoundedRect(r, 9, outline, 1.4);
  if (inner) c.strokeRoundedRect({r.x + 2.2, r.y + 2.2, r.width - 4.4, r.height - 4.4}, 7.5, *inner, 0.7);
}

void row(platform::Canvas2D& c, Rect r, double radius, Color fill, Color outline, double width) {
  c.fillRoundedRect(r, radius, fill);
  c.strokeRoundedRect(r, radius, outline, width);
}

}  // namespace

void paintZoomMenu(platform::Canvas2D& c, const OverlayLook& look) {
  const bool korean = look.language == i18n::UiLang::Korean;
  panel(c, HudOverlayView::panelRect(ToolbarMenu::Zoom), kZoomOutline, nullptr);
  c.drawText(korean ? "화면 배율 (UI SCALE)" : "WINDOW SCALE", {859, 51, 132, 15}, sans(kHeavy, 8.6), kZoomHeading,
             TextAlign::Left);
  for (std::size_t i = 0; i < kPresetZoomScales.size(); ++i) {
    const float s = kPresetZoomScales[i];
    // Rows are 22 high on a pitch of 24.5, leaving 2.5 between them: row 2 starts at 119.
    const double y = 70 + 24.5 * static_cast<double>(i);
    // A tolerance, because the current scale need not equal a preset exactly: 1.03 still ticks a
    // 1.0 row, while 1.05 does not.
    const bool selected = std::fabs(look.uiScale - s) < 0.04f;
    row(c, {856, y, 138, 22}, 5, selected ? kRowSelectedFill : kRowFill,
        selected ? kRowSelectedOutline : kRowOutline, selected ? 1.15 : 0.75);
    // Rounded, not truncated, so a float just under a whole percent does not show one less and the
    // comparison with 100 holds.
    const int percent = static_cast<int>(std::lround(s * 100.0f));
    const char* mark = selected ? "✓" : "  ";
    char text[64];
    if (percent == 100) {
      std::snprintf(text, sizeof text, "%s 100%% (%s)", mark, korean ? "기본" : "Default");
    } else {
      std::snprintf(text, sizeof text, "%s %d%%", mark, percent);
    }
    c.drawText(text, {864, y, 124, 22}, mono(kBold, 9.4), white(1.0f, selected ? 1.0f : 0.84f), TextAlign::Left);
  }
}

void paintLanguageMenu(platform::Canvas2D& c, const OverlayLook& look) {
  panel(c, HudOverlayView::panelRect(ToolbarMenu::Language), kLangOutline, &kLangInner);
  c.drawText(i18n::packText(look.language, i18n::slot::kLanguageMenuHeading), {844, 52, 206, 16},
             sans(kHeavy, 8.7), kLangHeading, TextAlign::Left);
  for (int i = 0; i < i18n::kUiLangCount; ++i) {
    // The follow row is fixed at y 245. Row 6 runs from 215 to 236.5 and clears it; a row 7 would
    // start at 239 and overlap.
    const double y = 71 + 24.0 * i;
    // Relies on the UiLang values running from 0 without gaps up to kUiLangCount - 1.
    const i18n::UiLang lang = static_cast<i18n::UiLang>(i);
    const bool selected = lang == look.language;
    row(c, {842, y, 210, 21.5}, 5, selected ? kLangSelectedFill : kRowFill,
        selected ? kLangSelectedOutline : kRowOutline, selected ? 1.15 : 0.75);
    const std::string label = std::string(selected ? "✓" : "  ") + " " + i18n::langMenuRowLabel(lang);
    c.drawText(label, {850, y, 166, 21.5}, sans(kBold, 9.6), white(1.0f, selected ? 1.0f : 0.84f), TextAlign::Left);
    c.drawText(i18n::langUpperBadge(lang), {1018, y, 26, 21.5}, mono(kBold, 8.6),
               selected ? kLangBadgeSelected : white(1.0f, 0.56f), TextAlign::Right);
  }
  // Independent of the ticks above: while the language follows the system, its own row and this
  // one are both marked.
  const bool following = !look.languageExplicit;
  row(c, {842, 245, 210, 26}, 5.5, following ? kFollowOnFill : kFollowOffFill,
      following ? kFollowOnOutline : kFollowOffOutline, following ? 1.1 : 0.8);
  const std::string follow =
      std::string(following ? "✓" : "⟳") + " " + i18n::packText(look.language, i18n::slot::kAutoFollowOsLanguage);
  c.drawText(follow, {850, 245, 194, 26}, sans(kBold, 8.9), following ? kFollowOnText : white(1.0f, 0.8f),
             TextAlign::Left);
}

void paintHelpMenu(platform::Canvas2D& c, const OverlayLook& look) {
  panel(c, HudOverlayView::panelRect(ToolbarMenu::Help), kHelpOutline, &kHelpInner);
  c.drawText(i18n::packText(look.language, i18n::slot::kHelpMenuHeading), {755, 52, 294, 16}, sans(kHeavy, 8.8),
             kHelpHeading, TextAlign::Left);
  row(c, {754, 71, 296, 34}, 6, look.hintsOn ? kHintsOnFill : kHintsOffFill,
      look.hintsOn ? kHintsOnOutline : kHintsOffOutline, 1.1);
  // The state picks a different text slot as well as different colours, so a language pack has to
  // supply both texts.
  c.drawText(i18n::packText(look.language, look.hintsOn ? i18n::slot::kHintsRowOn : i18n::slot::kHintsRowOff),
             {765, 71, 274, 34}, sans(kBold, 9.9), white(1.0f), TextAlign::Left);
  // An action with no on or off state, hence the fixed colours.
  row(c, {754, 112, 296, 34}, 6, kManualFill, kManualOutline, 1.1);
  c.drawText(i18n::packText(look.language, i18n::slot::kOpenManualRow), {765, 112, 274, 34}, sans(kBold, 9.9),
             white(1.0f), TextAlign::Left);
}

void paintHelpCard(platform::Canvas2D& c, const HoverPopoverCardInfo& card) {
  // The frame is clamped first and the rest is laid out from its corner, so the card moves as a
  // whole.
  const UiRect f = computeClampedPopoverFrame(card.anchor, kCardWidth, kCardHeight);
  const Color a = card.isWarmAmber ? kCardAmber : kCardCyan;
  const Rect r = f.toRect();
  c.fillRoundedRect({r.x, r.y + 4, r.width, r.height}, 8.5, kCardShadow);
  c.fillRoundedRect(r, 8.5, kCardFill);
  c.strokeRoundedRect(r, 8.5, withAlpha(a, 0.86f), 1.25);
  c.fillRoundedRect({r.x + 2, r.y + 1.5, r.width - 4, 8}, 4, kCardSheen);
  // The title box stops at 249 of the 352 units, 5 short of the badge, which starts at 254 and
  // ends 10 from the right edge.
  c.drawText(card.title, {r.x + 11, r.y + 7, r.width - 114, 17}, sans(kHeavy, 10.2), white(1.0f), TextAlign::Left);
  const Rect badge{r.x + r.width - 98, r.y + 6.5, 88, 17.5};
  c.fillRoundedRect(badge, 4, scaled(a, 0.22f, 0.96f));
  c.strokeRoundedRect(badge, 4, withAlpha(a, 0.85f), 0.8);
  c.drawText(card.badge, badge, mono(kBold, 8.5), a, TextAlign::Center);
  // The body has 50 units, from y 27 to 77, and the shortcut strip starts at 80, so a taller body
  // box would run into it.
  c.drawWrappedText(card.body, {r.x + 11, r.y + 27, r.width - 22, 50}, sans(kMedium, 9.2), white(1.0f, 0.9f), 1.2);
  c.fillRoundedRect({r.x + 8, r.y + 80, r.width - 16, 17}, 3.5, kCardShortcutStrip);
  c.drawText(card.shortcut, {r.x + 12, r.y + 80, r.width - 24, 17}, sans(kSemibold, 8.1), withAlpha(a, 0.95f),
             TextAlign::Left);
}

void paintOverlay(platform::Canvas2D& c, const OverlayLook& look) {
  switch (look.menu) {
    case ToolbarMenu::Zoom: paintZoomMenu(c, look); return;
    case ToolbarMenu::Language: paintLanguageMenu(c, look); return;
    case ToolbarMenu::Help: paintHelpMenu(c, look); return;
    case ToolbarMenu::None: break;
  }
  // An open menu has returned by now. The pointer is tested before valid because a look without a
  // card carries null.
  if (look.card && look.card->valid) paintHelpCard(c, *look.card);
}

}  // namespace varnholt::ui::editor
