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
// `memoryLimitMb`: the largest allocation (sanitized build) or address space
// the run may take, so that a run trusting a length it read fails at once.
RunResult runVuru(const std::vector<std::string>& args, bool foreignLeaks = false, std::size_t memoryLimitMb = 0);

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
// The test plug-in whose latency follows its program ("Look-ahead": 64
// samples, "Zero latency": none) once the host restarts it.
inline const char* latencyFixturePath() { return VURU_LATENCY_FIXTURE_BUNDLE; }

}  // namespace vuru_test
