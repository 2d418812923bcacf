/*
 * Builds the browser's combined list and steps through it. User summaries and filtered factory
 * indices become entries of one type, so display and navigation need not tell them apart until
 * loading. The active preset is located by user stem or factory index, never by its display name.
 * The list is a snapshot: stepping builds a new one, finds the active position, wraps the target
 * and loads it.
 */
#include "presets/unified_preset_list.h"

#include <filesystem>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/factory_presets.h"
#include "presets/preset_category.h"
#include "presets/preset_filter.h"
#include "presets/user_preset_category.h"
#include "presets/user_presets.h"

namespace varnholt::plugin {
namespace {

// The user tab's value equals kPresetCategoryCount, so the upper bound excludes it along with the
// negative tabs.
bool isFactoryTab(int32_t tab) noexcept { return tab >= 0 && tab < kPresetCategoryCount; }

// Drops the folder and only the last extension: "a/Warm.hall.x" gives "Warm.hall".
std::string stemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

UnifiedPresetBrowserEntry makeUserBrowserEntry(const UserPresetSummary& summary) {
    UnifiedPresetBrowserEntry e;
    e.isUser = 1;
    e.factoryIndex = -1;
    e.user = summary;
    e.displayName = summary.name;
    // The "Custom" label is for display only. userPresetMatches sees the summary's empty group, so
    // searching for "custom" does not find a preset by this label.
    e.categoryLabel = "USER • " + (summary.group.empty() ? std::string("Custom") : summary.group);
    e.tags = summary.category;
    e.description = summary.note.empty() ? std::string(kUserPresetDefaultNote) : summary.note;
    e.favorite = summary.favorite;
    return e;
}

UnifiedPresetBrowserEntry makeFactoryBrowserEntry(int32_t index, bool favorite) {
    // The index is clamped here and again for factoryIndex, so the texts and the stored index
    // belong to the same preset.
    const FactoryPreset& p = getFactoryPresets()[static_cast<size_t>(clampFactoryPresetIndex(index))];
    UnifiedPresetBrowserEntry e;
    e.isUser = 0;
    e.factoryIndex = clampFactoryPresetIndex(index);
    e.displayName = p.name;
    e.categoryLabel = presetCategoryName(p.category);
    e.tags = p.tags;
    e.description = p.description;
    e.favorite = favorite;
    return e;
}

bool userPresetMatches(const UserPresetSummary& s, int32_t tab, std::string_view tag, std::string_view search) {
    if (tab == kBrowserTabFavorites && !s.favorite) return false;
    // The group is looked for inside the category name, not the reverse: group "Drums" passes tab
    // 1, "Drums & Perc". An empty group passes every category tab.
    if (isFactoryTab(tab) && !containsIgnoreCase(presetCategoryName(tab), s.group)) return false;
    // An empty tag is contained in any text, so this line then rejects nothing; the search below
    // works the same way.
    if (!containsIgnoreCase(s.category, tag) && !containsIgnoreCase(s.note, tag)) return false;
    return containsIgnoreCase(s.name, search) || containsIgnoreCase(s.group, search) ||
           containsIgnoreCase(s.category, search) || containsIgnoreCase(s.note, search);
}

std::vector<UnifiedPresetBrowserEntry> buildUnifiedFilteredPresetList(const VarnholtPluginInstance* instance,
                                                                       int32_t tab, std::string_view tag,
                                                                       const std::string& search) {
    std::vector<UnifiedPresetBrowserEntry> entries;
    if (instance == nullptr) return entries;
    for (const UserPresetSummary& s : listUserPresets(*instance))
        if (userPresetMatches(s, tab, tag, search)) entries.push_back(makeUserBrowserEntry(s));
    if (tab == kBrowserTabUser) return entries;
    // Favourites and All are not bank categories, so both pass -1 to admit the whole bank;
    // favourites are picked out in the loop.
    for (int32_t index : filterPresets(isFactoryTab(tab) ? tab : -1, tag, search)) {
        const bool favorite = instance->isFactoryPresetFavorite(index);
        if (tab == kBrowserTabFavorites && !favorite) continue;
        entries.push_back(makeFactoryBrowserEntry(index, favorite));
    }
    return entries;
}

int32_t findActiveUnifiedPresetIndex(const std::vector<UnifiedPresetBrowserEntry>& entries,
                                     const VarnholtPluginInstance* instance, int32_t fallbackFactoryIndex) {
    std::string stem;
    int32_t factoryIndex = fallbackFactoryIndex;
    if (instance != nullptr) {
        // A non-empty stem takes priority over the factory index, which can still hold the factory
        // preset loaded earlier.
        stem = instance->userStemCopy();
        factoryIndex = clampFactoryPresetIndex(instance->activeFactoryPreset.load());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const UnifiedPresetBrowserEntry& e = entries[i];
        // With a user stem set, no factory entry can match, so a user preset hidden by the filters
        // gives -1 rather than a wrong factory row.
        const bool match = stem.empty() ? (e.isUser == 0 && e.factoryIndex == factoryIndex)
                                        : (e.isUser != 0 && stemOf(e.user.path) == stem);
        if (match) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t steppedUnifiedPresetIndex(int32_t count, int32_t active, int32_t delta) noexcept {
    if (count <= 0) return -1;
    // With no active entry the step size and direction are ignored, and the first entry is chosen.
    if (active < 0) return 0;
    // Widened so that no step size can overflow.
    const int64_t n = count;
    // The inner remainder can be negative, so n is added before the second one. With 5 entries,
    // one step back from 0 gives (5 - 1) % 5 = 4, and one step on from 4 gives 0.
    return static_cast<int32_t>((n + (static_cast<int64_t>(active) + delta) % n) % n);
}

bool stepUnifiedPreset(VarnholtPluginInstance& instance, int32_t tab, std::string_view tag, const std::string& search,
                       int32_t delta) {
    const std::vector<UnifiedPresetBrowserEntry> entries = buildUnifiedFilteredPresetList(&instance, tab, tag, search);
    // The fallback index 0 has no effect here, since an instance is always passed.
    const int32_t target = steppedUnifiedPresetIndex(static_cast<int32_t>(entries.size()),
                                                     findActiveUnifiedPresetIndex(entries, &instance, 0), delta);
    // Negative only for an empty list. An active preset missing from a filled list leads to entry
    // 0 instead.
    if (target < 0) return false;
    const UnifiedPresetBrowserEntry& e = entries[static_cast<size_t>(target)];
    // The result of loading the file is passed on, so a failed load is not followed by a try at
    // the next entry.
    if (e.isUser != 0) return loadUserPresetFile(instance, e.user.path);
    instance.loadPreset(e.factoryIndex, true);
    return true;
}

}  // namespace varnholt::plugin
