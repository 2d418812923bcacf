// The preset browser's one list: the user's preset files first, then the
// factory presets, filtered by a category tab, a tag and a search text, with the
// active preset found in it and stepping that wraps at both ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "presets/user_preset_summary.h"

namespace varnholt::plugin {

class VarnholtPluginInstance;

// Category tab values.
inline constexpr int32_t kBrowserTabFavorites = -2;
inline constexpr int32_t kBrowserTabAll = -1;
inline constexpr int32_t kBrowserTabUser = 6;

// Tag choices; the empty first one means no tag filter.
inline constexpr std::array<const char*, 9> kBrowserTags = {
    "", "Plate", "Spring", "Pure-Circuit", "Shimmer", "Modulated", "Ducking", "Chaos", "Live-0Lat"};

struct UnifiedPresetBrowserEntry {
    int32_t isUser = 0;         // 1 for a user preset file, 0 for a factory preset
    int32_t factoryIndex = -1;  // 0..71 for a factory preset
    UserPresetSummary user;     // the file's summary (empty for factory presets)
    std::string displayName;
    std::string categoryLabel;
    std::string tags;
    std::string description;
    bool favorite = false;
};

// The browser's view of one user preset file.
UnifiedPresetBrowserEntry makeUserBrowserEntry(const UserPresetSummary& summary);
UnifiedPresetBrowserEntry makeFactoryBrowserEntry(int32_t index, bool favorite);

// Whether a user preset file passes the tab (-2 favourites, -1 all, 0..5 a factory
// category its group occurs in, 6 user only), the tag (in its category text or
// note) and the search (in its name, group, category text or note). Matching is
// a case-insensitive substring test; empty patterns admit everything.
bool userPresetMatches(const UserPresetSummary& summary, int32_t tab, std::string_view tag, std::string_view search);

// User entries in name order, then factory entries in table order (none on tab 6).
// Empty without an instance.
std::vector<UnifiedPresetBrowserEntry> buildUnifiedFilteredPresetList(const VarnholtPluginInstance* instance,
                                                                       int32_t tab, std::string_view tag,
                                                                       const std::string& search);

// Position of the active preset: the user file of the active stem, else the
// active factory preset (`fallbackFactoryIndex` without an instance); -1 when
// the list does not hold it.
int32_t findActiveUnifiedPresetIndex(const std::vector<UnifiedPresetBrowserEntry>& entries,
                                     const VarnholtPluginInstance* instance, int32_t fallbackFactoryIndex);

// The position `delta` steps from `active` in a list of `count` entries,
// wrapping at both ends; 0 when nothing is active, -1 for an empty list.
int32_t steppedUnifiedPresetIndex(int32_t count, int32_t active, int32_t delta) noexcept;

// Rebuilds the list with the given filters and loads the entry `delta` steps
// from the active one: a user file by loading it, a factory preset with an undo
// step. False when the list is empty or the file could not be loaded.
bool stepUnifiedPreset(VarnholtPluginInstance& instance, int32_t tab, std::string_view tag, const std::string& search,
                       int32_t delta);

}  // namespace varnholt::plugin
