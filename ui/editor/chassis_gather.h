#pragma once

// Fills the instance and telemetry parts of ChassisInputs, once per frame.
// GUI thread (the undo and A/B queries take the instance's state lock briefly).

#include "dsp/engine/metal_visual_telemetry.h"
#include "ui/editor/chassis_inputs.h"

namespace varnholt::plugin {
class VarnholtPluginInstance;
}

namespace varnholt::ui::editor {

// `instance` may be null: the preset box then shows the factory preset at
// `currentPreset` (clamped) and everything else stays off.
void gatherInstanceInputs(ChassisInputs& in, const plugin::VarnholtPluginInstance* instance, int currentPreset);

void gatherTelemetryInputs(ChassisInputs& in, const dsp::MetalVisualTelemetry& telemetry);

}  // namespace varnholt::ui::editor
