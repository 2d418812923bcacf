/*
 * Turns what the user typed for a plug-in path, a parameter assignment, a state file or a preset
 * into something the host code can use. Failure shows in the return value, with a message for the
 * user in `error`. applySetting runs resolveParameter and then resolveValue before it sets the
 * parameter, so a rejected assignment leaves the setting alone. resolvePreset only works out an
 * index; selecting the program is left to the caller.
 */
#include "tools/vuru/plugin_settings.h"

#include "tools/vuru/audio_file.h"
#include "tools/vuru/commands.h"
#include "tools/vuru/text_match.h"
#include "tools/vuru/value_text_check.h"

namespace vuru {

std::unique_ptr<PluginModule> openPlugin(const std::string& pluginOption, const std::string& exeDir,
                                         std::string& error) {
  std::string path = pluginOption;
  // An empty --plugin counts as not given and starts the default search.
  if (path.empty()) {
    path = findDefaultBundle(exeDir);
    if (path.empty()) {
      error = std::string("no ") + kDefaultBundleName +
              " found beside vuru, in ~/.vst3 or in /usr/lib/vst3; give one with --plugin PATH.vst3";
      return nullptr;
    }
  }
  return PluginModule::open(path, error);
}

const ParameterDescription* resolveParameter(const HostedPlugin& plugin, const std::string& name,
                                             std::string& error) {
  if (const ParameterDescription* p = plugin.findParameter(name)) return p;
  error = "unknown parameter \"" + name + "\" in " + plugin.classInfo().name + " (closest: " +
          quotedList(plugin.closestParameterTitles(name, 3)) + ")";
  return nullptr;
}

bool resolveValue(const HostedPlugin& plugin, const ParameterDescription& p, const std::string& text,
                  double& normalized, std::string& error) {
  std::string why;
  std::string clampedTo;
  // `why` stays empty when parseValue itself refuses the text, because checkValueText then does
  // not run. A clamped value still succeeds, with a warning. `normalized` may have been written
  // even when this returns false, so use it only on success.
  if (plugin.parseValue(p.id, text, normalized) && checkValueText(plugin, p, text, normalized, why, clampedTo)) {
    if (!clampedTo.empty()) warn("\"" + p.title + "\" " + text + " is out of range; using " + clampedTo);
    return true;
  }
  error = "\"" + p.title + "\" does not accept \"" + text + "\"";
  if (!why.empty()) error += ": " + why;
  // The message ends with what would be accepted: the choice texts if there are any, else the
  // texts at normalized 0.0 and 1.0.
  const std::vector<std::string> choices = plugin.choiceTexts(p);
  if (!choices.empty()) {
    error += " (choices: " + quotedList(choices) + ")";
  } else {
    error += " (range " + plugin.valueText(p.id, 0.0) + " to " + plugin.valueText(p.id, 1.0) + ")";
  }
  return false;
}

bool applySetting(HostedPlugin& plugin, const std::string& assignment, std::string& error) {
  // The first '=' splits, so a value may contain one but a name cannot: "Reverb Decay=4.5 s"
  // splits at index 12 into "Reverb Decay" and "4.5 s".
  const auto eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    error = "--set expects NAME=VALUE (for example \"Reverb Decay=4.5 s\"), got \"" + assignment + "\"";
    return false;
  }
  const ParameterDescription* p = resolveParameter(plugin, assignment.substr(0, eq), error);
  if (p == nullptr) return false;
  double normalized = 0.0;
  if (!resolveValue(plugin, *p, assignment.substr(eq + 1), normalized, error)) return false;
  plugin.setParameter(p->id, normalized);
  return true;
}

bool readStateFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  if (path.empty()) {
    error = "--state needs a file name";
    return false;
  }
  if (!readWholeFile(path, kMaxStateBytes, "a plug-in state", bytes, error)) return false;
  // currentPresetFromOptions takes an empty byte vector to mean that no state was given, so an
  // empty file has to fail here.
  if (bytes.empty()) {
    error = "--state " + path + " is empty; a saved state holds the plug-in's settings";
    return false;
  }
  return true;
}

bool resolvePreset(const HostedPlugin& plugin, const std::string& text, int& index, std::string& error) {
  if (foldForMatch(text).empty()) {
    error = "--preset needs a program number or name (see vuru presets)";
    return false;
  }
  const ProgramList list = plugin.programList();
  if (list.programs.empty() || plugin.programChangeParameter() == nullptr) {
    error = plugin.classInfo().name + " has no program list to choose a preset from";
    return false;
  }
  const int count = static_cast<int>(list.programs.size());
  long number = 0;
  // Text that parses as a number is tried only as an index, not as a name. The limit is 2^30
  // rather than the list size so that a number past the end gets the range message: with 5
  // programs, "7" reports 0 to 4.
  if (parseInt(text, 0, 1L << 30, number)) {
    if (number >= count) {
      error = "preset " + text + " out of range (0 to " + std::to_string(count - 1) + ")";
      return false;
    }
    index = static_cast<int>(number);
    return true;
  }
  const std::string wanted = foldForMatch(text);
  std::vector<int> partial;
  for (int i = 0; i < count; ++i) {
    const std::string name = foldForMatch(list.programs[static_cast<std::size_t>(i)].name);
    // An exact match returns at once, even after partial ones were collected, so a name that is
    // also part of longer names can still be chosen.
    if (name == wanted) {
      index = i;
      return true;
    }
    if (!wanted.empty() && name.find(wanted) != std::string::npos) partial.push_back(i);
  }
  if (partial.size() == 1) {
    index = partial[0];
    return true;
  }
  std::vector<std::string> names;
  if (partial.size() > 1) {
    for (std::size_t k = 0; k < partial.size() && k < 4; ++k) {
      names.push_back(list.programs[static_cast<std::size_t>(partial[k])].name);
    }
    error = "preset \"" + text + "\" is ambiguous (" + std::to_string(partial.size()) +
            " match, such as " + quotedList(names) + ")";
    return false;
  }
  for (const auto& entry : list.programs) names.push_back(entry.name);
  error = "unknown preset \"" + text + "\" (closest: " + quotedList(closestMatches(text, names, 3)) + ")";
  return false;
}

}  // namespace vuru
