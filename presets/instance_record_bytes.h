// The serialized parameter record of an instance's current values and pickups,
// as user preset files and the clipboard text store it, and the way back.
#pragma once

#include <string>

#include "presets/user_preset_file_format.h"

namespace varnholt::plugin {

class VarnholtPluginInstance;

ParamRecordBytes serializeCurrentRecord(const VarnholtPluginInstance& instance);

// Loads a stored record as the active preset `name` (user file `stem`, empty
// for none) with one undo step: its pickups, the mix lock applied, bypass kept.
// False, with nothing changed, when the bytes do not read as a record.
bool loadRecordBytesAsPreset(VarnholtPluginInstance& instance, const ParamRecordBytes& bytes, const std::string& name,
                             const std::string& stem);

}  // namespace varnholt::plugin
