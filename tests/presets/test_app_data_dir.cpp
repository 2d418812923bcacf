/*
 * Checks how the data folder is chosen from the environment and when folders appear on disk. The
 * fixture saves two variables and puts them back, since the environment is shared by the whole
 * test process. Tests set the variables first and ask for the folder afterwards.
 */
#include "presets/app_data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <vector>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace varnholt::plugin;

namespace {

// Sets or unsets HOME and XDG_DATA_HOME for one test and restores them after.
class AppDataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(n);
            // The text is copied because a later setenv() may invalidate the pointer from
            // getenv(). nullopt marks a variable that was unset, so that it is unset again and not
            // left empty.
            saved_.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
        }
    }
    void TearDown() override {
        for (const auto& [n, v] : saved_) set(n.c_str(), v ? v->c_str() : nullptr);
    }
    static void set(const char* name, const char* value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The process id keeps parallel runs apart; leftovers of an earlier run with the same id are
// deleted first.
fs::path freshTempDir(const char* tag) {
    fs::path d = fs::temp_directory_path() / (std::string("vuru_appdata_") + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

}  // namespace

#if !defined(__APPLE__)
// An absolute XDG_DATA_HOME wins; a relative one is passed over for HOME plus .local/share. A
// relative HOME such as home/ann is refused too, and /tmp takes its place.
TEST_F(AppDataDirTest, FolderFollowsXdgThenHomeThenTmp) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/xdg", "/home/ann", "/data/xdg/Orrinwake"},
        {"relative/xdg", "/home/ann", "/home/ann/.local/share/Orrinwake"},
        {"", "/home/ann", "/home/ann/.local/share/Orrinwake"},
        {nullptr, "/home/ann", "/home/ann/.local/share/Orrinwake"},
        {nullptr, nullptr, "/tmp/.local/share/Orrinwake"},
        {nullptr, "", "/tmp/.local/share/Orrinwake"},
        {nullptr, "home/ann", "/tmp/.local/share/Orrinwake"},
        {"/x", nullptr, "/x/Orrinwake"},
    };
    for (const Case& c : cases) {
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(getAppDataDirectory(), fs::path(c.expected))
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
    }
}
#endif

TEST_F(AppDataDirTest, OnlyThePresetsFolderIsCreated) {
    const fs::path root = freshTempDir("create");
    set("XDG_DATA_HOME", (root / "xdg").c_str());
    set("HOME", (root / "home").c_str());

    const fs::path app = getAppDataDirectory();
    EXPECT_FALSE(fs::exists(app)) << "asking for the folder must not create it";

    // Only root exists so far, so this call has to create the parent folders as well as Presets.
    const fs::path presets = getUserPresetsDir();
    EXPECT_EQ(presets, app / "Presets");
    EXPECT_TRUE(fs::is_directory(presets));
    // A second call with the folder present changes nothing.
    EXPECT_EQ(getUserPresetsDir(), presets);
    EXPECT_TRUE(fs::is_directory(presets));
    fs::remove_all(root);
}

// The path comes back even when the folder can't be made, so a returned path doesn't prove that
// the folder exists.
TEST_F(AppDataDirTest, PresetsFolderFailureIsSilent) {
    const fs::path root = freshTempDir("blocked");
    // A regular file where the data folder should be: creation fails quietly.
    { std::ofstream(root / "blocker") << "x"; }
    set("XDG_DATA_HOME", (root / "blocker").c_str());
    set("HOME", (root / "blocker").c_str());
    fs::path presets;
    EXPECT_NO_THROW(presets = getUserPresetsDir());
    EXPECT_EQ(presets, getAppDataDirectory() / "Presets");
    EXPECT_FALSE(fs::is_directory(presets));
    fs::remove_all(root);
}
