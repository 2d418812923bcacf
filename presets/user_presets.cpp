/*
 * Saves, loads, lists and deletes user preset files on behalf of a plugin instance. Saving and
 * loading go through the file format code, and the folder scan supplies the list. The stem ties
 * the instance to its file: saving records it, loading passes it on with the record, and deleting
 * clears it when it names the removed file. The instance is touched only after the file operation
 * has succeeded.
 */
#include "presets/user_presets.h"

#include "presets/atomic_file.h"

#include <mutex>
#include <system_error>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/app_data_dir.h"
#include "plugin/param_record.h"
#include "presets/favorites.h"
#include "presets/instance_record_bytes.h"
#include "presets/user_preset_file_format.h"
#include "presets/user_preset_folder.h"
#include "presets/user_preset_stem.h"

namespace varnholt::plugin {

namespace fs = std::filesystem;

bool saveUserPreset(VarnholtPluginInstance& instance, std::string_view name, std::string_view category) {
    // Cut to what the field can hold before anything else, so the file, the stem and the
    // instance's name all come from the same text.
    const std::string storedName = userPresetFieldText(name);
    if (storedName.empty()) return false;
    const UserPresetFileImage image = encodeUserPresetFile(storedName, category, serializeCurrentRecord(instance));
    const std::string stem = makeUserPresetStem(storedName);
    const fs::path file = getUserPresetsDir() / (stem + kUserPresetExtension);
    if (!replaceFileAtomically(file, std::string_view(reinterpret_cast<const char*>(image.data()), image.size())))
        return false;
    instance.setPresetIdentity(storedName, stem);
    instance.presetDirty.store(false);
    return true;
}

namespace {

// The size limit is applied before the file is read; within it, a file longer than the image still
// decodes.
bool readUserPresetFile(const fs::path& path, UserPresetFileContents& contents) {
    std::vector<uint8_t> bytes;
    return readSmallRegularFile(path, kUserPresetMaxFileBytes, bytes) &&
           decodeUserPresetFile(bytes.data(), bytes.size(), contents);
}

}  // namespace

bool loadUserPresetFile(VarnholtPluginInstance& instance, const fs::path& path) {
    UserPresetFileContents contents;
    return readUserPresetFile(path, contents) &&
           loadRecordBytesAsPreset(instance, contents.record, contents.name, path.stem().string());
}

bool readUserPresetRecord(const std::string& stem, dsp::VarnholtParams& record) {
    UserPresetFileContents contents;
    // The call needs these four arguments too; their values are not passed on to the caller.
    double xL = 0.0, yL = 0.0, xR = 0.0, yR = 0.0;
    return !stem.empty() && readUserPresetFile(getUserPresetsDir() / (stem + kUserPresetExtension), contents) &&
           deserializeParamsFromBuffer(contents.record.data(), contents.record.size(), record, xL, yL, xR, yR);
}

std::vector<UserPresetSummary> listUserPresets(const VarnholtPluginInstance& instance) {
    return scanUserPresetFolder(getUserPresetsDir(),
                                [&instance](const std::string& stem) { return instance.isUserPresetFavorite(stem); });
}

bool deleteUserPresetFile(VarnholtPluginInstance& instance, const fs::path& path) {
    if (path.extension().native() != kUserPresetExtension) return false;
    std::error_code ec;
    // A link is never followed: removing it would leave its target, and a
    // link into the folder must not make an outside file deletable either.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    const fs::path folder = fs::weakly_canonical(getUserPresetsDir(), ec);
    if (ec || folder.empty()) return false;
    // A bare file name has an empty parent, which stands for the current folder. Both sides are
    // made canonical so that two spellings of the same folder compare equal.
    const fs::path parent = fs::weakly_canonical(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
    if (ec || parent != folder) return false;
    if (!fs::remove(path, ec) || ec) return false;

    const std::string stem = path.stem().string();
    if (!stem.empty() && instance.userStemCopy() == stem) {
        // The sound and its name stay, but it no longer has a file.
        instance.setPresetIdentity(instance.customNameCopy(), std::string());
        instance.presetDirty.store(true);
    }
    return true;
}

std::string activeUserPresetStem(const VarnholtPluginInstance& instance) { return instance.userStemCopy(); }

}  // namespace varnholt::plugin
