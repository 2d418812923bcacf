/*
 * Copies what the chassis draws from the plug-in instance and from a telemetry record into
 * ChassisInputs. The two functions write separate fields, so they can run in either order.
 */
#include "ui/editor/chassis_gather.h"

#include <algorithm>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/active_preset_name.h"
#include "presets/factory_presets.h"

namespace varnholt::ui::editor {

void gatherInstanceInputs(ChassisInputs& in, const plugin::VarnholtPluginInstance* instance, int currentPreset) {
  in.hasInstance = instance != nullptr;
  if (!instance) {
    // Cleared explicitly, because the record may still hold values from an instance that was there
    // before.
    in.canUndo = in.canRedo = in.slotBActive = in.mixLock = in.presetDirty = in.favourite = false;
    in.presetName = plugin::getFactoryPresets()[static_cast<std::size_t>(
                                                     plugin::clampFactoryPresetIndex(currentPreset))]
                        .name;
    in.latencySamples = 0;
    return;
  }
  in.canUndo = instance->canUndo();
  in.canRedo = instance->canRedo();
  in.slotBActive = instance->isSlotBActive();
  in.mixLock = instance->mixLock.load();
  in.presetDirty = instance->presetDirty.load();
  in.favourite = instance->isActivePresetFavorited();
  in.presetName = plugin::activePresetDisplayName(*instance);
  in.latencySamples = instance->reportedLatencySamples();
  in.sampleRate = instance->sampleRate;
}

void gatherTelemetryInputs(ChassisInputs& in, const dsp::MetalVisualTelemetry& t) {
  in.envValue = t.envValue;
  in.bPlusSagVolts = t.bPlusSagVolts;
  in.autoGainDb = t.autoGainDb;
  // The source length decides how much is written, so it must not exceed the six elements of the
  // destination.
  std::copy(std::begin(t.targetNetMod), std::end(t.targetNetMod), in.targetNetMod.begin());
}

}  // namespace varnholt::ui::editor
