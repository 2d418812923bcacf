#include "presets/favorites.h"

#include "presets/atomic_file.h"

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/app_data_dir.h"

namespace varnholt::plugin {
namespace {

namespace fs = std::filesystem;

// The whole file when it is a regular file of at most `maxBytes`.
bool readSmallFile(const fs::path& file, size_t maxBytes, std::string& out) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || ec) return false;
    const auto size = fs::file_size(file, ec);
    if (ec || size > maxBytes) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    out = std::move(text);
    return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

fs::path appDataFile(const char* name) { return getAppDataDirectory() / name; }

// A stem the favourites file reads back unchanged: one line without trailing
// white space. Preset files may carry any name, and a line break in a stem
// would come back as marks on other presets.
bool storableStem(const std::string& stem) {
    return !stem.empty() && stem.find_first_of("\n\r") == std::string::npos && !isSpace(stem.back());
}

}  // namespace

FactoryFavoriteMarks readFactoryFavoritesFile(const fs::path& file) {
    FactoryFavoriteMarks marks{};
    std::string text;
    if (!readSmallFile(file, kMaxFactoryFavoritesFileBytes, text)) return marks;
    size_t pos = 0;
    for (size_t count = 0; count < kMaxFavoriteItems; ++count) {
        while (pos < text.size() && isSpace(text[pos])) ++pos;
        if (pos >= text.size()) break;
        size_t end = pos;
        while (end < text.size() && !isSpace(text[end])) ++end;
        const char* first = text.data() + pos;
        const char* last = text.data() + end;
        if (*first == '+') ++first;  // from_chars takes '-' but not '+'
        long long value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        const bool integer = first != last && ptr == last &&
                             (ec == std::errc() || ec == std::errc::result_out_of_range);
        if (!integer) break;
        if (ec == std::errc() && value >= 0 && value < kFactoryPresetCount) marks[static_cast<size_t>(value)] = true;
        pos = end;
    }
    return marks;
}

std::vector<std::string> readUserFavoritesFile(const fs::path& file) {
    std::vector<std::string> stems;
    std::string text;
    if (!readSmallFile(file, kMaxUserFavoritesFileBytes, text)) return stems;
    std::istringstream lines(text);
    std::string line;
    while (stems.size() < kMaxFavoriteItems && std::getline(lines, line)) {
        while (!line.empty() && isSpace(line.back())) line.pop_back();
        if (!line.empty()) stems.push_back(line);
    }
    return stems;
}

std::string formatFactoryFavorites(const FactoryFavoriteMarks& marks) {
    std::string out;
    for (int32_t i = 0; i < kFactoryPresetCount; ++i)
        if (marks[static_cast<size_t>(i)]) out += std::to_string(i) + "\n";
    return out;
}

std::string formatUserFavorites(const std::vector<std::string>& stems) {
    std::string out;
    for (const std::string& s : stems)
        if (!s.empty()) out += s + "\n";
    return out;
}

void VarnholtPluginInstance::loadFavoritesFromDisk() {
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
        std::lock_guard<WatchedMutex> lock(stateMutex);
        marks = factoryFavorite;
        stems = userFavorites;
    }
    const fs::path dir = getAppDataDirectory();
    std::error_code ignored;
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
    if (!storableStem(stem)) return;
    {
        std::lock_guard<WatchedMutex> lock(stateMutex);
        bool removed = false;
        for (auto it = userFavorites.begin(); it != userFavorites.end(); ++it) {
            if (*it == stem) {
                userFavorites.erase(it);
                removed = true;
                break;
            }
        }
        if (!removed) userFavorites.push_back(stem);
    }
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
        const size_t index = static_cast<size_t>(clampFactoryPresetIndex(activeFactoryPreset.load()));
        factoryFavorite[index] = !factoryFavorite[index];
    }
    saveFavoritesToDisk();
}

bool VarnholtPluginInstance::isActivePresetFavorited() const {
    const std::string stem = userStemCopy();
    if (!stem.empty()) return isUserPresetFavorite(stem);
    return isFactoryPresetFavorite(activeFactoryPreset.load());
}

bool VarnholtPluginInstance::isFactoryPresetFavorite(int32_t index) const {
    std::lock_guard<WatchedMutex> lock(stateMutex);
    return factoryFavorite[static_cast<size_t>(clampFactoryPresetIndex(index))];
}

}  // namespace varnholt::plugin
