#include "presets/preset_text_exchange.h"

#include "plugin/param_record.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/active_preset_name.h"
#include "presets/instance_record_bytes.h"
#include "presets/preset_clipboard_text.h"

namespace varnholt::plugin {

std::string exportPresetToClipboardText(const VarnholtPluginInstance& instance) {
    return formatPresetClipboardText(activePresetCleanName(instance), serializeCurrentRecord(instance));
}

bool importPresetFromClipboardText(VarnholtPluginInstance& instance, std::string_view text) {
    PresetClipboardContents contents;
    if (!parsePresetClipboardText(text, contents)) return false;
    dsp::VarnholtParams record;
    double xL = 0.0, yL = 0.0, xR = 0.0, yR = 0.0;
    if (!deserializeParamsFromBuffer(contents.record.data(), contents.record.size(), record, xL, yL, xR, yR))
        return false;

    instance.pushUndoSnapshot();
    record = instance.withMixLockApplied(record);
    instance.setPickupPositions(xL, yL, xR, yR);
    instance.loadFromEngineParams(record, instance.isBypassed());
    instance.setPresetIdentity(contents.name, std::string());
    instance.presetDirty.store(false);
    instance.engineSnapPending.store(true);
    return true;
}

}  // namespace varnholt::plugin
