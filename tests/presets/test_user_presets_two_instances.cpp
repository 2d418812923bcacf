// Two instances in one process share the per-user folder: files appear on the
// other's next listing, favourite marks are read once per instance and the last
// instance to toggle writes its own view of both favourites files.
#include <gtest/gtest.h>

#include <string>

#include "presets/favorites.h"
#include "presets/unified_preset_list.h"
#include "presets/user_presets.h"
#include "tests/presets/user_preset_home.h"

namespace varnholt::plugin {
namespace {

using testing::UserPresetHome;

class TwoInstances : public UserPresetHome {
protected:
    std::string readText(const char* name) const {
        const auto bytes = readBytes(getAppDataDirectory() / name);
        return std::string(bytes.begin(), bytes.end());
    }
    static const UnifiedPresetBrowserEntry* find(const std::vector<UnifiedPresetBrowserEntry>& list,
                                                 const std::string& name) {
        for (const auto& e : list)
            if (e.isUser && e.displayName == name) return &e;
        return nullptr;
    }
};

TEST_F(TwoInstances, ASavedPresetAppearsInTheOtherInstancesNextBuild) {
    auto a = makeInstance();
    auto b = makeInstance();
    EXPECT_EQ(find(buildUnifiedFilteredPresetList(b.get(), -1, "", ""), "Shared Plate"), nullptr);

    ASSERT_TRUE(saveUserPreset(*a, "Shared Plate", "Vocals | lush"));
    a->toggleActivePresetFavorite();
    ASSERT_TRUE(a->isActivePresetFavorited());

    const auto listB = buildUnifiedFilteredPresetList(b.get(), -1, "", "");
    const UnifiedPresetBrowserEntry* shared = find(listB, "Shared Plate");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->categoryLabel, "USER • Vocals");
    // Marks are read when an instance is created: b keeps its own view.
    EXPECT_FALSE(shared->favorite);
    auto c = makeInstance();
    const auto listC = buildUnifiedFilteredPresetList(c.get(), -2, "", "");
    ASSERT_NE(find(listC, "Shared Plate"), nullptr);
    EXPECT_TRUE(find(listC, "Shared Plate")->favorite);

    // b loads the file a wrote; a deletes it; b's next build no longer lists it
    // and b's preset, whose file is gone, is not marked modified by a's deletion.
    ASSERT_TRUE(loadUserPresetFile(*b, presets_ / "Shared_Plate.owkpreset"));
    ASSERT_TRUE(deleteUserPresetFile(*a, presets_ / "Shared_Plate.owkpreset"));
    EXPECT_EQ(find(buildUnifiedFilteredPresetList(b.get(), -1, "", ""), "Shared Plate"), nullptr);
    EXPECT_FALSE(b->presetDirty.load());
    EXPECT_EQ(findActiveUnifiedPresetIndex(buildUnifiedFilteredPresetList(b.get(), -1, "", ""), b.get(), 0), -1);
}

TEST_F(TwoInstances, TheLastInstanceToToggleWritesItsViewOfBothFiles) {
    auto a = makeInstance();
    auto b = makeInstance();
    a->toggleUserPresetFavorite("From_A");
    a->loadPreset(11, false);
    a->toggleActivePresetFavorite();
    EXPECT_EQ(readText(kUserFavoritesFileName), "From_A\n");
    EXPECT_EQ(readText(kFactoryFavoritesFileName), "11\n");

    b->toggleUserPresetFavorite("From_B");  // b never saw a's marks
    EXPECT_EQ(readText(kUserFavoritesFileName), "From_B\n");
    EXPECT_EQ(readText(kFactoryFavoritesFileName), "");
    EXPECT_TRUE(a->isUserPresetFavorite("From_A"));  // a's own view is unchanged
    EXPECT_FALSE(makeInstance()->isUserPresetFavorite("From_A"));
}

TEST_F(TwoInstances, AFavouriteStemOutlivesItsFileAndMarksANewFileOfThatStem) {
    auto a = makeInstance();
    ASSERT_TRUE(saveUserPreset(*a, "Keeper"));
    a->toggleActivePresetFavorite();
    ASSERT_TRUE(deleteUserPresetFile(*a, presets_ / "Keeper.owkpreset"));
    EXPECT_TRUE(a->isUserPresetFavorite("Keeper"));

    auto b = makeInstance();
    ASSERT_TRUE(saveUserPreset(*b, "Keeper", "Drums"));
    const auto list = listUserPresets(*b);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].favorite);
    EXPECT_EQ(list[0].group, "Drums");

    // Both save the same stem: the file holds the last writer's sound.
    a->storePlainValue(kParamReverbDecay, 8.0);
    ASSERT_TRUE(saveUserPreset(*a, "Keeper", "Synths"));
    EXPECT_EQ(listUserPresets(*b)[0].group, "Synths");
    ASSERT_TRUE(loadUserPresetFile(*b, presets_ / "Keeper.owkpreset"));
    EXPECT_EQ(b->getPlainParam(kParamReverbDecay), 8.0);
}

}  // namespace
}  // namespace varnholt::plugin
