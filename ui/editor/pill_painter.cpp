/*
 * Draws a labelled rounded box, and builds the toolbar pill from it by choosing a style.
 */
#include "ui/editor/pill_painter.h"

namespace varnholt::ui::editor {

void paintLabelledBox(platform::Canvas2D& c, const UiRect& r, double radius, const palette::BoxStyle& style,
                      std::string_view label, const platform::Font& font) {
  const platform::Rect rect = r.toRect();
  c.fillRoundedRect(rect, radius, style.fill);
  c.strokeRoundedRect(rect, radius, style.outline, style.outlineWidth);
  // Comes after the fill, which would otherwise cover the text.
  if (!label.empty()) c.drawText(label, rect, font, style.label, platform::TextAlign::Center);
}

void paintPill(platform::Canvas2D& c, const UiRect& r, std::string_view label, bool active,
               platform::Color accent) {
  // Fill and outline of an active pill both come from accent; an inactive one ignores it.
  paintLabelledBox(c, r, palette::kPillRadius, active ? palette::pillActive(accent) : palette::kPillInactive,
                   label, palette::sans(palette::kBold, 9.5));
}

}  // namespace varnholt::ui::editor
