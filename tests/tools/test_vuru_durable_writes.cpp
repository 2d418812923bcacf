// vuru's writers flush each file to disk before renaming it into place, and
// the folder after the rename, so that a crash just after a render leaves
// either the old file or the whole new one. fsync and rename are wrapped in
// this program to record the order in which they happen.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/vuru_runner.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> gCalls;

std::string pathOfFd(int fd) {
  std::error_code ec;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  gCalls.push_back("fsync " + pathOfFd(fd));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  gCalls.push_back(std::string("rename ") + from + " " + to);
  return real(from, to);
}

TEST(VuruDurableWrites, FilesAreSyncedBeforeTheRenameAndTheFolderAfter) {
  vuru_test::TempDir dir;
  const std::string folder = fs::canonical(dir.path("")).string();
  struct Case {
    const char* name;
    bool (*write)(const std::string& path, std::string& error);
  } cases[] = {
      {"out.flac",
       [](const std::string& path, std::string& error) {
         vuru::AudioData data;
         data.channels.assign(2, std::vector<double>(1000, 0.25));
         return vuru::writeAudioFile(path, data, error);
       }},
      {"state.bin",
       [](const std::string& path, std::string& error) {
         return vuru::writeWholeFile(path, std::vector<std::uint8_t>(480, 7), error);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = folder + "/" + c.name;
    gCalls.clear();
    std::string error;
    ASSERT_TRUE(c.write(target, error)) << error;
    ASSERT_EQ(gCalls.size(), 3u);
    const std::string prefix = "fsync " + folder + "/." + c.name + ".vuru-";
    ASSERT_EQ(gCalls[0].rfind(prefix, 0), 0u) << gCalls[0];
    const std::string temp = gCalls[0].substr(6);
    EXPECT_EQ(gCalls[1], "rename " + temp + " " + target);
    EXPECT_EQ(gCalls[2], "fsync " + folder);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(temp));
  }
}
