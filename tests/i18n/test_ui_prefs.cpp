/*
 * Checks how two settings, the popover hints and the interface language, move between a small text
 * file and three process-wide caches. A cache at -1 is not loaded yet; loading fills such caches
 * from the file, or from defaults and the system language. Saving writes the caches back and
 * reports failure by its return value. The fixture points the data folder at a scratch directory
 * and resets the caches around each test, because their values outlive a single test.
 */
#include "i18n/ui_prefs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "i18n/ui_lang.h"
#include "presets/app_data_dir.h"
#include "tests/i18n/scoped_env.h"

using namespace varnholt::plugin;
using varnholt::i18n::UiLang;

namespace fs = std::filesystem;

namespace {

// A private data folder, a known system language (Korean, so it differs from
// the English fallback) and caches back at "not loaded".
class UiPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_DATA_HOME", dir_.path().c_str());
        // These would be consulted before LANG, so a value from the user's session could replace
        // the Korean that the tests expect.
        env_.set("LANGUAGE", nullptr);
        env_.set("LC_ALL", nullptr);
        env_.set("LC_MESSAGES", nullptr);
        env_.set("LANG", "ko_KR.UTF-8");
        resetCaches();
    }
    // The caches belong to the process, so later tests in the same program would otherwise see
    // these values.
    void TearDown() override { resetCaches(); }

    static void resetCaches() {
        // The accessors return references, so the tests can set the caches directly.
        globalPopoverHintsCache() = -1;
        globalUiLanguageCache() = -1;
        globalUiLanguageExplicitCache() = -1;
    }
    void writePrefs(const std::string& text) {
        // ofstream creates the file but not its folder.
        fs::create_directories(getAppDataDirectory());
        // Binary mode keeps line ends as given, which the "\r\n" rows need. The file is replaced
        // as a whole and closed at the end of the statement.
        std::ofstream(globalUiPrefsFilePath(), std::ios::binary) << text;
    }
    static std::string readPrefs() {
        std::ifstream in(globalUiPrefsFilePath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // isExplicit is 1 when the language was chosen by the user and 0 when it follows the system.
    static void expectCaches(int hints, UiLang lang, int isExplicit, const std::string& what) {
        EXPECT_EQ(globalPopoverHintsCache(), hints) << what;
        EXPECT_EQ(globalUiLanguageCache(), static_cast<int>(lang)) << what;
        EXPECT_EQ(globalUiLanguageExplicitCache(), isExplicit) << what;
    }

    // Declared before env_, so the folder is created first and destroyed last.
    vuru_test::ScratchDir dir_{"uiprefs"};
    vuru_test::ScopedEnv env_;
};

}  // namespace

TEST_F(UiPrefsTest, NoFileGivesDefaults) {
    ASSERT_FALSE(fs::exists(globalUiPrefsFilePath()));
    ensureGlobalUiPrefsLoaded();
    expectCaches(1, UiLang::Korean, 0, "no file");
    EXPECT_FALSE(fs::exists(getAppDataDirectory())) << "loading must not create the folder";
}

TEST_F(UiPrefsTest, FileContents) {
    const std::string padding(5000, '#');
    struct Case {
        std::string text;
        int hints;
        UiLang lang;
        int isExplicit;
    };
    // The two lines take 16 + 11 = 27 bytes, so 4096 - 27 fill bytes reach the limit exactly.
    // Hints go off for "0" and even "10", but stay on for "yes" or an empty value. For the
    // language the last usable line counts: "auto" or an empty value returns to the system
    // language, while an unknown code such as "xx" leaves an earlier one in force. The row with a
    // NUL gives its length, 19, because the text would otherwise end there.
    const Case cases[] = {
        {"popover_hints=0\nui_lang=de\n", 0, UiLang::German, 1},
        {"popover_hints=0\nui_lang=de\n" + padding, 1, UiLang::Korean, 0},  // over 4096 bytes: ignored
        {"popover_hints=0\nui_lang=de\n" + std::string(4096 - 27, '#'), 0, UiLang::German, 1},  // exactly 4096
        {"popover_hints=0 \n", 0, UiLang::Korean, 0},
        {"popover_hints=yes\n", 1, UiLang::Korean, 0},
        {"popover_hints=10\n", 0, UiLang::Korean, 0},
        {"popover_hints=\n", 1, UiLang::Korean, 0},
        {"popover_hints=0\r\n", 0, UiLang::Korean, 0},
        {"popover_hints=0", 0, UiLang::Korean, 0},  // no final line feed
        {"ui_lang=FR\n", 1, UiLang::French, 1},
        {"ui_lang=xx\n", 1, UiLang::Korean, 0},
        {"ui_lang=de\nui_lang=auto\n", 1, UiLang::Korean, 0},
        {"ui_lang=de\nui_lang=xx\n", 1, UiLang::German, 1},
        {"ui_lang=ja\nui_lang=\n", 1, UiLang::Korean, 0},
        {"ui_lang=zh-Hant  \r\r\n", 1, UiLang::Chinese, 1},
        {"UI_LANG=de\nPopover_Hints=0\n", 1, UiLang::Korean, 0},
        {" ui_lang=de\n", 1, UiLang::Korean, 0},
        {"popover_hints=0\nui_lang=es\npopover_hints=1\n", 1, UiLang::Spanish, 1},
        {std::string("ui_lang=fr\0garbage\n", 19), 1, UiLang::French, 1},
        {"", 1, UiLang::Korean, 0},
    };
    for (const Case& c : cases) {
        // Needed for each row: loaded caches are kept, so without it the first file would decide
        // every result.
        resetCaches();
        writePrefs(c.text);
        ensureGlobalUiPrefsLoaded();
        expectCaches(c.hints, c.lang, c.isExplicit, "file '" + c.text.substr(0, 40) + "'");
    }
}

TEST_F(UiPrefsTest, AFolderNamedLikeTheFileIsIgnored) {
    // The path exists but is not a regular file; loading has to fall back to the defaults.
    fs::create_directories(globalUiPrefsFilePath());
    ensureGlobalUiPrefsLoaded();
    expectCaches(1, UiLang::Korean, 0, "directory");
}

TEST_F(UiPrefsTest, LoadedCachesKeepTheirValues) {
    writePrefs("popover_hints=1\nui_lang=de\n");
    // Only this cache is filled in advance. Loading must leave it at 0 although the file says 1,
    // and still take the language from the file.
    globalPopoverHintsCache() = 0;
    ensureGlobalUiPrefsLoaded();
    expectCaches(0, UiLang::German, 1, "hints set earlier in the process");

    // Once everything is loaded the file is not read again.
    writePrefs("popover_hints=1\nui_lang=fr\n");
    ensureGlobalUiPrefsLoaded();
    expectCaches(0, UiLang::German, 1, "second call");
}

TEST_F(UiPrefsTest, SaveWritesTheExactFormat) {
    struct Case {
        int hints;
        int lang;
        int isExplicit;
        const char* file;
    };
    // Values out of range are brought into range on writing: hints 7 becomes 1, language 42
    // becomes the last one, zh, and -5 the first, en. When the choice is not explicit, "auto" is
    // written whatever language is cached.
    const Case cases[] = {
        {1, static_cast<int>(UiLang::Japanese), 1, "popover_hints=1\nui_lang=ja\n"},
        {1, static_cast<int>(UiLang::Japanese), 0, "popover_hints=1\nui_lang=auto\n"},
        {0, static_cast<int>(UiLang::German), 1, "popover_hints=0\nui_lang=de\n"},
        {7, 42, 1, "popover_hints=1\nui_lang=zh\n"},
        {1, -5, 1, "popover_hints=1\nui_lang=en\n"},
    };
    for (const Case& c : cases) {
        globalPopoverHintsCache() = c.hints;
        globalUiLanguageCache() = c.lang;
        globalUiLanguageExplicitCache() = c.isExplicit;
        EXPECT_TRUE(saveGlobalUiPrefsToDisk());
        EXPECT_EQ(readPrefs(), c.file);
    }
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(getAppDataDirectory())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(UiPrefsTest, SavedFileLoadsBack) {
    globalPopoverHintsCache() = 0;
    globalUiLanguageCache() = static_cast<int>(UiLang::Spanish);
    globalUiLanguageExplicitCache() = 1;
    ASSERT_TRUE(saveGlobalUiPrefsToDisk());
    // Without the reset the load would find the caches filled and the test would pass without
    // reading the file.
    resetCaches();
    ensureGlobalUiPrefsLoaded();
    expectCaches(0, UiLang::Spanish, 1, "round trip");
}

TEST_F(UiPrefsTest, SaveLoadsFirstWhenNothingIsLoaded) {
    writePrefs("popover_hints=0\nui_lang=fr\n");
    // The caches are still at -1 here. Saving has to load the file first, or the stored French and
    // the hints value would be overwritten with defaults.
    ASSERT_TRUE(saveGlobalUiPrefsToDisk());
    EXPECT_EQ(readPrefs(), "popover_hints=0\nui_lang=fr\n");
}

TEST_F(UiPrefsTest, FailedSaveKeepsCachesAndOldFile) {
    // A folder where the file should be: the replacement cannot land.
    fs::create_directories(globalUiPrefsFilePath() / "child");
    // The child folder keeps the directory from being empty, so a rename cannot replace it.
    globalPopoverHintsCache() = 0;
    globalUiLanguageCache() = 2;
    globalUiLanguageExplicitCache() = 1;
    EXPECT_FALSE(saveGlobalUiPrefsToDisk());
    expectCaches(0, UiLang::Japanese, 1, "after failed save");
    EXPECT_TRUE(fs::is_directory(globalUiPrefsFilePath() / "child"));
    int entries = 0;
    // Counts only what is not a directory, because the folder standing in for the preferences file
    // is expected to remain.
    for (const auto& e : fs::directory_iterator(getAppDataDirectory())) entries += e.is_directory() ? 0 : 1;
    EXPECT_EQ(entries, 0) << "no temporary file may be left behind";
}

TEST_F(UiPrefsTest, UnwritableFolderIsSilent) {
    const fs::path blocker = dir_.path() / "blocker";
    std::ofstream(blocker) << "x";
    // Points the data folder below a regular file, where no directory can be created.
    env_.set("XDG_DATA_HOME", blocker.c_str());
    globalPopoverHintsCache() = 1;
    globalUiLanguageCache() = 0;
    globalUiLanguageExplicitCache() = 0;
    // The failure comes back as false, without an exception, and the caches keep their values.
    EXPECT_FALSE(saveGlobalUiPrefsToDisk());
    expectCaches(1, UiLang::English, 0, "unwritable");
}
