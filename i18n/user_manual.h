// Finding the offline manual page and writing a copy that opens in the
// editor's interface language.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::plugin {

inline constexpr const char* kUserManualFileName = "ORRINWAKE_User_Manual.html";
inline constexpr const char* kActiveManualFileName = "ORRINWAKE_Studio_Manual_Active.html";
inline constexpr const char* kManualBridgeFileName = "open_manual_bridge.html";

// Where an installed manual may lie, in search order. Linux: the plug-in
// bundle's Contents/Resources, /usr/local/share/orrinwake, /usr/share/orrinwake,
// the application data folder, then "web/public/manual.html" (working folder).
std::vector<std::filesystem::path> userManualSearchList();

// Absolute path of the first candidate that is a regular file, or empty.
std::filesystem::path resolveLocalUserManualHtmlPath();

// The page with the forcing script inserted before the first "</head>" (or
// at the start). A tag that is null, empty, or not a plain language tag
// (letters, digits, '-' and '_', at most 35 characters) is written as "en".
std::string injectForcedManualLanguage(std::string_view page, const char* langTag);

// Writes the forced-language copy into the application data folder and
// returns its path; returns `page` itself when the copy cannot be written
// or the page cannot be read, and an empty string when `page` is not a file.
std::string materializeLocalizedUserManualHtml(const std::filesystem::path& page, const char* langTag);

}  // namespace varnholt::plugin
