// Starts the desktop's opener (xdg-open) with an argument vector. The opener
// is found on PATH before forking, so the child only makes async-signal-safe calls.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "ui/platform/desktop_open.h"

extern char** environ;

namespace varnholt::ui::platform {
namespace {

std::string findOnPath(const char* name) {
  const char* env = std::getenv("PATH");
  const std::string path = (env && *env) ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = dir + "/" + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

void writeErrno(int fd, int err) {
  [[maybe_unused]] const auto n = ::write(fd, &err, sizeof err);
}

}  // namespace

bool openWithDesktop(const std::string& target) {
  if (classifyOpenTarget(target) == OpenTargetKind::Rejected) return false;
  const std::string opener = findOnPath("xdg-open");
  if (opener.empty()) return false;

  char arg0[] = "xdg-open";
  std::string arg1 = target;
  char* argv[] = {arg0, arg1.data(), nullptr};

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;

  // Fork twice so the opener is reparented to init and never becomes our zombie.
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
      writeErrno(report[1], errno);
      ::_exit(1);
    }
    if (grandchild > 0) ::_exit(0);
    ::setsid();
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) {
      ::dup2(devNull, STDIN_FILENO);
      if (devNull != STDIN_FILENO) ::close(devNull);
    }
    ::execve(opener.c_str(), argv, environ);
    writeErrno(report[1], errno);
    ::_exit(127);
  }

  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; an errno arrives when it failed.
  int err = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  return n == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace varnholt::ui::platform
