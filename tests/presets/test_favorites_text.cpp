// The file readers must hand every text to the parsers unchanged (NUL bytes,
// line ends, long files), or a file would give other marks than its text.
#include "presets/favorites.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/presets/user_preset_home.h"

namespace varnholt::plugin {
namespace {

class FavoritesText : public testing::UserPresetHome {};

TEST_F(FavoritesText, AgreesWithTheInstanceReadersOnEveryText) {
    std::string manyNumbers, manyStems;
    // The numbers run from 0 to 79, past the 72 marks, so the long text holds out-of-range entries
    // too. It comes to 1720 bytes and the stems to 2890.
    for (int i = 0; i < 600; ++i) {
        manyNumbers += std::to_string(i % 80);
        manyNumbers += ' ';
        manyStems += 's';
        manyStems += std::to_string(i);
        manyStems += '\n';
    }
    // The explicit length 5 keeps the NUL and what follows it; without it that string would end
    // after the a.
    const std::string texts[] = {
        "",
        "3 7 99 7 x 12",
        "+5\n-2\t0071\n",
        "12abc 4",
        "99999999999999999999 3",
        "Lead_Vox   \n\n  spaced\nDrums\r\n\t\nLast",
        "Keys\nKeys\n",
        std::string("a\0b\nc", 5),
        "\n\n\n",
        "+ 3",
        manyNumbers,
        manyStems,
    };
    const auto file = getAppDataDirectory() / "check.txt";
    std::filesystem::create_directories(file.parent_path());
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        writeBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
        const FactoryFavoriteMarks fromFile = readFactoryFavoritesFile(file);
        const std::array<bool, 72> fromText = parseFactoryFavoritesText(text);
        // With four iterators std::equal also compares the lengths, which the three-iterator form
        // leaves out.
        EXPECT_TRUE(std::equal(fromFile.begin(), fromFile.end(), fromText.begin(), fromText.end()));
        EXPECT_EQ(parseUserFavoritesText(text), readUserFavoritesFile(file));
    }
    // Agreement alone would also hold if both readers erred alike, so two results are pinned:
    // trailing spaces go, and the 7 that stands twice stays marked.
    EXPECT_EQ(parseUserFavoritesText("Lead_Vox   \nPad"), (std::vector<std::string>{"Lead_Vox", "Pad"}));
    EXPECT_TRUE(parseFactoryFavoritesText("3 7 99 7 x 12")[7]);
}

}  // namespace
}  // namespace varnholt::plugin
