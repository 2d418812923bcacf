/*
 * Joins the clipboard text format to the instance: export serializes and formats, import parses
 * and loads.
 */
#include "presets/preset_text_exchange.h"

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
    // The && stops a rejected text from reaching the instance. The empty stem loads the preset
    // without tying it to a user file.
    return parsePresetClipboardText(text, contents) &&
           loadRecordBytesAsPreset(instance, contents.record, contents.name, std::string());
}

}  // namespace varnholt::plugin
