/*
 * Turns what was typed in the save drawer into a stored user preset and builds the texts shown
 * around it. commitPresetSave trims the name and notes, picks the category, joins category and
 * notes into one tag line and hands them to saveUserPreset. Its result carries the trimmed name, a
 * saved flag and a status line for success or failure. The other functions are pure text builders
 * that keep no state.
 */
#include "ui/editor/save_drawer.h"

#include <algorithm>

#include "presets/user_preset_category.h"
#include "presets/user_presets.h"
#include "presets/utf8_cut.h"

namespace varnholt::ui::browser {
namespace {

// Compares ASCII characters only, so the bytes of multi-byte UTF-8 characters never count as blank
// and the locale plays no part.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string cutName(std::string_view name) { return std::string(plugin::cutUtf8(name, kStatusNameBytes)); }

}  // namespace

// Strips both ends and keeps inner blanks: "  My Pad " gives "My Pad", and text of blanks alone
// gives an empty string.
std::string trimTypedText(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string saveTagLine(std::string_view category, std::string_view notes) {
  std::string line = category.empty() ? std::string("User") : std::string(category);
  if (!notes.empty()) {
    line += " | ";
    line += notes;
  }
  // The limit covers the joined line, so overlong notes lose their tail while the category in
  // front is kept first.
  return std::string(plugin::cutUtf8(line, kTagLineBytes));
}

std::string prefillSaveName(std::string_view cleanName, bool userPresetActive) {
  std::string name(cleanName);
  // The search is case-sensitive and matches anywhere: "Warm Pad" becomes "Warm Pad Custom", while
  // "Custom Bass" stays as it is, as does the name of an active user preset.
  if (!userPresetActive && name.find("Custom") == std::string::npos) name += " Custom";
  return name;
}

std::string savedToHint(const std::filesystem::path& presetsDir, std::string_view home) {
  std::string shown = presetsDir.string();
  std::string prefix(home);
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  // The slash test keeps a home of /home/al from matching /home/alma/x, while /home/al/x becomes
  // ~/x. An empty home or "/" shortens nothing.
  if (!prefix.empty() && prefix != "/" && shown.size() > prefix.size() && shown.compare(0, prefix.size(), prefix) == 0 &&
      shown[prefix.size()] == '/') {
    shown.replace(0, prefix.size(), 1, '~');
  }
  std::string hint = "Saved to ";
  hint.append(shown).append("/*.owkpreset (Press Return to Save, Esc to Cancel)");
  return hint;
}

StatusLine savedStatus(std::string_view name, std::string_view category) {
  return {"✓ Saved '" + cutName(name) + ".owkpreset' (" + cutName(category) + ") — synced across all DAW sessions!",
          StatusKind::Success};
}

StatusLine importedStatus(std::string_view name) {
  return {"✓ Imported clipboard preset: " + cutName(name), StatusKind::Success};
}

StatusLine deletedStatus(std::string_view name) {
  return {"🗑 Deleted user preset '" + cutName(name) + "'.", StatusKind::Info};
}

SaveOutcome commitPresetSave(plugin::VarnholtPluginInstance& instance, std::string_view nameText,
                             std::string_view notesText, int categoryIndex) {
  SaveOutcome out;
  out.name = trimTypedText(nameText);
  if (out.name.empty()) {
    out.status = {"✕ Enter a preset name before saving.", StatusKind::Error};
    return out;
  }
  const std::string notes = trimTypedText(notesText);
  // Out-of-range choices go to the nearest category, so -1 picks the first. This relies on
  // kSaveCategories not being empty.
  const std::size_t index = static_cast<std::size_t>(
      std::clamp(categoryIndex, 0, static_cast<int>(plugin::kSaveCategories.size()) - 1));
  const std::string category = plugin::kSaveCategories[index];
  // The full trimmed name is saved; only the status text shortens it.
  if (!plugin::saveUserPreset(instance, out.name, saveTagLine(category, notes))) {
    out.status = {"✕ Failed to write .owkpreset file — check Presets folder permissions.", StatusKind::Error};
    return out;
  }
  out.saved = true;
  out.status = savedStatus(out.name, category);
  return out;
}

}  // namespace varnholt::ui::browser
