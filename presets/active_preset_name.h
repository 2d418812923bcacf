// The name of the active preset as the title bar and the browser show it.
#pragma once

#include <string>

namespace varnholt::plugin {

class VarnholtPluginInstance;

inline constexpr const char* kModifiedPresetMarker = " *";

// The user, imported or Init name, else the active factory preset's name.
std::string activePresetCleanName(const VarnholtPluginInstance& instance);

// The clean name, followed by " *" while the preset is modified.
std::string activePresetDisplayName(const VarnholtPluginInstance& instance);

}  // namespace varnholt::plugin
