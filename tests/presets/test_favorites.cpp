/*
 * Checks how favourite marks are read from two text files, changed by toggles and written back.
 * Factory marks are stored as indices, user marks as file stems. An instance reads both files when
 * it is constructed, so a test has to write them before that. A toggle changes the marks and
 * rewrites the file, and a second instance shows what reached the disk.
 */
#include "presets/favorites.h"
#include "presets/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/app_data_dir.h"

namespace varnholt::plugin {
namespace {

namespace fs = std::filesystem;

// Points the per-user folder at a fresh temporary directory for each test.
class Favorites : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() overwrites the X characters in place, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/vuru_favorites_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
        dir_ = getAppDataDirectory();
        // A fatal failure in SetUp() skips the test body, so no test writes to a real user folder
        // if the redirection has no effect.
        ASSERT_EQ(dir_.parent_path(), root_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Creates the folder first, because getAppDataDirectory() only names it. The temporary stream
    // closes at the end of its statement, so the text is written out before a reader opens the
    // file.
    void write(const char* name, const std::string& text) {
        fs::create_directories(dir_);
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // A missing file reads as an empty string, the same as an empty one.
    std::string read(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Lists the marked indices in ascending order. Marks are flags, so an index read twice shows
    // up once.
    std::vector<int> marked(const FactoryFavoriteMarks& m) const {
        std::vector<int> v;
        for (int i = 0; i < kFactoryPresetCount; ++i)
            if (m[static_cast<size_t>(i)]) v.push_back(i);
        return v;
    }

    fs::path root_;
    fs::path dir_;
};

// Reading ends at the first token that isn't wholly an integer: x hides the 12 behind it, and
// 12abc yields nothing. Integers outside the bank, such as 99 or -2, are skipped and reading goes
// on.
TEST_F(Favorites, FactoryIndicesAreReadUntilTheFirstNonInteger) {
    std::string many;
    for (int i = 0; i < 512; ++i) many += "1 ";
    many += "5";
    const struct {
        const char* name;
        std::string text;
        std::vector<int> expected;
    } cases[] = {
        {"mixed", "3 7 99 7 x 12", {3, 7}},
        {"signs and zeros", "+5\n-2\t0071\n", {5, 71}},
        {"token glued to letters", "12abc 4", {}},
        {"huge integers are skipped, not fatal", "99999999999999999999 3", {3}},
        {"empty", "", {}},
        {"at most 512 values", many, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(kFactoryFavoritesFileName, c.text);
        EXPECT_EQ(marked(readFactoryFavoritesFile(dir_ / kFactoryFavoritesFileName)), c.expected);
    }
}

TEST_F(Favorites, MissingOversizedOrOddFilesGiveEmptySets) {
    EXPECT_EQ(marked(readFactoryFavoritesFile(dir_ / "none.txt")), std::vector<int>{});
    // The 3 at the end would be marked if this file of 16386 bytes were read.
    write(kFactoryFavoritesFileName, std::string(16385, ' ') + "3");
    EXPECT_EQ(marked(readFactoryFavoritesFile(dir_ / kFactoryFavoritesFileName)), std::vector<int>{});
    write(kUserFavoritesFileName, std::string(32769, 'a'));
    EXPECT_TRUE(readUserFavoritesFile(dir_ / kUserFavoritesFileName).empty());
    fs::create_directories(dir_ / "folder.txt");
    EXPECT_TRUE(readUserFavoritesFile(dir_ / "folder.txt").empty());
}

// Trailing white space goes, including the carriage return after Drums, but leading spaces belong
// to the stem. The last line counts without a newline.
TEST_F(Favorites, UserStemsLoseTrailingSpaceAndEmptyLines) {
    write(kUserFavoritesFileName, "Lead_Vox   \n\n  spaced\nDrums\r\n\t\nLast");
    EXPECT_EQ(readUserFavoritesFile(dir_ / kUserFavoritesFileName),
              (std::vector<std::string>{"Lead_Vox", "  spaced", "Drums", "Last"}));
    std::string many;
    for (int i = 0; i < 600; ++i) many += "stem" + std::to_string(i) + "\n";
    write(kUserFavoritesFileName, many);
    const auto stems = readUserFavoritesFile(dir_ / kUserFavoritesFileName);
    // Asserted so that back() isn't called on an empty list. Of 600 lines the first 512 stay,
    // stem0 to stem511.
    ASSERT_EQ(stems.size(), 512u);
    EXPECT_EQ(stems.back(), "stem511");
}

TEST_F(Favorites, InstanceReadsBothFilesAtCreation) {
    write(kFactoryFavoritesFileName, "3 7 99 7 x 12");
    write(kUserFavoritesFileName, "Lead_Vox   \nPad\n");
    VarnholtPluginInstance inst;
    EXPECT_TRUE(inst.isFactoryPresetFavorite(3));
    EXPECT_TRUE(inst.isFactoryPresetFavorite(7));
    EXPECT_FALSE(inst.isFactoryPresetFavorite(12));
    EXPECT_TRUE(inst.isUserPresetFavorite("Lead_Vox"));
    EXPECT_FALSE(inst.isUserPresetFavorite("lead_vox"));  // exact match
    EXPECT_FALSE(inst.isUserPresetFavorite(""));
}

// Preset 7 is marked before 3, yet the file lists 3 first, by index. The first toggle also has to
// create the folder, as constructing an instance doesn't.
TEST_F(Favorites, TogglesRewriteBothFilesCompletely) {
    auto inst = std::make_unique<VarnholtPluginInstance>();
    ASSERT_FALSE(fs::exists(dir_));
    inst->loadPreset(7, false);
    inst->toggleActivePresetFavorite();
    inst->loadPreset(3, false);
    inst->toggleActivePresetFavorite();
    inst->toggleUserPresetFavorite("Bass DI");
    inst->toggleUserPresetFavorite("Vox");
    EXPECT_EQ(read(kFactoryFavoritesFileName), "3\n7\n");
    EXPECT_EQ(read(kUserFavoritesFileName), "Bass DI\nVox\n");
    // Nothing but the two files is left in the folder.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
        (void)e;
        ++entries;
    }
    // A third entry could be a temporary file left behind by a rewrite.
    EXPECT_EQ(entries, 2u);

    VarnholtPluginInstance again;
    EXPECT_TRUE(again.isFactoryPresetFavorite(7));
    EXPECT_TRUE(again.isUserPresetFavorite("Vox"));
}

// An active user stem takes precedence over the factory index, though preset 10 was loaded before.
// Loading it again clears the stem, so the same toggle then marks index 10.
TEST_F(Favorites, ActivePresetToggleFollowsTheUserStemWhenOneIsActive) {
    VarnholtPluginInstance inst;
    inst.loadPreset(10, false);
    inst.setPresetIdentity("My Plate", "my_plate");
    EXPECT_FALSE(inst.isActivePresetFavorited());
    inst.toggleActivePresetFavorite();
    EXPECT_TRUE(inst.isActivePresetFavorited());
    EXPECT_TRUE(inst.isUserPresetFavorite("my_plate"));
    EXPECT_FALSE(inst.isFactoryPresetFavorite(10));

    inst.loadPreset(10, false);  // clears the stem: the factory preset is active again
    EXPECT_FALSE(inst.isActivePresetFavorited());
    inst.toggleActivePresetFavorite();
    EXPECT_TRUE(inst.isFactoryPresetFavorite(10));
    EXPECT_TRUE(inst.isUserPresetFavorite("my_plate"));
}

// Duplicate lines survive reading, and a toggle removes one entry. The first leaves a single Keys,
// so the mark stays; the second empties the file.
TEST_F(Favorites, StemListedTwiceNeedsTwoTogglesToLoseItsMark) {
    write(kUserFavoritesFileName, "Keys\nKeys\n");
    VarnholtPluginInstance inst;
    inst.toggleUserPresetFavorite("Keys");
    EXPECT_TRUE(inst.isUserPresetFavorite("Keys"));
    inst.toggleUserPresetFavorite("Keys");
    EXPECT_FALSE(inst.isUserPresetFavorite("Keys"));
    EXPECT_EQ(read(kUserFavoritesFileName), "");
    inst.toggleUserPresetFavorite("");  // ignored
    EXPECT_EQ(read(kUserFavoritesFileName), "");
}

// Missing parent folders are not created, so a caller has to make the folder first. An existing
// target is replaced, as old is by new.
TEST_F(Favorites, ReplacingAFileInAMissingFolderFailsWithoutLeftovers) {
    EXPECT_FALSE(replaceFileAtomically(root_ / "missing" / "favorites.txt", "1\n"));
    EXPECT_FALSE(fs::exists(root_ / "missing"));
    ASSERT_TRUE(replaceFileAtomically(root_ / "a.txt", "old"));
    ASSERT_TRUE(replaceFileAtomically(root_ / "a.txt", "new"));
    std::ifstream in(root_ / "a.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
}

}  // namespace
}  // namespace varnholt::plugin
