// Loading a factory preset or the Init setting into the instance.
#include "plugin/varnholt_plugin_instance.h"
#include "presets/factory_presets.h"
#include "presets/init_preset.h"

namespace varnholt::plugin {

void VarnholtPluginInstance::loadPreset(int32_t index, bool recordUndo) {
    index = clampFactoryPresetIndex(index);
    if (recordUndo) pushUndoSnapshot();
    activeFactoryPreset.store(index);
    setPresetIdentity(std::string(), std::string());
    const dsp::VarnholtParams record =
        withMixLockApplied(getFactoryPresets()[static_cast<size_t>(index)].record);
    loadFromEngineParams(record, false);  // a factory preset always switches bypass off
    presetDirty.store(false);
    engineSnapPending.store(true);
}

void VarnholtPluginInstance::loadInitPreset(bool recordUndo) {
    if (recordUndo) pushUndoSnapshot();
    const dsp::VarnholtParams record =
        withMixLockApplied(makeInitPresetRecord(getPlainParam(kParamZeroLatency) >= 0.5));
    gestures.postPickups(kDefaultPickupXL, kDefaultPickupYL, kDefaultPickupXR, kDefaultPickupYR);
    loadFromEngineParams(record, isBypassed());
    setPresetIdentity(kInitPresetName, std::string());
    presetDirty.store(false);
    engineSnapPending.store(true);
}

}  // namespace varnholt::plugin
