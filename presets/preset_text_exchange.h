// Copying the current sound to the clipboard as one line of text and pasting
// such a line into an instance. Main thread only.
#pragma once

#include <string>
#include <string_view>

namespace varnholt::plugin {

class VarnholtPluginInstance;

// The clipboard line for the current values and pickups, named like the active
// preset without the modified marker.
std::string exportPresetToClipboardText(const VarnholtPluginInstance& instance);

// Loads a pasted line (chatter around it is fine) with an undo step and the mix
// lock honoured; bypass stays. False, and nothing changed, when the text holds
// no valid preset.
bool importPresetFromClipboardText(VarnholtPluginInstance& instance, std::string_view text);

}  // namespace varnholt::plugin
