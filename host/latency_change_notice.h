// Tells the host once when the latency it last heard of has changed, for
// edits made from the editor (whole-record loads included).
// Threads: main thread.
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace varnholt::host {

class LatencyChangeNotice {
 public:
  void note(Steinberg::uint32 latency) noexcept { noted_ = latency; }
  Steinberg::uint32 noted() const noexcept { return noted_; }

  // When `current` differs from the noted latency: notes it and, with a
  // handler, asks it for one latency restart. True when a restart was sent.
  bool restartIfChanged(Steinberg::uint32 current, Steinberg::Vst::IComponentHandler* handler) {
    if (current == noted_) return false;
    noted_ = current;
    if (handler == nullptr) return false;
    handler->restartComponent(Steinberg::Vst::kLatencyChanged);
    return true;
  }

 private:
  Steinberg::uint32 noted_ = 0;
};

}  // namespace varnholt::host
