/*
 * Runs the built program in a child process with its output sent to temporary files, then gives
 * back the exit code and both texts. Limits and sanitizer options are set in the child between
 * fork and exec, so the test process keeps its own. The other helpers supply a scratch folder and
 * write and read audio with the program's own file code, reporting failures as test failures.
 */
#include "tests/tools/vuru_runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tools/vuru/demo_signal.h"

namespace fs = std::filesystem;

namespace vuru_test {

namespace {
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Appended after a ':' so that options already set by the caller's environment stay in force.
void addAsanOption(const std::string& option) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options = asan ? std::string(asan) + ":" + option : option;
  setenv("ASAN_OPTIONS", options.c_str(), 1);
}
}  // namespace

RunResult runVuru(const std::vector<std::string>& args, bool foreignLeaks, std::size_t memoryLimitMb) {
  RunResult result;
  char outName[] = "/tmp/vuru-test-out-XXXXXX";
  char errName[] = "/tmp/vuru-test-err-XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, STDIN_FILENO);
    if (foreignLeaks) addAsanOption("detect_leaks=0");
    if (memoryLimitMb > 0) {
      if (kAddressSanitizer) {
        // The sanitizer maps terabytes of shadow memory: limit single allocations instead.
        addAsanOption("max_allocation_size_mb=" + std::to_string(memoryLimitMb) + ":allocator_may_return_null=1");
      } else {
        // Shifting by 20 turns megabytes into bytes: 512 becomes 536870912.
        const rlim_t bytes = static_cast<rlim_t>(memoryLimitMb) << 20;
        const struct rlimit limit {bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
      }
    }
    std::vector<char*> argv;
    std::string exe = VURU_EXE;
    argv.push_back(exe.data());
    // execv wants writable char pointers. They point into `exe` and this copy, so neither may
    // change or go away before the call.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers inherited
    // from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(outFd);
  close(errFd);
  // A run ended by a signal reports 128 plus its number, so signal 11 gives 139 and cannot pass
  // for an ordinary failure code of 1 or 2.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = slurp(outName);
  result.err = slurp(errName);
  unlink(outName);
  unlink(errName);
  return result;
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char name[] = "/tmp/vuru-test-XXXXXX";
  dir_ = mkdtemp(name);
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error code the call reports failure without throwing, which a destructor must not do.
  fs::remove_all(dir_, ec);
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
  return out;
}

std::string writeDemo(const TempDir& dir, const std::string& name, double rate, double seconds) {
  const std::string path = dir.path(name);
  std::string error;
  EXPECT_TRUE(vuru::writeAudioFile(path, vuru::makeDemoSignal(rate, seconds), error)) << error;
  return path;
}

vuru::AudioData readAudio(const std::string& path) {
  vuru::AudioData data;
  std::string error;
  EXPECT_TRUE(vuru::readAudioFile(path, data, error)) << error;
  return data;
}

}  // namespace vuru_test
