// A desktop opener on PATH that writes its argument count and its first
// argument into a named pipe, so a test waits for the opener, not for time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace varnholt::ui::test {

class FakeDesktopOpener {
 public:
  explicit FakeDesktopOpener(const std::filesystem::path& folder) {
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::filesystem::path bin = folder / "bin";
    std::filesystem::create_directories(bin);
    fifo_ = folder / "opened";
    ::mkfifo(fifo_.c_str(), 0600);
    const std::filesystem::path opener = bin / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << fifo_.string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":" + savedPath_).c_str(), 1);
    // The reading end first, without blocking, and a writer kept open so
    // reads never see an early end.
    readFd_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    writeKeeper_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
  }
  ~FakeDesktopOpener() {
    ::setenv("PATH", savedPath_.c_str(), 1);
    if (readFd_ >= 0) ::close(readFd_);
    if (writeKeeper_ >= 0) ::close(writeKeeper_);
  }
  bool ready() const { return readFd_ >= 0 && writeKeeper_ >= 0; }

  // The two lines the opener wrote (count, first argument); fewer when it broke.
  std::vector<std::string> arguments() {
    std::string text;
    while (std::count(text.begin(), text.end(), '\n') < 2) {
      pollfd p{readFd_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) break;  // a broken opener fails the test instead of hanging it
      char buf[4096];
      const ssize_t n = ::read(readFd_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(text.substr(start, nl - start));
    return lines;
  }

 private:
  std::string savedPath_;
  std::filesystem::path fifo_;
  int readFd_ = -1;
  int writeKeeper_ = -1;
};

}  // namespace varnholt::ui::test
