// Turning command-line names and texts into plug-in settings, with the error
// messages a user needs when they do not match: closest parameter names,
// accepted choices, closest preset names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/vuru/cli_args.h"
#include "tools/vuru/hosted_plugin.h"
#include "tools/vuru/plugin_module.h"

namespace vuru {

// --plugin PATH, or the default bundle search.
std::unique_ptr<PluginModule> openPlugin(const std::string& pluginOption, const std::string& exeDir,
                                         std::string& error);

const ParameterDescription* resolveParameter(const HostedPlugin& plugin, const std::string& name,
                                             std::string& error);
// The value a --set or --automate text gives; a wrong unit or trailing text
// is an error, a value outside the range a warning naming the value used.
bool resolveValue(const HostedPlugin& plugin, const ParameterDescription& p, const std::string& text,
                  double& normalized, std::string& error);
// "NAME=VALUE", applied to the controller and queued for the processor.
bool applySetting(HostedPlugin& plugin, const std::string& assignment, std::string& error);
// A plug-in state from --state FILE: not empty, at most kMaxStateBytes.
inline constexpr std::size_t kMaxStateBytes = std::size_t{64} << 20;
bool readStateFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// A program index, or a name (exact, else a unique part of one, any letter case).
bool resolvePreset(const HostedPlugin& plugin, const std::string& text, int& index, std::string& error);

}  // namespace vuru
