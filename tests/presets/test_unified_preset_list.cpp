/*
 * Checks the browser's single list of presets, which puts user files before factory presets, and
 * the functions that work on it. The fixture saves five user presets and marks three favourites;
 * results are turned into short keys, so whole lists can be compared in order. Finding, stepping
 * and naming build on one another: a step needs the filtered list and the active position in it,
 * and the entry it loads then decides the name.
 */
#include "presets/unified_preset_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/active_preset_name.h"
#include "presets/factory_presets.h"
#include "presets/init_preset.h"
#include "presets/preset_filter.h"
#include "presets/user_presets.h"
#include "tests/presets/user_preset_home.h"

namespace varnholt::plugin {
namespace {

using testing::UserPresetHome;

// "u:NAME" for a user entry, "f:INDEX" for a factory entry.
std::vector<std::string> keysOf(const std::vector<UnifiedPresetBrowserEntry>& entries) {
    std::vector<std::string> keys;
    for (const auto& e : entries) keys.push_back(e.isUser ? "u:" + e.displayName : "f:" + std::to_string(e.factoryIndex));
    return keys;
}

std::vector<std::string> users(std::initializer_list<const char*> names) {
    std::vector<std::string> keys;
    for (const char* n : names) keys.push_back(std::string("u:") + n);
    return keys;
}

std::vector<std::string> factory(const std::vector<int32_t>& indices) {
    std::vector<std::string> keys;
    for (int32_t i : indices) keys.push_back("f:" + std::to_string(i));
    return keys;
}

// The first list is taken by value and extended, so the order of the arguments is the order of the
// result: users before factory presets.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class UnifiedPresetList : public UserPresetHome {
protected:
    void SetUp() override {
        // This override replaces the base SetUp, so it has to call it, and before the first preset
        // is saved.
        UserPresetHome::SetUp();
        inst_ = makeInstance();
        // The presets are saved out of name order, so the sorted lists in the tests cannot come
        // from the order of saving.
        ASSERT_TRUE(saveUserPreset(*inst_, "Snare Room", "Drums | tight snare"));
        ASSERT_TRUE(saveUserPreset(*inst_, "Mine", "User"));
        ASSERT_TRUE(saveUserPreset(*inst_, "Airy Vox", "Vocals | airy lead"));
        ASSERT_TRUE(saveUserPreset(*inst_, "Glue", "Mix Bus"));
        ASSERT_TRUE(saveUserPreset(*inst_, "Bronze Cave", ""));
        // User favourites go by file stem, so the space in the name is an underscore here.
        inst_->toggleUserPresetFavorite("Airy_Vox");
        // The toggle marks whichever preset is active, hence a load before each. 40 is marked
        // before 5, yet the favourites tab lists 5 first, in index order.
        inst_->loadPreset(40, false);
        inst_->toggleActivePresetFavorite();
        inst_->loadPreset(5, false);
        inst_->toggleActivePresetFavorite();
    }

    std::vector<std::string> list(int32_t tab, const char* tag = "", const char* search = "") const {
        return keysOf(buildUnifiedFilteredPresetList(inst_.get(), tab, tag, search));
    }

    std::unique_ptr<VarnholtPluginInstance> inst_;
};

TEST_F(UnifiedPresetList, TabsTagsAndSearchSelectUserFilesFirstThenFactoryPresets) {
    const auto allUsers = users({"Airy Vox", "Bronze Cave", "Glue", "Mine", "Snare Room"});
    // Tab -1 is the whole list, -2 the favourites, 6 the user files alone, and 0 to 5 the factory
    // categories, which also take user presets whose group fits: Drums goes to tab 1, Mix Bus to
    // tab 5. The search for "user custom" finds Glue and Mine through the default note, as their
    // category has no bar and so no note of its own.
    const struct {
        const char* label;
        int32_t tab;
        const char* tag;
        const char* search;
        std::vector<std::string> expected;
    } cases[] = {
        {"all", -1, "", "", join(allUsers, factory(filterPresets(-1, "", "")))},
        {"user only", 6, "", "", allUsers},
        {"favourites", -2, "", "", join(users({"Airy Vox"}), factory({5, 40}))},
        {"vocals", 0, "", "", join(users({"Airy Vox"}), factory(filterPresets(0, "", "")))},
        {"drums group in Drums & Perc", 1, "", "", join(users({"Snare Room"}), factory(filterPresets(1, "", "")))},
        {"mix bus group in Mix Bus & Iron", 5, "", "", join(users({"Glue"}), factory(filterPresets(5, "", "")))},
        {"tag found in the note", -1, "snare", "", join(users({"Snare Room"}), factory(filterPresets(-1, "snare", "")))},
        {"tag in another case", 6, "TIGHT", "", users({"Snare Room"})},
        {"tag found in the category text", 6, "Mix", "", users({"Glue"})},
        {"search name, group and note", -1, "", "bronze", join(users({"Bronze Cave"}), factory({4, 27, 31, 49}))},
        {"search the group", 6, "", "vocals", users({"Airy Vox"})},
        {"search the default group and note", 6, "", "user custom", users({"Bronze Cave", "Glue", "Mine"})},
        {"tag and search together", -1, "tight", "room",
         join(users({"Snare Room"}), factory(filterPresets(-1, "tight", "room")))},
        {"favourites with a search", -2, "", "airy", users({"Airy Vox"})},
        {"nothing matches", -1, "", "no such text anywhere", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(list(c.tab, c.tag, c.search), c.expected);
    }
    // A preset saved as "User" belongs to no factory category.
    for (int32_t tab = 0; tab < 6; ++tab) {
        const auto keys = list(tab);
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "u:Mine"), 0) << tab;
    }
    // A null instance gives an empty list, without even the factory presets.
    EXPECT_TRUE(buildUnifiedFilteredPresetList(nullptr, -1, "", "").empty());
}

TEST_F(UnifiedPresetList, EntriesCarryTheBrowsersTexts) {
    const auto entries = buildUnifiedFilteredPresetList(inst_.get(), -1, "", "");
    // Five user files come first, so factory preset i stands at 5 + i in the unfiltered list.
    ASSERT_EQ(entries.size(), 5u + 72u);
    const UnifiedPresetBrowserEntry& vox = entries[0];
    EXPECT_EQ(vox.isUser, 1);
    EXPECT_EQ(vox.factoryIndex, -1);
    EXPECT_EQ(vox.categoryLabel, "USER • Vocals");
    // The tags keep the whole category text, while label and description take the parts before and
    // after the bar.
    EXPECT_EQ(vox.tags, "Vocals | airy lead");
    EXPECT_EQ(vox.description, "airy lead");
    EXPECT_TRUE(vox.favorite);
    EXPECT_EQ(vox.user.path, (presets_ / "Airy_Vox.owkpreset").string());
    const UnifiedPresetBrowserEntry& bronze = entries[1];
    EXPECT_EQ(bronze.categoryLabel, "USER • User Custom");
    EXPECT_EQ(bronze.description, "User Custom Preset (.owkpreset)");
    EXPECT_FALSE(bronze.favorite);

    // Labels for texts only hand-made files hold.
    UserPresetSummary odd;
    // Nothing stands before the bar, so the label falls back to Custom. The description comes from
    // the empty note field, not from the x, and falls back to its default text.
    odd.category = "| x";
    odd.note = "";
    EXPECT_EQ(makeUserBrowserEntry(odd).categoryLabel, "USER • Custom");
    EXPECT_EQ(makeUserBrowserEntry(odd).description, "User Custom Preset (.owkpreset)");

    const UnifiedPresetBrowserEntry& f40 = entries[5 + 40];
    const FactoryPreset& p = getFactoryPresets()[40];
    EXPECT_EQ(f40.isUser, 0);
    EXPECT_EQ(f40.factoryIndex, 40);
    EXPECT_EQ(f40.displayName, p.name);
    EXPECT_EQ(f40.categoryLabel, "Synths & Keys");
    EXPECT_EQ(f40.tags, p.tags);
    EXPECT_EQ(f40.description, p.description);
    EXPECT_TRUE(f40.favorite);
    EXPECT_FALSE(entries[5 + 41].favorite);
}

TEST_F(UnifiedPresetList, ActivePositionFollowsTheUserStemElseTheFactoryIndex) {
    const auto all = buildUnifiedFilteredPresetList(inst_.get(), -1, "", "");
    inst_->loadPreset(12, false);
    EXPECT_EQ(findActiveUnifiedPresetIndex(all, inst_.get(), 0), 5 + 12);

    // Glue is third by name, after Airy Vox and Bronze Cave, hence 2.
    ASSERT_TRUE(loadUserPresetFile(*inst_, presets_ / "Glue.owkpreset"));
    EXPECT_EQ(findActiveUnifiedPresetIndex(all, inst_.get(), 0), 2);
    // With a user preset active, factory entries are never the active one.
    const auto vocals = buildUnifiedFilteredPresetList(inst_.get(), 0, "", "");
    EXPECT_EQ(findActiveUnifiedPresetIndex(vocals, inst_.get(), 0), -1);

    // Without an instance the third argument gives the factory index. With one it is passed over:
    // the first check passed 0 and got 17.
    EXPECT_EQ(findActiveUnifiedPresetIndex(all, nullptr, 7), 5 + 7);
    EXPECT_EQ(findActiveUnifiedPresetIndex({}, inst_.get(), 0), -1);
}

TEST(UnifiedPresetStepping, WrapsAtBothEndsAndStartsAtTheTopWhenNothingIsActive) {
    // An empty list gives -1 whatever the active position. With nothing active both directions
    // land on 0. Stepping back from 0 needs care, as -1 % 5 is -1 in C++ and not 4.
    const struct {
        int32_t count, active, delta, expected;
    } cases[] = {
        {0, -1, 1, -1}, {0, 3, -1, -1}, {5, -1, 1, 0}, {5, -1, -1, 0}, {5, 2, 1, 3},
        {5, 4, 1, 0},   {5, 0, -1, 4},  {1, 0, 1, 0},  {1, 0, -1, 0},  {77, 76, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steppedUnifiedPresetIndex(c.count, c.active, c.delta), c.expected)
            << c.count << " " << c.active << " " << c.delta;
}

TEST_F(UnifiedPresetList, SteppingLoadsTheNeighbourEntry) {
    // Active user preset outside the filtered list: the first entry is loaded.
    ASSERT_TRUE(loadUserPresetFile(*inst_, presets_ / "Mine.owkpreset"));
    // Mine is not in the vocals tab, so its position is -1 and the step goes to entry 0.
    ASSERT_TRUE(stepUnifiedPreset(*inst_, 0, "", "", 1));
    EXPECT_EQ(activeUserPresetStem(*inst_), "Airy_Vox");

    // Previous from the first vocals entry wraps to the last vocals factory preset.
    ASSERT_TRUE(stepUnifiedPreset(*inst_, 0, "", "", -1));
    EXPECT_EQ(activeUserPresetStem(*inst_), "");
    EXPECT_EQ(inst_->activeFactoryPreset.load(), filterPresets(0, "", "").back());
    EXPECT_EQ(activePresetCleanName(*inst_), getFactoryPresets()[19].name);

    // Next from the last entry wraps to the first, a user file again; the
    // factory load recorded an undo step.
    ASSERT_TRUE(stepUnifiedPreset(*inst_, 0, "", "", 1));
    EXPECT_EQ(activeUserPresetStem(*inst_), "Airy_Vox");
    EXPECT_TRUE(inst_->canUndo());

    // An empty result loads nothing and reports false, so the active preset stays.
    EXPECT_FALSE(stepUnifiedPreset(*inst_, -1, "", "no such text anywhere", 1));
    EXPECT_EQ(activeUserPresetStem(*inst_), "Airy_Vox");
}

TEST_F(UnifiedPresetList, DisplayNameMarksModifiedPresets) {
    inst_->loadPreset(0, false);
    EXPECT_EQ(activePresetDisplayName(*inst_), "01. 1957 Broadcast Vocal Steel Plate");
    inst_->storePlainValue(kParamReverbDecay, inst_->getPlainParam(kParamReverbDecay) + 1.0);
    EXPECT_EQ(activePresetDisplayName(*inst_), "01. 1957 Broadcast Vocal Steel Plate *");
    EXPECT_EQ(activePresetCleanName(*inst_), "01. 1957 Broadcast Vocal Steel Plate");

    inst_->loadInitPreset(true);
    EXPECT_EQ(activePresetDisplayName(*inst_), "Init — Clean Studio Slate");
    inst_->storePlainValue(kParamDryWetMix, 70.0);
    EXPECT_EQ(activePresetDisplayName(*inst_), "Init — Clean Studio Slate *");

    // Saving clears the modified mark, so the new name appears without the star.
    ASSERT_TRUE(saveUserPreset(*inst_, "Saved Now"));
    EXPECT_EQ(activePresetDisplayName(*inst_), "Saved Now");
    inst_->activeFactoryPreset.store(500);  // a stray index still names a preset
    // With the custom name gone, the name comes from the factory table, where index 500 is held to
    // the last entry, 71.
    inst_->setPresetIdentity("", "");
    EXPECT_EQ(activePresetCleanName(*inst_), getFactoryPresets()[71].name);
}

}  // namespace
}  // namespace varnholt::plugin
