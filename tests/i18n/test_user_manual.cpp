/*
 * Checks how the user manual page is prepared and found: a forced-language script is inserted into
 * the HTML, a copy of the page is written to the application data folder, and an ordered list of
 * candidate paths is searched. The injection table works on strings alone, while the other tests
 * use a fixture that points XDG_DATA_HOME and the working directory into a scratch folder. That
 * redirection decides where the copy goes and where the relative candidate resolves, so each test
 * starts from an empty data folder and an empty working directory.
 */
#include "i18n/user_manual.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "presets/app_data_dir.h"
#include "tests/i18n/scoped_env.h"

using namespace varnholt::plugin;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the comparison byte for byte. A file that cannot be opened reads as an empty
// string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is flushed and closed at the end of its statement, so the file is complete
// on disk when this returns.
void writeAll(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The tag goes in unescaped, so a case whose tag is refused must pass the fallback "en" here, not
// its own tag.
std::string script(const char* tag) {
    std::string s("<script>window.__OWK_FORCE_LANG__=\"");
    s.append(tag);
    s.append("\";</script>");
    return s;
}

// Joins pieces (spelled out instead of operator+ chains, which trip a
// false -Wrestrict warning in GCC 12 at -O3).
std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out.append(p);
    return out;
}

// TearDown runs before the members are destroyed, so the process has already left the scratch
// folder when dir_ goes away. The working directory is process-wide and must be restored for the
// tests that follow.
class ManualTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_DATA_HOME", (dir_.path() / "data").c_str());
        oldCwd_ = fs::current_path();
        fs::create_directories(dir_.path() / "cwd");
        fs::current_path(dir_.path() / "cwd");
    }
    void TearDown() override { fs::current_path(oldCwd_); }

    vuru_test::ScratchDir dir_{"manual"};
    vuru_test::ScopedEnv env_;
    fs::path oldCwd_;
};

}  // namespace

TEST(ManualInjection, ScriptGoesBeforeTheFirstLowercaseHeadEnd) {
    struct Case {
        const char* page;
        const char* tag;
        const char* injected;  // the tag that must appear in the script
        size_t at;             // where the script must be inserted
    };
    // In the first row the text before the head end is 6+6+7+1+8 = 28 characters long. The
    // uppercase page has no match, so its script goes to position 0, as it does for plain text.
    // The last two rows pin the length limit: 36 characters fall back to English, 35 are kept.
    const Case cases[] = {
        {"<html><head><title>t</title></head><body></body></html>", "ja", "ja", 28},
        {"<HTML><HEAD></HEAD><BODY></BODY></HTML>", "de", "de", 0},
        {"<head></head><p>&lt;/head&gt;</p></head>", "fr", "fr", 6},
        {"a</head>b</head>", "ko", "ko", 1},
        {"plain text", nullptr, "en", 0},
        {"</head>", "", "en", 0},
        {"x</head>", "zh-Hant", "zh-Hant", 1},
        {"</head>", "de_AT", "de_AT", 0},
        // Anything that could leave the script string falls back to English.
        {"</head>", "\"</script><script>alert(1)//", "en", 0},
        {"</head>", "en\";x=\"", "en", 0},
        {"</head>", "ja\n", "en", 0},
        {"</head>", "abcdefghijklmnopqrstuvwxyz0123456789", "en", 0},
        {"</head>", "abcdefghijklmnopqrstuvwxyz012345678", "abcdefghijklmnopqrstuvwxyz012345678", 0},
    };
    for (const Case& c : cases) {
        const std::string_view page(c.page);
        const std::string expected = join({page.substr(0, c.at), script(c.injected), page.substr(c.at)});
        // Streaming a null char pointer is undefined, so the failure message names the null tag in
        // words.
        EXPECT_EQ(injectForcedManualLanguage(c.page, c.tag), expected) << c.page << " / " << (c.tag ? c.tag : "null");
    }
}

TEST_F(ManualTest, MaterializeWritesTheForcedCopy) {
    const fs::path page = dir_.path() / "page.html";
    writeAll(page, "<html><head></head><body>x</body></html>");
    const fs::path app = getAppDataDirectory();
    // Planted beforehand so that its absence after the call proves a removal.
    writeAll(app / kManualBridgeFileName, "old bridge");

    const std::string out = materializeLocalizedUserManualHtml(page, "ko");
    EXPECT_EQ(fs::path(out), app / kActiveManualFileName);
    EXPECT_EQ(readAll(out), join({"<html><head>", script("ko"), "</head><body>x</body></html>"}));
    EXPECT_FALSE(fs::exists(app / kManualBridgeFileName)) << "the bridge file is removed on every copy";
    EXPECT_EQ(readAll(page), "<html><head></head><body>x</body></html>") << "the source page is untouched";

    // A second opening replaces the copy with the newer language.
    EXPECT_EQ(materializeLocalizedUserManualHtml(page, nullptr), out);
    // Exactly one script is expected, which shows that the second copy was made from the source
    // page and not from the earlier copy.
    EXPECT_EQ(readAll(out), join({"<html><head>", script("en"), "</head><body>x</body></html>"}));
}

TEST_F(ManualTest, MaterializeFallbacks) {
    const fs::path empty = dir_.path() / "empty.html";
    writeAll(empty, "");
    const fs::path folder = dir_.path() / "folder.html";
    fs::create_directories(folder);
    struct Case {
        fs::path page;
        std::string expected;
    };
    const Case cases[] = {
        {fs::path(), ""},
        {dir_.path() / "missing.html", ""},
        {folder, ""},
        {empty, empty.string()},
    };
    for (const Case& c : cases) EXPECT_EQ(materializeLocalizedUserManualHtml(c.page, "ja"), c.expected) << c.page;
    // Checked after all the cases, so a copy left by any one of them would show up here.
    EXPECT_FALSE(fs::exists(getAppDataDirectory() / kActiveManualFileName));
}

TEST_F(ManualTest, UnwritableDataFolderReturnsTheGivenPage) {
    const fs::path page = dir_.path() / "page.html";
    writeAll(page, "<head></head>");
    // A regular file stands where the data home should be. No folder can be created below a file,
    // whatever the user's permissions, so this also holds when the tests run as root.
    const fs::path blocker = dir_.path() / "blocker";
    writeAll(blocker, "x");
    env_.set("XDG_DATA_HOME", blocker.c_str());
    EXPECT_EQ(materializeLocalizedUserManualHtml(page, "fr"), page.string());
}

TEST_F(ManualTest, SearchListOrder) {
    const std::vector<fs::path> list = userManualSearchList();
    // An ASSERT, because the indexing below, including size() - 2, needs these entries to exist.
    ASSERT_GE(list.size(), 4u);
#if !defined(__APPLE__)
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].filename(), kUserManualFileName);
    EXPECT_EQ(list[0].parent_path().filename(), "Resources");
    EXPECT_EQ(list[1], fs::path("/usr/local/share/orrinwake") / kUserManualFileName);
    EXPECT_EQ(list[2], fs::path("/usr/share/orrinwake") / kUserManualFileName);
#endif
    EXPECT_EQ(list[list.size() - 2], getAppDataDirectory() / kUserManualFileName);
    EXPECT_EQ(list.back(), fs::path("web/public/manual.html"));
}

TEST_F(ManualTest, ResolveTakesTheFirstExistingCandidate) {
    const std::vector<fs::path> list = userManualSearchList();
    // Checks all but the last two candidates, which the fixture controls; with five entries that
    // is 0, 1 and 2. An installed manual there would win over the files made below. Writing i + 2
    // on the left avoids unsigned wrap-around for a short list.
    for (size_t i = 0; i + 2 < list.size(); ++i)
        if (fs::exists(list[i])) GTEST_SKIP() << "a manual is installed at " << list[i];

    EXPECT_EQ(resolveLocalUserManualHtmlPath(), fs::path()) << "no candidate exists";

    // The candidate is a relative path, but the result must be absolute, resolved against the
    // working directory.
    writeAll(fs::current_path() / "web/public/manual.html", "<head></head>");
    EXPECT_EQ(resolveLocalUserManualHtmlPath(), fs::current_path() / "web/public/manual.html");
    EXPECT_TRUE(resolveLocalUserManualHtmlPath().is_absolute());

    // Both files exist now, and the data folder wins because it stands earlier in the list.
    writeAll(getAppDataDirectory() / kUserManualFileName, "<head></head>");
    EXPECT_EQ(resolveLocalUserManualHtmlPath(), getAppDataDirectory() / kUserManualFileName);

    // A folder with the manual's name is not a manual.
    fs::remove(getAppDataDirectory() / kUserManualFileName);
    // The file had to be removed first, since a folder cannot be created under a name already in
    // use. The search must pass over the folder and go on to the next candidate.
    fs::create_directories(getAppDataDirectory() / kUserManualFileName);
    EXPECT_EQ(resolveLocalUserManualHtmlPath(), fs::current_path() / "web/public/manual.html");
}
