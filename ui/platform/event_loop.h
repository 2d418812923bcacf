#pragma once

#include <chrono>
#include <functional>
#include <map>

#include "ui/platform/run_loop.h"

namespace varnholt::ui::platform {

// A small poll(2) based run loop for standalone tools and tests.
class EventLoop final : public RunLoop {
 public:
  HandlerId addFdHandler(int fd, std::function<void()> onReadable) override;
  HandlerId addTimer(unsigned intervalMs, std::function<void()> onTick) override;
  void removeHandler(HandlerId id) override;

  // Waits at most `maxWait` for one round of ready descriptors and due timers
  // and runs their handlers. Returns the number of handlers run.
  int runOnce(std::chrono::milliseconds maxWait);
  // Runs until quit() is called.
  void run();
  void quit() { quitRequested_ = true; }
  // Runs rounds until `done` returns true or `timeout` passes; returns `done()`.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  std::size_t handlerCount() const { return fds_.size() + timers_.size(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct FdEntry {
    int fd;
    std::function<void()> callback;
  };
  struct TimerEntry {
    std::chrono::milliseconds interval;
    Clock::time_point due;
    std::function<void()> callback;
  };

  HandlerId nextId_ = 1;
  std::map<HandlerId, FdEntry> fds_;
  std::map<HandlerId, TimerEntry> timers_;
  bool quitRequested_ = false;
};

}  // namespace varnholt::ui::platform
