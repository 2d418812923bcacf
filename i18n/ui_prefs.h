// Interface choices shared by every editor in the process and kept across
// sessions in "ui_prefs.cfg" in the application data folder.
#pragma once

#include <cstdint>
#include <filesystem>

namespace varnholt::plugin {

// Process-wide caches, -1 until loaded. Main thread only.
int32_t& globalPopoverHintsCache();        // 1 help cards on, 0 off
int32_t& globalUiLanguageCache();          // UiLang value 0..6
int32_t& globalUiLanguageExplicitCache();  // 1 chosen by the user, 0 follows the system

// getAppDataDirectory() / "ui_prefs.cfg".
std::filesystem::path globalUiPrefsFilePath();

// Loads every cache that is still -1; cheap once all are loaded.
void ensureGlobalUiPrefsLoaded();

// Writes the file from the caches (replaced atomically). False when it could
// not be written; the caches stay as they are either way.
bool saveGlobalUiPrefsToDisk();

}  // namespace varnholt::plugin
