// The editor's run loop on top of the host's Linux run loop: descriptors and
// timers become handler objects registered with the host's IRunLoop.
// Handler objects are reference-counted and outlive their removal for as long
// as the host holds them; a call that arrives after removal does nothing.
// Threads: the host's GUI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <map>

#include "pluginterfaces/gui/iplugview.h"
#include "ui/platform/run_loop.h"

namespace varnholt::host {

class Vst3HostRunLoop final : public ui::platform::RunLoop {
 public:
  // Holds a reference to `hostLoop` for its life.
  explicit Vst3HostRunLoop(Steinberg::Linux::IRunLoop* hostLoop);
  // Unregisters every handler still registered.
  ~Vst3HostRunLoop() override;
  Vst3HostRunLoop(const Vst3HostRunLoop&) = delete;
  Vst3HostRunLoop& operator=(const Vst3HostRunLoop&) = delete;

  HandlerId addFdHandler(int fd, std::function<void()> onReadable) override;
  HandlerId addTimer(unsigned intervalMs, std::function<void()> onTick) override;
  void removeHandler(HandlerId id) override;

  std::size_t handlerCount() const { return handlers_.size(); }

  // The host's run loop offered by a plug frame, with a reference; null when none.
  static Steinberg::Linux::IRunLoop* queryHostRunLoop(Steinberg::FUnknown* frame);

 private:
  struct Registered {
    Steinberg::FUnknown* object;  // our reference
    Steinberg::Linux::IEventHandler* fdHandler;
    Steinberg::Linux::ITimerHandler* timerHandler;
  };
  void retire(Registered& entry);

  Steinberg::Linux::IRunLoop* hostLoop_;
  HandlerId nextId_ = 1;
  std::map<HandlerId, Registered> handlers_;
};

}  // namespace varnholt::host
