// vuru's user preset commands. The plug-in is reached only through its VST 3
// state: a user preset file or a clipboard line carries one parameter record,
// which the component's setState reads as a bare record, and a saved preset
// takes the record at the start of the state the component writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/vuru/cli_args.h"
#include "tools/vuru/commands.h"
#include "tools/vuru/hosted_plugin.h"

namespace vuru {

inline constexpr std::size_t kPresetRecordBytes = 232;

// One preset from a file or a clipboard line: its record for setState and its name.
struct PresetSource {
  std::vector<std::uint8_t> record;
  std::string name;
};

// A 436-byte ".owkpreset" file with a valid checksum.
bool readPresetFileSource(const std::string& path, PresetSource& out, std::string& error);
// A clipboard line (text around the tag is fine).
bool parsePresetTextSource(const std::string& text, PresetSource& out, std::string& error);

// The parameter record a state blob of ORRINWAKE Vuru starts with (magic, size
// and checksum checked); false for any other state.
bool recordFromState(const std::vector<std::uint8_t>& state, std::array<std::uint8_t, kPresetRecordBytes>& record);

// The options naming a preset source, for render, save-preset and preset-text.
inline constexpr const char* kPresetFileOption = "preset-file";
inline constexpr const char* kPresetTextOption = "preset-text";

// Loads a preset file or a clipboard line (at most one of them non-empty)
// through the plug-in's state. True when both are empty. `name` receives the
// preset's name.
bool applyPresetSource(HostedPlugin& plugin, const std::string& presetFile, const std::string& presetText,
                       std::string& name, std::string& error);
// The same for the --preset-file F / --preset-text T options.
bool applyPresetSourceOptions(HostedPlugin& plugin, const ParsedArgs& args, std::string& name, std::string& error);

// vuru presets --user [--plugin B]: user preset files with categories and
// favourite marks, then the plug-in's factory programs with theirs.
int runUserPresets(const std::vector<std::string>& args, const CommandContext& ctx);
// vuru save-preset NAME [--category TEXT] [sources] [--set ...]
int runSavePreset(const std::vector<std::string>& args, const CommandContext& ctx);
// vuru preset-text [sources] [--set ...] [--name TEXT]
int runPresetText(const std::vector<std::string>& args, const CommandContext& ctx);

// True when `args` ask `vuru presets` for the user list.
bool wantsUserPresets(const std::vector<std::string>& args);

}  // namespace vuru
