/*
 * Maps categories to display names, clamping numbers outside the list.
 */
#include "presets/preset_category.h"

namespace varnholt::plugin {
namespace {

// Order must follow the PresetCategory values. userPresetMatches also searches these names, so
// rewording one changes its filtering.
constexpr const char* kCategoryNames[kPresetCategoryCount] = {
    "Vocals", "Drums & Perc", "Synths & Keys", "Guitars & Strings", "Cinematic & FX", "Mix Bus & Iron"};

}  // namespace

const char* presetCategoryName(int32_t category) noexcept {
    // -1 gives "Vocals" and 9 gives "Mix Bus & Iron".
    if (category < 0) category = 0;
    if (category >= kPresetCategoryCount) category = kPresetCategoryCount - 1;
    return kCategoryNames[category];
}

const char* presetCategoryName(PresetCategory category) noexcept {
    return presetCategoryName(static_cast<int32_t>(category));
}

}  // namespace varnholt::plugin
