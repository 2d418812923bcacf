/*
 * Maps a preset name to a file stem byte by byte; "Lead 1" and "Lead_1" both give "Lead_1", so
 * different names can share a file.
 */
#include "presets/user_preset_stem.h"

namespace varnholt::plugin {
namespace {

bool keepsItsByte(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

std::string makeUserPresetStem(std::string_view name) {
    std::string stem;
    for (char c : name) {
        if (stem.size() >= kUserPresetStemMaxLength) break;
        stem.push_back(keepsItsByte(c) ? c : '_');
    }
    return stem.empty() ? std::string(kFallbackUserPresetStem) : stem;
}

}  // namespace varnholt::plugin
