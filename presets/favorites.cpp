/*
 * Keeps an instance's favourite marks in memory and mirrors them to the two per-user files. Marks
 * live in factoryFavorite and userFavorites, both reached under stateMutex. A toggle changes
 * memory under the lock, releases it, then calls saveFavoritesToDisk, which rewrites both files.
 * For the active preset, a non-empty user stem selects the user list; otherwise the factory index
 * is used.
 */
#include "presets/favorites.h"

#include "presets/atomic_file.h"

#include <mutex>
#include <system_error>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/app_data_dir.h"

namespace varnholt::plugin {
namespace {

namespace fs = std::filesystem;

fs::path appDataFile(const char* name) { return getAppDataDirectory() / name; }

}  // namespace

void VarnholtPluginInstance::loadFavoritesFromDisk() {
    // Both files are read before the lock is taken, so disk access does not hold up other users of
    // stateMutex. The results replace the marks in memory rather than merging with them.
    FactoryFavoriteMarks marks = readFactoryFavoritesFile(appDataFile(kFactoryFavoritesFileName));
    std::vector<std::string> stems = readUserFavoritesFile(appDataFile(kUserFavoritesFileName));
    std::lock_guard<WatchedMutex> lock(stateMutex);
    factoryFavorite = marks;
    userFavorites = std::move(stems);
}

void VarnholtPluginInstance::saveFavoritesToDisk() const {
    FactoryFavoriteMarks marks;
    std::vector<std::string> stems;
    {
        // Copies both sets under one lock so the files describe the same moment; formatting and
        // writing then work on the copies with the mutex free.
        std::lock_guard<WatchedMutex> lock(stateMutex);
        marks = factoryFavorite;
        stems = userFavorites;
    }
    const fs::path dir = getAppDataDirectory();
    std::error_code ignored;
    // The folder must exist before the files are written. An existing folder is no error, and a
    // failure does not throw: the marks in memory stay as they are.
    fs::create_directories(dir, ignored);
    replaceFileAtomically(dir / kFactoryFavoritesFileName, formatFactoryFavorites(marks));
    replaceFileAtomically(dir / kUserFavoritesFileName, formatUserFavorites(stems));
}

bool VarnholtPluginInstance::isUserPresetFavorite(const std::string& stem) const {
    if (stem.empty()) return false;
    std::lock_guard<WatchedMutex> lock(stateMutex);
    for (const std::string& s : userFavorites)
        if (s == stem) return true;
    return false;
}

void VarnholtPluginInstance::toggleUserPresetFavorite(const std::string& stem) {
    // A stem that would not survive the round trip through the file is ignored before memory or
    // disk is touched.
    if (!isStorableFavoriteStem(stem)) return;
    {
        std::lock_guard<WatchedMutex> lock(stateMutex);
        bool removed = false;
        for (auto it = userFavorites.begin(); it != userFavorites.end(); ++it) {
            if (*it == stem) {
                // The erase invalidates the iterator, so the loop must end here before it is
                // advanced.
                userFavorites.erase(it);
                removed = true;
                break;
            }
        }
        if (!removed) userFavorites.push_back(stem);
    }
    // Runs after the scope above has closed, because saveFavoritesToDisk locks stateMutex itself.
    saveFavoritesToDisk();
}

void VarnholtPluginInstance::toggleActivePresetFavorite() {
    const std::string stem = userStemCopy();
    if (!stem.empty()) {
        toggleUserPresetFavorite(stem);
        return;
    }
    {
        std::lock_guard<WatchedMutex> lock(stateMutex);
        // The clamped index keeps the array access within the marks; isFactoryPresetFavorite
        // clamps the same way, so both reach the same mark.
        const size_t index = static_cast<size_t>(clampFactoryPresetIndex(activeFactoryPreset.load()));
        factoryFavorite[index] = !factoryFavorite[index];
    }
    saveFavoritesToDisk();
}

bool VarnholtPluginInstance::isActivePresetFavorited() const {
    // Must choose between stem and factory index as toggleActivePresetFavorite does, or the shown
    // state would not follow the toggle.
    const std::string stem = userStemCopy();
    if (!stem.empty()) return isUserPresetFavorite(stem);
    return isFactoryPresetFavorite(activeFactoryPreset.load());
}

bool VarnholtPluginInstance::isFactoryPresetFavorite(int32_t index) const {
    std::lock_guard<WatchedMutex> lock(stateMutex);
    return factoryFavorite[static_cast<size_t>(clampFactoryPresetIndex(index))];
}

}  // namespace varnholt::plugin
