#pragma once

// Rounded boxes with a label: the toolbar pills, selector segments and grid
// cells all share this shape. Drawing only; GUI thread.

#include <string_view>

#include "ui/editor/layout.h"
#include "ui/editor/palette.h"

namespace varnholt::ui::editor {

// Fill, then outline, then the centred one-line label (skipped when empty).
void paintLabelledBox(platform::Canvas2D& c, const UiRect& r, double radius, const palette::BoxStyle& style,
                      std::string_view label, const platform::Font& font);

// A toolbar pill: inactive or active in `accent`, bold 9.5 label.
void paintPill(platform::Canvas2D& c, const UiRect& r, std::string_view label, bool active,
               platform::Color accent);

}  // namespace varnholt::ui::editor
