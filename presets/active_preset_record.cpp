/*
 * Rebuilds the record that the active preset would load as and compares the instance's values with
 * it.
 */
#include "presets/active_preset_record.h"

#include <string>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/factory_presets.h"
#include "presets/init_preset.h"
#include "presets/user_presets.h"

namespace varnholt::plugin {

bool valuesDifferFromActivePreset(const VarnholtPluginInstance& instance) {
    const bool zeroLatency = instance.getPlainParam(kParamZeroLatency) >= 0.5;
    const std::string stem = instance.userStemCopy();
    const std::string name = instance.customNameCopy();
    dsp::VarnholtParams reference;
    // The stem is tested before the name, so a user preset that shares the Init preset's name is
    // still judged by its own file.
    if (!stem.empty()) {
        if (!readUserPresetRecord(stem, reference)) return true;
    } else if (name == kInitPresetName) {
        reference = makeInitPresetRecord(zeroLatency);
    } else if (!name.empty()) {
        return instance.presetDirty.load();
    } else {
        const int32_t index = clampFactoryPresetIndex(instance.activeFactoryPreset.load());
        reference = getFactoryPresets()[static_cast<size_t>(index)].record;
        reference.zeroLatencyLiveMode = zeroLatency;
    }
    // The comparison repairs the reference first, so a field outside its parameter's range is no
    // difference in itself.
    return !instance.valuesMatchRecord(instance.withMixLockApplied(reference));
}

}  // namespace varnholt::plugin
