#pragma once

#include <cstdint>
#include <functional>

namespace varnholt::ui::platform {

// What the platform layer needs from the thread it runs on: file-descriptor
// readiness and periodic timers, both called back on that thread. A plug-in
// host's run loop fits this shape (it registers handlers for a descriptor and
// for a timer interval); tools and tests use EventLoop.
class RunLoop {
 public:
  using HandlerId = std::uint64_t;
  static constexpr HandlerId kInvalidHandler = 0;

  virtual ~RunLoop() = default;

  // Calls `onReadable` whenever `fd` has input. Returns kInvalidHandler on failure.
  virtual HandlerId addFdHandler(int fd, std::function<void()> onReadable) = 0;
  // Calls `onTick` every `intervalMs` milliseconds (at least 1) until removed.
  virtual HandlerId addTimer(unsigned intervalMs, std::function<void()> onTick) = 0;
  // Safe to call from inside the handler being removed; unknown ids are ignored.
  virtual void removeHandler(HandlerId id) = 0;
};

}  // namespace varnholt::ui::platform
