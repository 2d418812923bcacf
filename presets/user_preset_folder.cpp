/*
 * Builds the preset list from the files of a folder and reads small files whole. The scan filters
 * by type, extension and size before it opens a file, then reads the fields without checking the
 * CRC and sorts what it collected. The file system queries report through error codes: an entry
 * that cannot be examined is skipped, while an error in advancing the iterator ends the scan with
 * what was found so far.
 */
#include "presets/user_preset_folder.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "presets/user_preset_category.h"
#include "presets/user_preset_file_format.h"

namespace varnholt::plugin {
namespace {

namespace fs = std::filesystem;

bool isCandidate(const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec) || ec) return false;
    if (entry.path().extension().native() != kUserPresetExtension) return false;
    const auto size = entry.file_size(ec);
    return !ec && size == kUserPresetFileSize;
}

bool readSummary(const fs::path& file, UserPresetSummary& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    uint8_t bytes[kUserPresetFileSize];
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    // The file may have changed since its size was checked, so a short read is rejected rather
    // than parsed.
    if (in.gcount() != static_cast<std::streamsize>(sizeof bytes)) return false;
    UserPresetFileContents contents;
    if (!readUserPresetFileFields(bytes, sizeof bytes, contents)) return false;
    UserPresetCategoryParts parts = parseUserPresetCategory(contents.category);
    out.name = std::move(contents.name);
    out.category = std::move(contents.category);
    out.group = std::move(parts.group);
    out.note = std::move(parts.note);
    out.path = file.string();
    return true;
}

}  // namespace

std::vector<UserPresetSummary> scanUserPresetFolder(const fs::path& folder,
                                                    const std::function<bool(const std::string&)>& isFavoriteStem) {
    std::vector<UserPresetSummary> list;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return list;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // The limit counts accepted files, so skipped entries do not use it up.
        if (ec || list.size() >= kMaxListedUserPresets) break;
        if (!isCandidate(*it)) continue;
        UserPresetSummary summary;
        if (!readSummary(it->path(), summary)) continue;
        summary.favorite = isFavoriteStem && isFavoriteStem(it->path().stem().string());
        list.push_back(std::move(summary));
    }
    // Stable, so presets with equal names keep the order in which the folder yielded them.
    std::stable_sort(list.begin(), list.end(),
                     [](const UserPresetSummary& a, const UserPresetSummary& b) { return a.name < b.name; });
    return list;
}

bool readSmallRegularFile(const fs::path& file, size_t maxBytes, std::vector<uint8_t>& out) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || ec) return false;
    const auto size = fs::file_size(file, ec);
    if (ec || size > maxBytes) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // If the file shrank after the size query, only the bytes really read are kept. `out` is
    // untouched on every false return.
    bytes.resize(static_cast<size_t>(in.gcount()));
    out = std::move(bytes);
    return true;
}

}  // namespace varnholt::plugin
