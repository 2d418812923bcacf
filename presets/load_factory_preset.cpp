// Loading preset records into the instance: any preset's record, a factory
// preset or the Init setting.
#include "plugin/varnholt_plugin_instance.h"
#include "presets/factory_presets.h"
#include "presets/init_preset.h"

namespace varnholt::plugin {

void VarnholtPluginInstance::applyPresetRecord(const dsp::VarnholtParams& record, bool bypassed,
                                               const std::string& name, const std::string& stem) {
    loadFromEngineParams(withMixLockApplied(record), bypassed);
    setPresetIdentity(name, stem);
    presetDirty.store(false);
    engineSnapPending.store(true);
}

void VarnholtPluginInstance::loadPreset(int32_t index, bool recordUndo) {
    index = clampFactoryPresetIndex(index);
    if (recordUndo) pushUndoSnapshot();
    activeFactoryPreset.store(index);
    // A factory preset always switches bypass off.
    applyPresetRecord(getFactoryPresets()[static_cast<size_t>(index)].record, false, std::string(), std::string());
}

void VarnholtPluginInstance::loadInitPreset(bool recordUndo) {
    if (recordUndo) pushUndoSnapshot();
    const dsp::VarnholtParams record = makeInitPresetRecord(getPlainParam(kParamZeroLatency) >= 0.5);
    gestures.postPickups(kDefaultPickupXL, kDefaultPickupYL, kDefaultPickupXR, kDefaultPickupYR);
    applyPresetRecord(record, isBypassed(), kInitPresetName, std::string());
}

}  // namespace varnholt::plugin
