/*
 * Picks the active preset's name from the instance's own identity or, when that is empty, from the
 * factory bank.
 */
#include "presets/active_preset_name.h"

#include "plugin/varnholt_plugin_instance.h"
#include "presets/factory_presets.h"

namespace varnholt::plugin {

std::string activePresetCleanName(const VarnholtPluginInstance& instance) {
    std::string name = instance.customNameCopy();
    if (!name.empty()) return name;
    // The stored index is not range-checked when a program is selected, so it is clamped before
    // indexing the bank.
    const int32_t index = clampFactoryPresetIndex(instance.activeFactoryPreset.load());
    return getFactoryPresets()[static_cast<size_t>(index)].name;
}

std::string activePresetDisplayName(const VarnholtPluginInstance& instance) {
    std::string name = activePresetCleanName(instance);
    if (instance.presetDirty.load()) name += kModifiedPresetMarker;
    return name;
}

}  // namespace varnholt::plugin
