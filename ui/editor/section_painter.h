#pragma once

// The selector rows (routing mode, circuit) and the modulation section's
// controls (envelope bar, sync pill, target grids, LFO wave row), plus the
// bottom strip's status readout. Drawing only; GUI thread.

#include "ui/editor/chassis_inputs.h"
#include "ui/platform/canvas2d.h"

namespace varnholt::ui::editor {

void paintSelectors(platform::Canvas2D& c, const ResolvedInputs& r);
// The outline around the GPU canvas, drawn over its picture.
void paintCanvasFrame(platform::Canvas2D& c, const ResolvedInputs& r);
void paintModulationControls(platform::Canvas2D& c, const ChassisInputs& in, const ResolvedInputs& r);
void paintGuideAndStatus(platform::Canvas2D& c, const ChassisInputs& in, const ResolvedInputs& r);

// The latency part of the status readout.
std::string latencyText(const ChassisInputs& in, const ResolvedInputs& r);

}  // namespace varnholt::ui::editor
