// vuru presets --user, vuru save-preset and vuru preset-text, and the
// --preset-file / --preset-text sources they share with render.
#include "tools/vuru/preset_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "dsp/common/crc32.h"
#include "presets/app_data_dir.h"
#include "presets/favorites.h"
#include "presets/preset_clipboard_text.h"
#include "presets/user_preset_category.h"
#include "presets/user_preset_file_format.h"
#include "presets/user_preset_folder.h"
#include "presets/user_preset_stem.h"
#include "tools/vuru/audio_file.h"
#include "tools/vuru/plugin_settings.h"
#include "tools/vuru/terminal_text.h"

namespace vuru {

namespace {

namespace fs = std::filesystem;
namespace vp = varnholt::plugin;

// Compared with the class name the plug-in reports, to decide whether the favourites files apply
// to its programs.
constexpr const char* kOurPluginName = "ORRINWAKE Vuru";
// Passed to configure and to process alike, so the block that settle runs is the size the plug-in
// was set up for.
constexpr int kSettleBlock = 64;

// Reads four bytes with the lowest first, whatever the byte order of the machine: E8 00 00 00
// gives 232.
std::uint32_t getU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The name of the program the plug-in reports as current, empty without a program list.
std::string currentProgramName(const HostedPlugin& plugin) {
  const ParameterDescription* p = plugin.programChangeParameter();
  const ProgramList list = plugin.programList();
  if (p == nullptr || list.programs.empty()) return {};
  // A normalized value covers steps + 1 programs. Without a step count the list size supplies it:
  // 5 programs make 4 steps, so 0.5 * 4 rounds to index 2.
  const int steps = p->stepCount > 0 ? p->stepCount : static_cast<int>(list.programs.size()) - 1;
  const double normalized = plugin.controller()->getParamNormalized(p->id);
  const int index = static_cast<int>(std::lround(std::clamp(normalized, 0.0, 1.0) * steps));
  // The plug-in's step count may exceed the list it reports, so an index past the end yields an
  // empty name instead of an out-of-range read.
  return index < static_cast<int>(list.programs.size()) ? list.programs[static_cast<std::size_t>(index)].name
                                                        : std::string();
}

// Runs one silent block so that queued program and parameter changes reach
// the processor before its state is read.
void settle(HostedPlugin& plugin) {
  ParameterChanges changes(64, 4);
  // Takes the queued changes out of the plug-in's pending set, to be handed over with the block
  // below.
  plugin.takePendingChanges(changes);
  for (int c = 0; c < plugin.inputChannels(); ++c) std::fill_n(plugin.input32(c), kSettleBlock, 0.0f);
  plugin.process(kSettleBlock, &changes);
}

// What save-preset and preset-text both work from: the record cut from the plug-in's saved state,
// and the name that goes with it.
struct CurrentPreset {
  std::array<std::uint8_t, kPresetRecordBytes> record{};
  std::string name;
};

// Opens the plug-in and applies --state, one of --preset / --preset-file /
// --preset-text, then every --set; returns the resulting record and name.
int currentPresetFromOptions(const ParsedArgs& a, const CommandContext& ctx, CurrentPreset& out) {
  // The three sources each replace the whole preset, so two of them would contradict each other.
  // --state is not counted: it is loaded first, as the base the others are applied to.
  const int sources = (a.has("preset") ? 1 : 0) + (a.has(kPresetFileOption) ? 1 : 0) + (a.has(kPresetTextOption) ? 1 : 0);
  if (sources > 1) return usageError("give at most one of --preset, --preset-file and --preset-text");
  std::string error;
  std::vector<std::uint8_t> state;
  const std::string stateFile = a.last("state").value_or("");
  // Tests whether the option is present, not its value, so that an empty --state reaches
  // readStateFile and gets its message. Reading the file before opening the plug-in lets a bad
  // file name fail early.
  if (a.has("state") && !readStateFile(stateFile, state, error)) return fail(error);

  auto module = openPlugin(a.last("plugin").value_or(""), ctx.exeDir, error);
  if (!module) return fail(error);
  auto plugin = HostedPlugin::create(*module, error);
  if (!plugin) return fail(error);
  if (!plugin->configure(2, 48000.0, kSettleBlock, false, error)) return fail(error);
  if (!state.empty() && !plugin->loadState(state, error)) return fail(stateFile + ": " + error);
  std::string name;
  // The order from here on decides which setting wins: the preset source goes over the loaded
  // state, and each --set over both. Moving --set earlier would let the preset overwrite it.
  if (auto preset = a.last("preset")) {
    int index = 0;
    if (!resolvePreset(*plugin, *preset, index, error) || !plugin->selectProgram(index, error)) return fail(error);
  }
  if (!applyPresetSourceOptions(*plugin, a, name, error)) return fail(error);
  for (const std::string& s : a.all("set")) {
    if (!applySetting(*plugin, s, error)) return fail(error);
  }
  if (a.has("preset") || a.has("set")) settle(*plugin);
  // `name` is filled only by a preset file or text. Otherwise the program the plug-in reports as
  // current supplies it, which can be empty too.
  if (name.empty()) name = currentProgramName(*plugin);
  std::vector<std::uint8_t> saved;
  if (!plugin->saveState(saved, error)) return fail(error);
  plugin->stop();
  // This is where a plug-in with another state format is turned away: it can be opened and set,
  // but its state holds no record to save.
  if (!recordFromState(saved, out.record)) {
    return fail(plugin->classInfo().name + " does not keep its settings in the " + kOurPluginName + " preset format");
  }
  out.name = name;
  return 0;
}

// A group "Bass" with the note "Warm" gives "USER • Bass — Warm". An empty group reads "Custom",
// and an empty or default note is left out.
std::string userLabel(const vp::UserPresetSummary& s) {
  std::string label = "USER \xE2\x80\xA2 " + (s.group.empty() ? std::string("Custom") : s.group);
  if (!s.note.empty() && s.note != vp::kUserPresetDefaultNote) label += " \xE2\x80\x94 " + s.note;
  return label;
}

// `text` padded with spaces to `width` characters (UTF-8 aware, for the bullets and dashes).
std::string padded(const std::string& text, std::size_t width) {
  // Counts every byte except UTF-8 continuation bytes (10xxxxxx), since a printf width would count
  // bytes and push the columns out of line. "a •" has 5 bytes but 3 characters, so a width of 5
  // adds 2 spaces. Longer text is returned uncut.
  std::size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

// Makes the same read and decode calls as readPresetFileSource, so a file marked as damaged in the
// list is one that --preset-file would refuse as well.
bool loadsCleanly(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  vp::UserPresetFileContents contents;
  return vp::readSmallRegularFile(path, vp::kUserPresetMaxFileBytes, bytes) &&
         vp::decodeUserPresetFile(bytes.data(), bytes.size(), contents);
}

}  // namespace

bool readPresetFileSource(const std::string& path, PresetSource& out, std::string& error) {
  std::vector<std::uint8_t> bytes;
  std::error_code ec;
  // file_size returns the largest possible value when it fails, which would pass for an oversized
  // file; the check of `ec` after it rules that out. This test exists for its clearer message, as
  // the read below has the same limit.
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > vp::kUserPresetMaxFileBytes && !ec) {
    error = path + " is larger than " + std::to_string(vp::kUserPresetMaxFileBytes >> 10) +
            " KB, too large for a preset file (436 bytes)";
    return false;
  }
  if (!vp::readSmallRegularFile(path, vp::kUserPresetMaxFileBytes, bytes)) {
    error = "cannot read " + path + " (not a readable preset file)";
    return false;
  }
  vp::UserPresetFileContents contents;
  if (!vp::decodeUserPresetFile(bytes.data(), bytes.size(), contents)) {
    error = path + " is not a preset file or is damaged (" + std::to_string(bytes.size()) +
            " bytes; a preset file has 436 and a valid checksum)";
    return false;
  }
  // `out` is written only once the file has been decoded, so a failure leaves the caller's source
  // as it was.
  out.record.assign(contents.record.begin(), contents.record.end());
  out.name = contents.name;
  return true;
}

bool parsePresetTextSource(const std::string& text, PresetSource& out, std::string& error) {
  vp::PresetClipboardContents contents;
  if (!vp::parsePresetClipboardText(text, contents)) {
    // 464 hex digits are the 232 bytes of kPresetRecordBytes at two digits each.
    error = "the preset text holds no <OrrinwakePreset ... data=\"...\"/> tag with 464 hex digits";
    return false;
  }
  out.record.assign(contents.record.begin(), contents.record.end());
  out.name = contents.name;
  return true;
}

// The record is the first 232 bytes of the state: a magic at 0, its own size at 8 and, in the last
// four bytes, a CRC-32 of the 228 before them. The length is tested first because the later reads
// depend on it. Bytes after the record are ignored, and `record` is written only when all checks
// pass.
bool recordFromState(const std::vector<std::uint8_t>& state, std::array<std::uint8_t, kPresetRecordBytes>& record) {
  if (state.size() < kPresetRecordBytes || std::memcmp(state.data(), "VNHX", 4) != 0) return false;
  if (getU32(state.data() + 8) != kPresetRecordBytes) return false;
  if (getU32(state.data() + kPresetRecordBytes - 4) != varnholt::computeCrc32(state.data(), kPresetRecordBytes - 4)) {
    return false;
  }
  std::copy_n(state.begin(), kPresetRecordBytes, record.begin());
  return true;
}

bool applyPresetSource(HostedPlugin& plugin, const std::string& presetFile, const std::string& presetText,
                       std::string& name, std::string& error) {
  // Nothing to load is a success and leaves `name` alone, so callers can call this without
  // checking for the options first.
  if (presetFile.empty() && presetText.empty()) return true;
  if (!presetFile.empty() && !presetText.empty()) {
    error = "give either --preset-file or --preset-text, not both";
    return false;
  }
  const bool fromFile = !presetFile.empty();
  PresetSource source;
  if (fromFile ? !readPresetFileSource(presetFile, source, error) : !parsePresetTextSource(presetText, source, error)) {
    return false;
  }
  // A record from either source is handed to the plug-in as if it were a whole state. `name` is
  // set only after the plug-in has accepted it.
  if (!plugin.loadState(source.record, error)) {
    error = (fromFile ? presetFile : std::string("the preset text")) + ": " + error;
    return false;
  }
  name = source.name;
  return true;
}

bool applyPresetSourceOptions(HostedPlugin& plugin, const ParsedArgs& args, std::string& name, std::string& error) {
  const auto file = args.last(kPresetFileOption);
  const auto text = args.last(kPresetTextOption);
  // An option given with an empty value has to be caught here, because applyPresetSource reads an
  // empty string as "not given" and would succeed without loading a preset.
  if (file && file->empty()) {
    error = "--preset-file needs a file name";
    return false;
  }
  if (text && text->empty()) {
    error = "--preset-text needs the preset text";
    return false;
  }
  return applyPresetSource(plugin, file.value_or(""), text.value_or(""), name, error);
}

// Looks at the raw arguments, before parseArgs has run.
bool wantsUserPresets(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--user") != args.end();
}

int runUserPresets(const std::vector<std::string>& args, const CommandContext& ctx) {
  ParsedArgs a;
  std::string error;
  if (!parseArgs(args, {"plugin"}, {"user"}, a, error)) return usageError(error);
  if (!a.positional.empty()) return usageError("presets takes no file arguments");

  const fs::path folder = vp::getUserPresetsDir();
  const fs::path data = vp::getAppDataDirectory();
  const std::vector<std::string> userStems = vp::readUserFavoritesFile(data / vp::kUserFavoritesFileName);
  // Favourites are matched by stem, and an empty stem counts as no favourite even if the file
  // holds an empty entry.
  const auto favorite = [&userStems](const std::string& stem) {
    return !stem.empty() && std::find(userStems.begin(), userStems.end(), stem) != userStems.end();
  };
  const std::vector<vp::UserPresetSummary> user = vp::scanUserPresetFolder(folder, favorite);
  // Names, categories and file names come from files anyone may have made.
  std::printf("user presets in %s (%zu):\n", printableText(folder.string()).c_str(), user.size());
  // The user list needs no plug-in and is printed before one is opened, so it still appears when
  // the plug-in cannot be loaded.
  for (const vp::UserPresetSummary& s : user) {
    const std::string file = printableText(fs::path(s.path).filename().string());
    std::printf("  %s  %s %s %s%s\n", s.favorite ? "*" : " ", padded(printableText(s.name), 40).c_str(),
                padded(printableText(userLabel(s)), 36).c_str(), file.c_str(),
                loadsCleanly(s.path) ? "" : "  (damaged: will not load)");
  }

  auto module = openPlugin(a.last("plugin").value_or(""), ctx.exeDir, error);
  if (!module) return fail(error);
  auto plugin = HostedPlugin::create(*module, error);
  if (!plugin) return fail(error);
  const ProgramList list = plugin->programList();
  // The favourites files belong to this plug-in; other plug-ins' programs get no marks.
  const bool ours = plugin->classInfo().name == kOurPluginName;
  const vp::FactoryFavoriteMarks marks =
      ours ? vp::readFactoryFavoritesFile(data / vp::kFactoryFavoritesFileName) : vp::FactoryFavoriteMarks{};
  std::printf("factory presets of %s (%zu):\n", printableText(plugin->classInfo().name).c_str(),
              list.programs.size());
  for (std::size_t i = 0; i < list.programs.size(); ++i) {
    // `marks` can be shorter than the program list, and is empty for other plug-ins; programs
    // beyond its end count as unmarked.
    const bool marked = i < marks.size() && marks[i];
    std::printf("  %s %3zu  %-52s %s\n", marked ? "*" : " ", i, printableText(list.programs[i].name).c_str(),
                printableText(list.programs[i].category).c_str());
  }
  return 0;
}

int runSavePreset(const std::vector<std::string>& args, const CommandContext& ctx) {
  ParsedArgs a;
  std::string error;
  if (!parseArgs(args, {"plugin", "category", "state", "preset", kPresetFileOption, kPresetTextOption, "set"}, {}, a,
                 error)) {
    return usageError(error);
  }
  if (a.positional.size() != 1 || a.positional[0].empty()) return usageError("save-preset needs one preset NAME");
  // Both the stored name and the file stem are made from this converted text, so the two stay in
  // step.
  const std::string storedName = vp::userPresetFieldText(a.positional[0]);
  CurrentPreset current;
  // currentPresetFromOptions has already reported its error; its exit code is only passed on.
  if (int rc = currentPresetFromOptions(a, ctx, current); rc != 0) return rc;

  // The encoder takes its own array type, so the record is copied over. ParamRecordBytes must hold
  // at least the 232 bytes copied.
  vp::ParamRecordBytes record{};
  std::copy(current.record.begin(), current.record.end(), record.begin());
  const vp::UserPresetFileImage image = vp::encodeUserPresetFile(storedName, a.last("category").value_or(""), record);
  const fs::path file = vp::getUserPresetsDir() / (vp::makeUserPresetStem(storedName) + vp::kUserPresetExtension);
  if (!writeWholeFile(file.string(), std::vector<std::uint8_t>(image.begin(), image.end()), error)) return fail(error);
  std::printf("saved \"%s\" as %s\n", storedName.c_str(), file.c_str());
  return 0;
}

int runPresetText(const std::vector<std::string>& args, const CommandContext& ctx) {
  ParsedArgs a;
  std::string error;
  if (!parseArgs(args, {"plugin", "name", "state", "preset", kPresetFileOption, kPresetTextOption, "set"}, {}, a,
                 error)) {
    return usageError(error);
  }
  if (!a.positional.empty()) return usageError("preset-text takes no file arguments");
  CurrentPreset current;
  if (int rc = currentPresetFromOptions(a, ctx, current); rc != 0) return rc;
  vp::ParamRecordBytes record{};
  std::copy(current.record.begin(), current.record.end(), record.begin());
  // An explicit --name wins over the preset's own name, even when it is empty.
  const std::string name = a.last("name").value_or(current.name);
  std::printf("%s\n", vp::formatPresetClipboardText(name, record).c_str());
  return 0;
}

}  // namespace vuru
