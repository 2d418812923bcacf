/*
 * Selects factory presets by testing each bank entry against category, tag and search text. A
 * preset must pass all three, and the result holds bank indices, not copies.
 */
#include "presets/preset_filter.h"

#include "presets/factory_presets.h"

namespace varnholt::plugin {
namespace {

// Changes only A to Z, so accented UTF-8 letters match only in identical form.
char lowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool containsIgnoreCase(std::string_view haystack, std::string_view needle) noexcept {
    if (needle.empty()) return true;
    if (needle.size() > haystack.size()) return false;
    // Tries each start where the needle still fits: "plate" is found in "Warm Plate" at start 5,
    // the last one possible.
    for (size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
        size_t k = 0;
        while (k < needle.size() && lowerAscii(haystack[start + k]) == lowerAscii(needle[k])) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

std::vector<int32_t> filterPresets(int32_t category, std::string_view tag, std::string_view search) {
    std::vector<int32_t> result;
    const auto& bank = getFactoryPresets();
    for (int32_t i = 0; i < kFactoryPresetCount; ++i) {
        const FactoryPreset& p = bank[static_cast<size_t>(i)];
        // A category number that no preset has gives an empty result.
        if (category >= 0 && static_cast<int32_t>(p.category) != category) continue;
        if (!tag.empty() && !containsIgnoreCase(p.tags, tag)) continue;
        // The search text must occur whole within one field; a match cannot span name and tags.
        if (!search.empty() && !containsIgnoreCase(p.name, search) && !containsIgnoreCase(p.tags, search) &&
            !containsIgnoreCase(p.description, search))
            continue;
        result.push_back(i);
    }
    return result;
}

}  // namespace varnholt::plugin
