// Opens the materialized manual in headless Chromium for every interface
// language and checks the rendered page: the forced language is the one
// shown, and the page made no network request.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "i18n/ui_lang.h"
#include "i18n/user_manual.h"
#include "tests/i18n/scoped_env.h"

// POSIX leaves this declaration to the program. Handing it to posix_spawnp gives the child the
// environment as it is at that moment.
extern char** environ;

namespace fs = std::filesystem;
using namespace varnholt;

namespace {

// Three parent_path steps lead from tests/i18n/test_manual_chromium.cpp up to the folder that
// holds tests and web. Moving this source file to another depth means changing their number.
const fs::path kManualPage = fs::path(__FILE__).parent_path().parent_path().parent_path() / "web/public/manual.html";

// Searches the PATH folders in order and tries both names in each, so an earlier folder wins over
// the preferred name. An empty path means not found, which SetUp turns into a skip.
fs::path findChromium() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const fs::path p = fs::path(dir) / name;
            if (::access(p.c_str(), X_OK) == 0) return p;
        }
    }
    return {};
}

// Gives an empty string when the file cannot be opened, so callers have to check for content
// themselves.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs argv (no shell) and returns its standard output.
std::string runCapture(const std::vector<std::string>& args, int& status) {
    int fds[2];
    // On this early return status keeps the caller's value, which is -1 in Rendered and so counts
    // as a failure.
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they are added: the pipe's write end
    // becomes its standard output, then the read end is closed. Standard error is dropped, so
    // browser messages do not mix with the page.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // argv only borrows the characters of args, which outlives the call, and has to end with a
    // null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Looks the program up in PATH, which is how the bare name "timeout" is found. The result is
    // an error number, zero on success.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed before reading starts. While it stayed open, read would
    // never report the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        // The pipe is drained before waiting. With the order reversed, a child with more output
        // than the pipe holds would block on writing while the parent waits for it.
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
        ::waitpid(pid, &status, 0);
    } else {
        // All bits of -1 are set, so WIFEXITED is false for it on Linux and the callers'
        // assertions fail.
        status = -1;
    }
    ::close(fds[0]);
    return out;
}

// status is the raw value from waitpid and has to be read with the W macros, not compared with an
// exit code. It starts at a value that counts as failure.
struct Rendered {
    std::string dom;
    std::string netLog;
    int status = -1;
};

Rendered render(const fs::path& chromium, const fs::path& page, const fs::path& work) {
    // timeout ends a hanging browser after 120 seconds and then exits with 124, which the callers
    // reject. Mapping every host to NOTFOUND keeps requests from reaching a server while they
    // still show up in the log. The profile lies in the work folder, apart from the user's own.
    std::vector<std::string> args = {"timeout", "120", chromium.string(), "--headless", "--disable-gpu",
                                     "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--disable-extensions",
                                     "--no-default-browser-check", "--host-resolver-rules=MAP * ~NOTFOUND",
                                     "--user-data-dir=" + (work / "profile").string(),
                                     "--log-net-log=" + (work / "net.json").string()};
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0) args.emplace_back("--no-sandbox");
    args.emplace_back("--dump-dom");
    args.emplace_back("file://" + fs::absolute(page).string());
    Rendered r;
    r.dom = runCapture(args, r.status);
    // Read only now, because runCapture returns after the browser has ended and the log is
    // complete.
    r.netLog = readAll(work / "net.json");
    return r;
}

// URLs the page itself asked for: requests whose isolation key is the local
// file origin, other than file: and data: URLs. Chromium's own background
// requests carry other keys.
std::vector<std::string> pageNetworkRequests(const std::string& netLog) {
    std::vector<std::string> urls;
    std::istringstream lines(netLog);
    std::string line;
    while (std::getline(lines, line)) {
        // The log is searched as text, not parsed as JSON, so the key and the URL of a request
        // must stand on the same line.
        if (line.find("\"network_isolation_key\":\"file://") == std::string::npos) continue;
        const size_t key = line.find("\"url\":\"");
        if (key == std::string::npos) continue;
        // 7 is the length of "url":" with its three quotes. The URL runs to the next quote, or to
        // the end of the line if there is none, since substr limits the count.
        const size_t from = key + 7;
        const std::string url = line.substr(from, line.find('"', from) - from);
        if (url.rfind("file:", 0) == 0 || url.rfind("data:", 0) == 0) continue;
        urls.push_back(url);
    }
    return urls;
}

// The first reference to something outside the page: a scheme or
// protocol-relative address in a loading attribute or url(), @import, or any
// http(s) address at all. Empty when there is none.
std::string firstExternalReference(std::string page) {
    // page is a copy, so folding it leaves the caller's text alone, and the returned snippet is in
    // lower case. Only ASCII letters change, which keeps UTF-8 bytes intact.
    for (char& c : page) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // These count anywhere in the page, even in visible text, while other schemes count only in
    // the places searched below.
    for (const char* needle : {"http:", "https:", "@import"}) {
        const size_t at = page.find(needle);
        if (at != std::string::npos) return page.substr(at, 60);
    }
    auto leavesPage = [&](size_t at) {
        while (at < page.size() && (page[at] == ' ' || page[at] == '"' || page[at] == '\'')) ++at;
        if (page.compare(at, 2, "//") == 0) return true;
        size_t k = at;
        while (k < page.size() && ((page[k] >= 'a' && page[k] <= 'z') || (page[k] >= '0' && page[k] <= '9') ||
                                   page[k] == '+' || page[k] == '.' || page[k] == '-'))
            ++k;
        return k > at && page.compare(k, 3, "://") == 0;
    };
    // The names are found as plain substrings, and the '=' check below sorts out false hits:
    // "data" inside "data-lang=" is followed by '-', and "src" inside "srcset" by 's'.
    for (const char* attr : {"src", "href", "action", "poster", "srcset", "data"}) {
        const std::string a(attr);
        for (size_t at = page.find(a); at != std::string::npos; at = page.find(a, at + 1)) {
            size_t k = at + a.size();
            while (k < page.size() && page[k] == ' ') ++k;
            if (k < page.size() && page[k] == '=' && leavesPage(k + 1)) return page.substr(at, 60);
        }
    }
    for (size_t at = page.find("url("); at != std::string::npos; at = page.find("url(", at + 1))
        if (leavesPage(at + 4)) return page.substr(at, 60);
    return {};
}

// at may be npos from a failed search; find then returns npos too and the result is an empty
// string.
std::string openTag(const std::string& dom, size_t at) {
    const size_t end = dom.find('>', at);
    return end == std::string::npos ? std::string() : dom.substr(at, end - at + 1);
}

// Only tests that need a browser use this fixture. The ManualPage tests below are plain ones and
// run without Chromium.
class ManualInChromium : public ::testing::Test {
protected:
    void SetUp() override {
        chromium_ = findChromium();
        // A skip in SetUp keeps the test body from running. A missing manual page, by contrast, is
        // a failure.
        if (chromium_.empty()) GTEST_SKIP() << "chromium is not installed";
        ASSERT_TRUE(fs::is_regular_file(kManualPage)) << kManualPage;
    }
    fs::path chromium_;
};

}  // namespace

TEST_F(ManualInChromium, ForcedLanguageIsShownWithoutNetwork) {
    for (int i = 0; i < i18n::kUiLangCount; ++i) {
        const i18n::UiLang lang = static_cast<i18n::UiLang>(i);
        const std::string code = i18n::langCode(lang);
        SCOPED_TRACE(code);
        vuru_test::ScratchDir work("chromium_" + code);
        vuru_test::ScopedEnv env;
        // Has to be set before the manual is materialized, because the copy is expected under this
        // folder.
        env.set("XDG_DATA_HOME", (work.path() / "data").c_str());
        const std::string copy = plugin::materializeLocalizedUserManualHtml(kManualPage, code.c_str());
        ASSERT_EQ(fs::path(copy), work.path() / "data/Orrinwake" / plugin::kActiveManualFileName);

        const Rendered r = render(chromium_, copy, work.path());
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
        ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "chromium status " << r.status;
        ASSERT_NE(r.dom.find("</html>"), std::string::npos) << "no rendered page";

        const std::string html = openTag(r.dom, r.dom.find("<html"));
        EXPECT_NE(html.find("lang=\"" + code + "\""), std::string::npos) << html;
        EXPECT_NE(html.find("data-owk-lang=\"" + code + "\""), std::string::npos) << html;

        // Exactly the forced language's article is visible, and it is the localized one.
        int visible = 0;
        std::string visibleLang;
        size_t visibleAt = std::string::npos;
        for (size_t at = r.dom.find("<article"); at != std::string::npos; at = r.dom.find("<article", at + 1)) {
            const std::string tag = openTag(r.dom, at);
            // The leading space makes this match an attribute, written either as hidden or as
            // hidden="".
            if (tag.find(" hidden") != std::string::npos) continue;
            ++visible;
            visibleAt = at;
            const size_t p = tag.find("data-lang=\"");
            // 11 is the length of data-lang=" and 2 that of a language code. With several visible
            // articles the last one would win, which is why their number is checked too.
            if (p != std::string::npos) visibleLang = tag.substr(p + 11, 2);
        }
        EXPECT_EQ(visible, 1);
        EXPECT_EQ(visibleLang, code);
        // substr would throw for npos when no article is visible.
        if (visibleAt != std::string::npos) {
            const std::string article = r.dom.substr(visibleAt, r.dom.find("</article>", visibleAt) - visibleAt);
            EXPECT_NE(article.find(i18n::packText(lang, i18n::slot::knobTitle(0))), std::string::npos)
                << "the parameter reference is not in the shown language";
        }

        // The page declares that it loads nothing, and asked for nothing.
        EXPECT_NE(r.dom.find("default-src 'none'"), std::string::npos);
        const std::vector<std::string> requests = pageNetworkRequests(r.netLog);
        EXPECT_TRUE(requests.empty()) << "first request: " << (requests.empty() ? "" : requests.front());
        // An empty request list would also come from a missing log, so the log has to prove that
        // it was written.
        EXPECT_NE(r.netLog.find("\"events\""), std::string::npos) << "no network log was written";
    }
}

// Counterpart of the test above: a page with two outside references has to show up in the log. It
// would fail if the log's text form changed so that pageNetworkRequests matched nothing.
TEST_F(ManualInChromium, NetworkCheckCatchesARequestingPage) {
    vuru_test::ScratchDir work("chromium_control");
    const fs::path page = work.path() / "requests.html";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the browser opens it.
    std::ofstream(page) << "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"https://fonts.invalid/css\">"
                           "</head><body><img src=\"http://example.invalid/x.png\"></body></html>";
    const Rendered r = render(chromium_, page, work.path());
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
    const std::vector<std::string> requests = pageNetworkRequests(r.netLog);
    EXPECT_FALSE(requests.empty()) << "the detector must see a page's own requests";
}

TEST(ManualPage, ReferencesNothingOutsideItself) {
    const std::string page = readAll(kManualPage);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(firstExternalReference(page), "");
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page.find("window.__OWK_FORCE_LANG__"), std::string::npos);
    for (int i = 0; i < i18n::kUiLangCount; ++i) {
        const std::string code = i18n::langCode(static_cast<i18n::UiLang>(i));
        // Matches the exact source text, so class has to stay in front of data-lang in the page.
        EXPECT_NE(page.find("<article class=\"lang\" data-lang=\"" + code + "\""), std::string::npos) << code;
        EXPECT_NE(page.find("data-set-lang=\"" + code + "\""), std::string::npos) << "switcher lacks " << code;
    }
}

TEST(ManualPage, ExternalReferenceScannerFindsLinks) {
    struct Case {
        const char* html;
        bool external;
    };
    // The rows vary what the scanner must see through: quote style, upper case, spaces around '='
    // and inside url(. In the last row "a//b" is plain text, outside any attribute, and must not
    // count.
    const Case cases[] = {
        {"<img src=\"https://x.invalid/a.png\">", true},
        {"<link href='//cdn.invalid/f.css'>", true},
        {"<script SRC = //cdn.invalid/x.js>", true},
        {"<style>body{background:url( \"ftp://h/x\")}</style>", true},
        {"<style>@import 'fonts.css';</style>", true},
        {"<a href=\"#en-files\">files</a> <img src=\"data:image/png;base64,AA\">", false},
        {"<article data-lang=\"en\">see a//b</article>", false},
    };
    for (const Case& c : cases) EXPECT_EQ(!firstExternalReference(c.html).empty(), c.external) << c.html;
}
