// The per-user folder that holds user presets, favourites, the interface
// preferences and the materialized manual.
#pragma once

#include <filesystem>

namespace varnholt::plugin {

// Linux: "$XDG_DATA_HOME/Orrinwake" when that variable is an absolute path,
// else "$HOME/.local/share/Orrinwake", with "/tmp" standing in for a missing,
// empty or relative HOME. macOS: "$HOME/Library/Application Support/Orrinwake".
// Does not create anything.
std::filesystem::path getAppDataDirectory();

// getAppDataDirectory() / "Presets"; every call creates the folder and its
// parents when missing (errors ignored: callers notice when they write).
std::filesystem::path getUserPresetsDir();

}  // namespace varnholt::plugin
