// User preset files of one instance: saving the current sound, loading a file,
// listing and deleting files in the per-user presets folder. Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/engine/engine_params.h"
#include "presets/user_preset_summary.h"

namespace varnholt::plugin {

class VarnholtPluginInstance;

// Writes "<stem>.owkpreset" into the presets folder (replacing a file of that
// stem) through a temporary file, so a failed write leaves the old file intact.
// The instance then names the preset after it and is no longer modified.
// False for an empty name or when the file could not be written.
bool saveUserPreset(VarnholtPluginInstance& instance, std::string_view name, std::string_view category = {});

// Loads a 436-byte preset file with a valid CRC and record (bytes after the
// first 436 are ignored), with an undo step and the mix lock honoured; bypass
// stays. False, and nothing changed, for anything else.
bool loadUserPresetFile(VarnholtPluginInstance& instance, const std::filesystem::path& path);

// The record of the preset file "<stem>.owkpreset" in the presets folder, under
// the same rules as loading it. False when it is missing or does not read.
bool readUserPresetRecord(const std::string& stem, dsp::VarnholtParams& record);

// Every listed file of the presets folder, sorted by name, at most 1024.
std::vector<UserPresetSummary> listUserPresets(const VarnholtPluginInstance& instance);

// Removes a ".owkpreset" regular file directly inside the presets folder; a
// symbolic link or anything elsewhere is refused. When the active preset came
// from that file it keeps its sound but is marked modified.
bool deleteUserPresetFile(VarnholtPluginInstance& instance, const std::filesystem::path& path);

// The file stem of the active user preset, empty while none is active.
std::string activeUserPresetStem(const VarnholtPluginInstance& instance);

}  // namespace varnholt::plugin
