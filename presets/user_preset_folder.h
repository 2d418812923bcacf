// Listing a folder of user preset files without an instance: every candidate
// file is opened and its name and category read, so tools and the browser see
// the same list.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "presets/user_preset_summary.h"

namespace varnholt::plugin {

inline constexpr size_t kMaxListedUserPresets = 1024;

// Regular files directly in `folder` whose extension is exactly ".owkpreset",
// whose size is exactly 436 bytes and that begin with "OWKP"; at most 1024 of
// them in the order the folder yields them, then sorted by name (bytes,
// ascending). `isFavoriteStem` marks favourites (none when empty). A missing or
// unreadable folder gives an empty list.
std::vector<UserPresetSummary> scanUserPresetFolder(const std::filesystem::path& folder,
                                                    const std::function<bool(const std::string&)>& isFavoriteStem);

// Reads a whole file of at most `maxBytes` bytes that is a regular file.
bool readSmallRegularFile(const std::filesystem::path& file, size_t maxBytes, std::vector<uint8_t>& out);

}  // namespace varnholt::plugin
