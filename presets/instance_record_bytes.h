// The serialized parameter record of an instance's current values and pickups,
// as user preset files and the clipboard text store it.
#pragma once

#include "presets/user_preset_file_format.h"

namespace varnholt::plugin {

class VarnholtPluginInstance;

ParamRecordBytes serializeCurrentRecord(const VarnholtPluginInstance& instance);

}  // namespace varnholt::plugin
