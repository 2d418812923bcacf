/*
 * Paints the preset browser in two passes from one BrowserPaintInputs. The chrome pass lays down
 * opaque and framed backgrounds, and the content pass puts fields, cells and texts over them, so
 * chrome has to come first. Entry positions come from BrowserListModel, which keeps the painted
 * cells in step with its hit tests; the header, drawer and detail box use fixed panel coordinates.
 * Nothing here changes the model, and both passes return at once when it is null.
 */
#include "ui/editor/browser_painter.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "presets/user_preset_category.h"

namespace varnholt::ui::browser {
namespace {

using platform::Color;
using platform::Font;
using platform::FontFamily;
using platform::Rect;
using platform::TextAlign;

constexpr Color white(float level, float a = 1.0f) { return {level, level, level, a}; }
constexpr Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

constexpr Font bold(double size) { return {FontFamily::Sans, 700, size}; }
constexpr Font medium(double size) { return {FontFamily::Sans, 500, size}; }
constexpr Font monoSemibold(double size) { return {FontFamily::Monospace, 600, size}; }

// Only the horizontal extent varies; paintHeaderButton fixes the top at 14 and the height at 28
// for the whole row.
struct HeaderButton {
  double x, w;
  Color colour;
};
// The row is laid out by hand: each button up to the save toggle ends 4 units before the next
// starts (294 + 52 = 346, then 350). Widening one means moving those after it, and the last ends
// at 902, the right edge of the detail box.
constexpr HeaderButton kReset{294, 52, {0.45f, 0.58f, 0.74f}};
constexpr HeaderButton kInit{350, 56, {0.32f, 0.88f, 1.0f}};
constexpr HeaderButton kRevert{410, 68, {1.0f, 0.74f, 0.28f}};
constexpr HeaderButton kCopy{482, 64, {0.26f, 0.94f, 0.72f}};
constexpr HeaderButton kPaste{550, 66, {0.36f, 0.86f, 1.0f}};
constexpr HeaderButton kFolder{620, 72, {0.72f, 0.78f, 0.88f}};
constexpr HeaderButton kSaveToggle{696, 130, {1.0f, 0.72f, 0.26f}};
constexpr HeaderButton kClose{832, 70, {0.56f, 0.64f, 0.76f}};

void paintHeaderButton(platform::Canvas2D& c, const HeaderButton& b, const char* label, bool active) {
  const Rect r{b.x, 14, b.w, 28};
  // An active button is filled with its own colour at 28 % brightness, so the amber 1.0, 0.72,
  // 0.26 becomes about 0.28, 0.20, 0.07 and the white label stays readable.
  const Color fill = active ? Color{b.colour.r * 0.28f, b.colour.g * 0.28f, b.colour.b * 0.28f, 0.96f}
                            : Color{0.085f, 0.106f, 0.145f, 0.96f};
  c.fillRoundedRect(r, 5, fill);
  c.strokeRoundedRect(r, 5, withAlpha(b.colour, active ? 0.95f : 0.55f), active ? 1.2 : 0.85);
  c.drawText(label, r, bold(10.2), white(1.0f));
}

// Draws the frame, then the selection, then the text, so the highlight lies behind the letters.
// The placeholder depends only on the text being empty, so a focused empty field shows both
// placeholder and caret.
void paintTextField(platform::Canvas2D& c, const Rect& r, const platform::TextFieldModel& field, const char* placeholder,
                    const Font& font, bool focused) {
  c.fillRect(r, {0.045f, 0.062f, 0.09f, 1.0f});
  c.strokeRoundedRect(r, 0, focused ? Color{0.3f, 0.44f, 0.62f, 0.85f} : Color{0.16f, 0.2f, 0.27f, 0.85f}, 0.9);
  const Rect inner{r.x + kFieldInset, r.y, r.width - 2 * kFieldInset, r.height};
  const std::string& text = field.text();
  if (text.empty()) {
    c.drawText(placeholder, inner, font, white(0.96f, 0.38f), TextAlign::Left);
  } else {
    if (focused && field.hasSelection()) {
      // Both ends are limited to the inner width, so a selection in text longer than the field
      // stops at the inset instead of running out of the frame. If both ends lie beyond it, the
      // highlight has zero width.
      const double a = std::min(c.caretX(text, font, field.selectionStart()), inner.width);
      const double b = std::min(c.caretX(text, font, field.selectionEnd()), inner.width);
      c.fillRect({inner.x + a, r.y + 4, b - a, r.height - 8}, {0.2f, 0.4f, 0.62f, 0.9f});
    }
    c.drawText(text, inner, font, white(0.96f), TextAlign::Left);
  }
  // Selection and caret exclude each other: the caret appears only in a focused field with nothing
  // selected. Its position is limited like the selection's, so with overlong text it rests at the
  // right inset.
  if (focused && !field.hasSelection()) {
    const double x = inner.x + std::min(c.caretX(text, font, field.caret()), inner.width);
    c.fillRect({x, r.y + 5, 1.2, r.height - 10}, {0.45f, 0.94f, 1.0f, 1.0f});
  }
}

// Tabs and chips use the same column pitch as tabColumnAt, so a change to the 20-unit left margin
// has to be made in both places.
void paintTabsAndChips(platform::Canvas2D& c, const BrowserListModel& m, int userCount) {
  for (int i = 0; i < kTabCount; ++i) {
    const Rect r{20 + kTabPitch * i, 52, kTabWidth, 27};
    // Tabs compare category values, not column numbers: category 0 lights column 2, and the user
    // category 6 lights column 8. The chips below compare the index directly.
    const bool selected = kCatMap[static_cast<std::size_t>(i)] == m.category;
    c.fillRoundedRect(r, 6, selected ? Color{0.16f, 0.42f, 0.6f} : Color{0.082f, 0.098f, 0.132f});
    if (selected) c.strokeRoundedRect(r, 6, {0.35f, 0.88f, 1.0f, 0.92f}, 1.2);
    std::string label;
    // kCatTabs names eight of the nine columns. The ninth label is built here because it carries
    // the current user preset count.
    if (i < static_cast<int>(kCatTabs.size())) {
      label = kCatTabs[static_cast<std::size_t>(i)];
    } else {
      label = "👤 User (" + std::to_string(userCount) + ")";
    }
    c.drawText(label, r, bold(10.2), selected ? white(1.0f) : white(0.76f));
  }
  for (int i = 0; i < kTabCount; ++i) {
    const Rect r{20 + kTabPitch * i, 85, kTabWidth, 24};
    const bool selected = i == m.tagIndex;
    c.fillRoundedRect(r, 11, selected ? Color{0.48f, 0.3f, 0.12f} : Color{0.075f, 0.094f, 0.125f});
    c.drawText(kBrowserTagLabels[static_cast<std::size_t>(i)], r, monoSemibold(9.4),
               selected ? Color{1.0f, 0.86f, 0.55f} : white(0.68f));
  }
}

// Reads in.model without a null check; the chrome pass has already made it. The text fields
// themselves are not drawn here, only the labels beside them, whose rows at y = 126 must match
// kNameFieldRect and kNotesFieldRect.
void paintDrawer(platform::Canvas2D& c, const BrowserPaintInputs& in) {
  const BrowserListModel& m = *in.model;
  // Ends at 116 + 126 = 242, ten units above kFirstRowYDrawer, so the shifted grid starts clear of
  // the drawer.
  const Rect panel{20, 116, 882, 126};
  c.fillRoundedRect(panel, 8, {0.055f, 0.068f, 0.094f, 0.98f});
  c.strokeRoundedRect(panel, 8, {1.0f, 0.74f, 0.3f, 0.88f}, 1.3);
  const Font heavy{FontFamily::Sans, 900, 9};
  c.drawText("PRESET NAME", {32, 126, 78, 26}, heavy, {1.0f, 0.78f, 0.36f}, TextAlign::Left);
  c.drawText("NOTES", {486, 126, 48, 26}, heavy, {0.56f, 0.86f, 1.0f}, TextAlign::Left);
  c.drawText("CATEGORY", {32, 162, 78, 25}, heavy, white(0.78f), TextAlign::Left);
  for (int i = 0; i < static_cast<int>(plugin::kSaveCategories.size()); ++i) {
    const Rect r{114.0 + 110.0 * i, 162, 104, 25};
    const bool selected = i == m.saveCategory;
    c.fillRoundedRect(r, 5, selected ? Color{0.42f, 0.28f, 0.1f, 0.96f} : Color{0.08f, 0.1f, 0.14f, 0.96f});
    c.strokeRoundedRect(r, 5, selected ? Color{1.0f, 0.74f, 0.26f} : Color{0.24f, 0.3f, 0.4f}, selected ? 1.2 : 0.8);
    c.drawText(plugin::kSaveCategories[static_cast<std::size_t>(i)], r, bold(10.2),
               selected ? white(1.0f) : white(0.78f));
  }
  // The hint's box ends at 32 + 598 = 630, ten units before the Cancel button.
  c.drawText(in.folderHint, {32, 198, 598, 30}, medium(10.1), white(0.68f), TextAlign::Left);
  const Rect cancel{640, 198, 86, 30};
  c.fillRoundedRect(cancel, 5.5, {0.14f, 0.17f, 0.23f});
  c.strokeRoundedRect(cancel, 5.5, {0.4f, 0.48f, 0.6f}, 0.9);
  c.drawText("Cancel", cancel, bold(10.2), white(1.0f));
  const Rect save{734, 198, 152, 30};
  c.fillRoundedRect(save, 5.5, {0.16f, 0.44f, 0.34f});
  c.strokeRoundedRect(save, 5.5, {0.28f, 0.96f, 0.72f}, 1.3);
  c.drawText("✓ Save .owkpreset", save, bold(10.2), white(1.0f));
}

// Index e must be a valid entry, as it is used unchecked. The cell's place already includes the
// scroll offset, and all inner parts are offsets from its left edge.
void paintCell(platform::Canvas2D& c, const BrowserListModel& m, int e) {
  const auto& entry = m.entries()[static_cast<std::size_t>(e)];
  const Rect r = m.cellRect(e);
  const bool user = entry.isUser != 0;
  // The active preset and the cursor get the same highlight, so two cells can be lit when the
  // cursor has moved away from the loaded preset.
  const bool hl = e == m.active() || e == m.cursor();
  const Color fill = user ? (hl ? Color{0.24f, 0.18f, 0.09f} : Color{0.1f, 0.09f, 0.12f})
                          : (hl ? Color{0.13f, 0.25f, 0.36f} : Color{0.078f, 0.092f, 0.122f});
  const Color outline = user ? (hl ? Color{1.0f, 0.74f, 0.28f} : Color{0.45f, 0.36f, 0.22f})
                             : (hl ? Color{0.32f, 0.86f, 1.0f} : Color{0.16f, 0.19f, 0.24f});
  c.fillRoundedRect(r, 6, fill);
  c.strokeRoundedRect(r, 6, outline, hl ? 1.35 : 0.75);
  const double x = r.x;
  c.drawText(entry.favorite ? "★" : "☆", {x + 4, r.y, 24, r.height}, bold(12),
             entry.favorite ? Color{1.0f, 0.78f, 0.24f} : white(0.45f));
  // User cells give up name and badge width for the delete button: the name ends at 278, the badge
  // spans 282 to 396 and the button 400 to 430 of the 436-unit cell. Factory cells stretch the
  // name to 302 and the badge to 426.
  c.drawText(entry.displayName, {x + 28, r.y, user ? 250.0 : 274.0, r.height}, bold(10.2),
             hl ? white(1.0f) : white(0.89f), TextAlign::Left);
  const Rect badge{x + (user ? 282.0 : 306.0), r.y + 6, user ? 114.0 : 120.0, 22};
  c.fillRoundedRect(badge, 4, {0.045f, 0.06f, 0.085f, 0.9f});
  c.drawText(entry.categoryLabel, badge, monoSemibold(9.4),
             user ? Color{1.0f, 0.78f, 0.36f, 0.96f} : Color{0.45f, 0.84f, 0.96f, 0.92f});
  if (user) {
    const Rect del{x + 400, r.y + 6, 30, 22};
    // The disarmed value -1 matches no entry, so at most one cell shows the red "Del?" state.
    const bool armed = e == m.armed();
    c.fillRoundedRect(del, 4, armed ? Color{0.55f, 0.14f, 0.14f, 0.95f} : Color{0.14f, 0.16f, 0.22f, 0.95f});
    c.strokeRoundedRect(del, 4, armed ? Color{1.0f, 0.36f, 0.36f} : Color{0.45f, 0.5f, 0.6f}, 0.8);
    c.drawText(armed ? "Del?" : "🗑", del, bold(armed ? 8.4 : 10), white(1.0f));
  }
}

void paintDetail(platform::Canvas2D& c, const BrowserPaintInputs& in) {
  const BrowserListModel& m = *in.model;
  // The cursor is set without a range check, so it is tested here. The active entry stands in when
  // the cursor is invalid, and if that is -1 too the two detail lines stay blank.
  const int shown = m.cursor() >= 0 && m.cursor() < m.count() ? m.cursor() : m.active();
  if (shown >= 0 && shown < m.count()) {
    const auto& entry = m.entries()[static_cast<std::size_t>(shown)];
    std::string line = entry.displayName + "   •   Tags: [" + entry.tags + "]";
    if (in.mixLocked) line += "  [🔒 MIX & PRE-DELAY LOCKED]";
    c.drawText(line, {32, 548, 856, 20}, bold(10.2), {1.0f, 0.76f, 0.35f});
    c.drawText(entry.description, {32, 568, 856, 18}, medium(10.1), white(0.8f));
  }
  const bool banner = !in.status.text.empty();
  // This blue serves the help text and also any status that is neither an error nor a success.
  Color colour{0.46f, 0.84f, 0.98f, 0.92f};
  if (banner && in.status.kind == StatusKind::Error) colour = {1.0f, 0.55f, 0.38f};
  if (banner && in.status.kind == StatusKind::Success) colour = {0.28f, 0.95f, 0.72f};
  // An empty status text means there is nothing to report, so the keyboard help takes the line.
  c.drawText(banner ? in.status.text : std::string(kKeyboardHelpText), {32, 588, 856, 18}, monoSemibold(9.4), colour,
             TextAlign::Left);
}

}  // namespace

void paintPresetBrowserChrome(platform::Canvas2D& c, const BrowserPaintInputs& in) {
  if (!in.model) return;
  const BrowserListModel& m = *in.model;
  c.fillRoundedRect({0, 0, kPanelWidth, kPanelHeight}, 12, {0.036f, 0.045f, 0.064f, 0.99f});
  c.strokeRoundedRect({1, 1, kPanelWidth - 2, kPanelHeight - 2}, 11.5, {0.82f, 0.64f, 0.36f, 0.78f}, 1.6);
  c.strokeRoundedRect({3, 3, kPanelWidth - 6, kPanelHeight - 6}, 10, {0.25f, 0.84f, 1.0f, 0.35f}, 0.8);
  paintHeaderButton(c, kReset, "Reset", false);
  paintHeaderButton(c, kInit, "◇ Init", false);
  paintHeaderButton(c, kRevert, "↺ Revert", false);
  paintHeaderButton(c, kCopy, "📋 Copy", false);
  paintHeaderButton(c, kPaste, "📥 Paste", false);
  paintHeaderButton(c, kFolder, "📂 Folder", false);
  // Passed as active in both drawer states, so it keeps the bright look and only its label tells
  // whether the drawer is open.
  paintHeaderButton(c, kSaveToggle, m.drawerOpen ? "▾ Hide Save" : "💾 Save Preset...", true);
  paintHeaderButton(c, kClose, "✕ Close", false);
  paintTabsAndChips(c, m, in.userPresetCount);
  if (m.drawerOpen) paintDrawer(c, in);
  const Rect detail{20, 544, 882, 66};
  c.fillRoundedRect(detail, 7, {0.03f, 0.038f, 0.054f});
  c.strokeRoundedRect(detail, 7, {0.2f, 0.26f, 0.36f}, 1);
}

void paintPresetBrowserContent(platform::Canvas2D& c, const BrowserPaintInputs& in) {
  if (!in.model) return;
  const BrowserListModel& m = *in.model;
  if (in.searchField) {
    paintTextField(c, kSearchFieldRect, *in.searchField, "Search 72 factory & user presets...", kSearchFieldFont,
                   in.focus == BrowserField::Search);
  }
  // The drawer has to be open as well as the field present; otherwise these fields would be
  // painted over the grid rows that take the drawer's place.
  if (m.drawerOpen && in.nameField) {
    paintTextField(c, kNameFieldRect, *in.nameField, "Preset Name (e.g. Velvet Lead Plate)", kNameFieldFont,
                   in.focus == BrowserField::Name);
  }
  if (m.drawerOpen && in.notesField) {
    paintTextField(c, kNotesFieldRect, *in.notesField, "Optional studio notes / mix context...", kNotesFieldFont,
                   in.focus == BrowserField::Notes);
  }
  // Follows firstRowY, so the message moves down with the grid when the drawer opens. The loop
  // below then has nothing to draw.
  if (m.count() == 0) {
    c.drawText("No presets match this filter — click [Reset] or [💾 Save Preset...] to create one.",
               {40, m.firstRowY() + 80, 840, 32}, medium(10.6), white(0.68f));
  }
  const int first = m.scroll() * 2;
  // Paints only the visible entries: scroll 2 with 11 rows starts at 4 and would end at 26, but a
  // list of 25 stops at 25, leaving the last right-hand cell empty.
  const int last = std::min(m.count(), first + m.visibleRows() * 2);
  for (int e = first; e < last; ++e) paintCell(c, m, e);
  paintDetail(c, in);
}

void paintPresetBrowser(platform::Canvas2D& c, const BrowserPaintInputs& in) {
  paintPresetBrowserChrome(c, in);
  paintPresetBrowserContent(c, in);
}

}  // namespace varnholt::ui::browser
