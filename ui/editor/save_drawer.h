// The browser's save drawer without its drawing: trimming what the user typed,
// the stored category line, the name it is prefilled with, the folder hint and
// the status texts. Names typed or pasted by the user are only ever appended
// as text (never used as a format) and cut at character boundaries.
// Threads: the editor's (host GUI) thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnholt::plugin {
class VarnholtPluginInstance;
}

namespace varnholt::ui::browser {

inline constexpr std::size_t kTagLineBytes = 95;
inline constexpr std::size_t kStatusNameBytes = 63;

enum class StatusKind : int { Info = 0, Success = 1, Error = 2 };

struct StatusLine {
  std::string text;
  StatusKind kind = StatusKind::Info;
};

// Without leading and trailing white space and line breaks.
std::string trimTypedText(std::string_view text);
// "<category> | <notes>" or "<category>" ("User" for an empty category), at
// most kTagLineBytes bytes, never ending inside a character.
std::string saveTagLine(std::string_view category, std::string_view notes);
// The clean preset name, with " Custom" added when no user preset is active
// and the name does not already say so.
std::string prefillSaveName(std::string_view cleanName, bool userPresetActive);
// The hint under the drawer, naming the presets folder with the home folder
// shortened to "~".
std::string savedToHint(const std::filesystem::path& presetsDir, std::string_view home);

// Status texts that carry a name.
StatusLine savedStatus(std::string_view name, std::string_view category);
StatusLine importedStatus(std::string_view name);
StatusLine deletedStatus(std::string_view name);

// Saves the current sound as a user preset from the drawer's fields:
// `saved` tells whether the file was written.
struct SaveOutcome {
  bool saved = false;
  std::string name;  // trimmed
  StatusLine status;
};
SaveOutcome commitPresetSave(plugin::VarnholtPluginInstance& instance, std::string_view nameText,
                             std::string_view notesText, int categoryIndex);

}  // namespace varnholt::ui::browser
