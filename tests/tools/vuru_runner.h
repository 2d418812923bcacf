// Runs the built `vuru` as a user would and collects what it prints.
#pragma once

#include <string>
#include <vector>

#include "tools/vuru/audio_file.h"

namespace vuru_test {

struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

// `foreignLeaks`: the plug-in is not ours and leaks on its own (ZamVerb
// does, even when only queried); the sanitized build then skips leak checks.
RunResult runVuru(const std::vector<std::string>& args, bool foreignLeaks = false);

// A fresh folder under the system temporary folder, removed at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> entries() const;

 private:
  std::string dir_;
};

// The demo signal as a file.
std::string writeDemo(const TempDir& dir, const std::string& name, double rate, double seconds);
vuru::AudioData readAudio(const std::string& path);

inline const char* bundlePath() { return VURU_TEST_BUNDLE; }

}  // namespace vuru_test
