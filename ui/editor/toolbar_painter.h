#pragma once

// The toolbar band: history buttons, A/B, preset controls, toggles, zoom,
// language and help pills. Drawing only; GUI thread.

#include "ui/editor/chassis_inputs.h"
#include "ui/platform/canvas2d.h"

namespace varnholt::ui::editor {

void paintToolbar(platform::Canvas2D& c, const ChassisInputs& in, const ResolvedInputs& r);

}  // namespace varnholt::ui::editor
