// A child process with its standard input and output on pipes, polled from
// a test's run loop so the test can keep serving X while the child runs.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vuru_test {

// A child process with its standard input and output on pipes.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string output;
  int status = -1;

  static Child start(const std::vector<std::string>& args, const std::string& input) {
    Child c;
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&c.pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    if (!input.empty()) {
      EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    }
    ::close(in[1]);
    c.out = out[0];
    ::fcntl(c.out, F_SETFL, O_NONBLOCK);
    return c;
  }

  // Collects output; true once the process has exited.
  bool poll() {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out, buf, sizeof buf)) > 0) output.append(buf, static_cast<std::size_t>(n));
    if (pid > 0 && status < 0) {
      int st = 0;
      if (::waitpid(pid, &st, WNOHANG) == pid) status = st;
    }
    return status >= 0;
  }

  void stop() {
    if (pid > 0 && status < 0) {
      ::kill(pid, SIGTERM);
      int st = 0;
      ::waitpid(pid, &st, 0);
      status = st;
    }
    if (out >= 0) ::close(out);
    out = -1;
  }
};

}  // namespace vuru_test
