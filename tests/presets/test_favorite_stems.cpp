// Preset files can carry any name the file system allows; a favourite mark
// must never turn into marks on other presets when the favourites file is read back.
#include <gtest/gtest.h>

#include <string>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/favorites.h"
#include "presets/user_preset_file_format.h"
#include "presets/user_presets.h"
#include "tests/presets/user_preset_home.h"

namespace varnholt::plugin {
namespace {

class FavoriteStems : public testing::UserPresetHome {};

TEST_F(FavoriteStems, StemsTheFileCannotHoldAreNeverMarked) {
    auto inst = makeInstance();
    ASSERT_TRUE(saveUserPreset(*inst, "Plain"));
    const auto image = readBytes(presets_ / "Plain.owkpreset");
    const std::string stems[] = {"Lead\nVox", "Pad\r", "Tail "};
    for (const std::string& stem : stems) {
        SCOPED_TRACE(stem);
        const auto file = presets_ / (stem + kUserPresetExtension);
        writeBytes(file, image);
        ASSERT_TRUE(loadUserPresetFile(*inst, file));
        inst->toggleActivePresetFavorite();
        EXPECT_FALSE(inst->isActivePresetFavorited());
    }
    inst->toggleUserPresetFavorite("Plain");
    auto fresh = makeInstance();
    for (const char* other : {"Lead", "Vox", "Pad", "Tail", "Lead\nVox"}) EXPECT_FALSE(fresh->isUserPresetFavorite(other)) << other;
    EXPECT_TRUE(fresh->isUserPresetFavorite("Plain"));
    const auto text = readBytes(getAppDataDirectory() / kUserFavoritesFileName);
    EXPECT_EQ(std::string(text.begin(), text.end()), "Plain\n");
}

}  // namespace
}  // namespace varnholt::plugin
