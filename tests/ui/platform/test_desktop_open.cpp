/*
 * Checks which targets are handed to the desktop's opener and that they arrive unaltered. The
 * fixture puts a stub named xdg-open first on PATH; it writes what it was given to a file, and the
 * tests wait for that file, since the stub runs as a separate process. Classification is also
 * tested directly, without starting anything.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ui/platform/desktop_open.h"

namespace fs = std::filesystem;
using namespace varnholt::ui::platform;

namespace {

// A private folder with a stub opener first on PATH that records its arguments.
class StubOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vuru-open-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "bin");
    const fs::path stub = dir_ / "bin" / "xdg-open";
    // The stub writes the argument count on the first line, then each argument followed by a NUL,
    // which no argument can contain. It fills a temporary file and renames it, so the waiting test
    // never reads half a record.
    std::ofstream(stub) << "#!/bin/sh\n"
                           "out=\"" << (dir_ / "args").string() << "\"\n"
                           "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                           "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.tmp\"; done\n"
                           "mv \"$out.tmp\" \"$out\"\n";
    // The stub must be executable to be found and run through PATH.
    fs::permissions(stub, fs::perms::owner_all);
    const char* old = std::getenv("PATH");
    oldPath_ = old ? old : "";
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Number of arguments and the arguments the stub saw; empty when it never ran.
  std::vector<std::string> waitForArguments() {
    const fs::path out = dir_ / "args";
    // Gives the stub up to 500 * 10 ms = 5 s to appear.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string all = ss.str();
    std::vector<std::string> result;
    const auto eol = all.find('\n');
    if (eol == std::string::npos) return result;
    result.push_back(all.substr(0, eol));
    std::string rest = all.substr(eol + 1);
    std::size_t pos = 0;
    while (pos < rest.size()) {
      const auto nul = rest.find('\0', pos);
      result.push_back(rest.substr(pos, nul - pos));
      // Steps over the NUL that ends each argument, so empty arguments are kept too.
      pos = nul + 1;
    }
    return result;
  }

  fs::path dir_;
  std::string oldPath_;
};

TEST_F(StubOpener, PathWithShellMetacharactersArrivesAsOneArgument) {
  // If a shell saw this name, it would split it at the space and run the touch command inside it.
  const fs::path target = dir_ / "a b;$(touch pwned)`id`'\"|&*?<>.owkpreset";
  std::ofstream(target) << "x";
  ASSERT_TRUE(openWithDesktop(target.string()));
  const auto args = waitForArguments();
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], "1");
  EXPECT_EQ(args[1], target.string());
  // A touch would act in the working directory of whoever ran it, so the test looks both there and
  // in the fixture's folder.
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(StubOpener, WebAddressIsPassedUnchanged) {
  const std::string url = "https://example.com/manual.html?lang=de&x=%20";
  ASSERT_TRUE(openWithDesktop(url));
  const auto args = waitForArguments();
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1], url);
}

TEST_F(StubOpener, RejectedTargetsNeverStartTheHandler) {
  for (const std::string t : {"", "relative/file.txt", "-n", "ftp://example.com/x", "javascript:alert(1)",
                              "https://exa mple.com", "http://", "/definitely/not/there.txt",
                              "https://example.com/\nrm -rf"}) {
    EXPECT_FALSE(openWithDesktop(t)) << t;
  }
  // A handler started by mistake would write its record a little later, so an immediate check
  // could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(dir_ / "args"));
}

TEST_F(StubOpener, MissingHandlerReportsFailure) {
  ::setenv("PATH", (dir_ / "nothing-here").c_str(), 1);
  // The folder exists and is a valid target, which leaves the missing handler as the reason for
  // the failure.
  EXPECT_FALSE(openWithDesktop(dir_.string()));
}

struct TargetCase {
  std::string target;
  OpenTargetKind kind;
};

TEST(OpenTarget, Classification) {
  // The last case passes its length explicitly to keep the NUL inside the string; without it the
  // target would be plain "/tmp", which is accepted.
  const std::vector<TargetCase> cases = {
      {"http://example.com", OpenTargetKind::WebAddress},
      {"https://example.com/a?b=c#d", OpenTargetKind::WebAddress},
      {"HTTPS://example.com", OpenTargetKind::Rejected},  // only the canonical lower-case scheme
      {"https:///path-only", OpenTargetKind::Rejected},
      {"https://ex\x7f.com", OpenTargetKind::Rejected},
      {"https://例え.jp", OpenTargetKind::Rejected},  // must arrive percent- or punycode-encoded
      {"/tmp", OpenTargetKind::LocalPath},
      {"/dev/null", OpenTargetKind::Rejected},  // not a file or folder
      {"tmp", OpenTargetKind::Rejected},
      {std::string("/tmp\0x", 6), OpenTargetKind::Rejected},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyOpenTarget(c.target), c.kind) << c.target;
}

}  // namespace
