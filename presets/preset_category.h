// The six categories of the factory bank.
#pragma once

#include <cstdint>

namespace varnholt::plugin {

enum class PresetCategory : int32_t {
    Vocals = 0,
    DrumsPerc = 1,
    SynthsKeys = 2,
    GuitarsStrings = 3,
    CinematicFx = 4,
    MixBusIron = 5,
};

inline constexpr int32_t kPresetCategoryCount = 6;

// Display name; an out-of-range value is clamped into the list.
const char* presetCategoryName(PresetCategory category) noexcept;
const char* presetCategoryName(int32_t category) noexcept;

}  // namespace varnholt::plugin
