// The one way the host hears that the plug-in's latency changed: a single
// restartComponent(kLatencyChanged) on the main thread. Whatever changes the
// latency (a host edit on either thread, a program change, a state, the
// editor's whole-record loads) only changes values; a main-thread call then
// compares the reported latency with the one the host last heard and tells it.
// Lock-free: an audio-thread change is handed over through the atomic values
// alone, and nothing here waits.
#pragma once

#include <atomic>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace varnholt::host {

class LatencyChangeNotice {
 public:
  // The host learns the latency itself, on activation.
  void heard(Steinberg::uint32 latency) noexcept { heard_.store(latency); }
  Steinberg::uint32 lastHeard() const noexcept { return heard_.load(); }

  // When `current` differs from what the host last heard, it becomes what the
  // host heard and, with a handler, the host is asked for one restart with
  // kLatencyChanged plus `extraFlags`. True when asked. Main thread.
  bool tellIfChanged(Steinberg::uint32 current, Steinberg::Vst::IComponentHandler* handler,
                     Steinberg::int32 extraFlags = 0) noexcept {
    if (heard_.exchange(current) == current || handler == nullptr) return false;
    handler->restartComponent(Steinberg::Vst::kLatencyChanged | extraFlags);
    return true;
  }

 private:
  std::atomic<Steinberg::uint32> heard_{0};
};

}  // namespace varnholt::host
