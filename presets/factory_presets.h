// The compiled-in factory bank: 72 complete settings with name, category,
// search tags and a one-line description. Immutable; safe on any thread.
#pragma once

#include <array>
#include <cstddef>

#include "dsp/engine/engine_params.h"
#include "presets/preset_category.h"

namespace varnholt::plugin {

inline constexpr int32_t kFactoryPresetCount = 72;

struct FactoryPreset {
    const char* name;  // numbered "01." to "72."
    PresetCategory category;
    const char* tags;  // words separated by single spaces
    const char* description;
    dsp::VarnholtParams record;
};

const std::array<FactoryPreset, kFactoryPresetCount>& getFactoryPresets() noexcept;

// Index clamped into 0..71.
inline int32_t clampFactoryPresetIndex(int32_t index) noexcept {
    return index < 0 ? 0 : (index >= kFactoryPresetCount ? kFactoryPresetCount - 1 : index);
}

}  // namespace varnholt::plugin
