// Edits from the editor on their way to vuru edit's audio thread, without locks.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "pluginterfaces/vst/vsttypes.h"

namespace vuru {

// Edits from the editor (main thread) on their way to the audio thread.
// Single producer, single consumer; a full queue drops the newest edit.
class EditQueue {
 public:
  struct Edit {
    Steinberg::Vst::ParamID id;
    double value;
  };
  bool push(Edit e) noexcept;
  bool pop(Edit& e) noexcept;

 private:
  static constexpr std::size_t kCapacity = 4096;  // a power of two
  std::array<Edit, kCapacity> ring_{};
  std::atomic<std::size_t> head_{0};  // next to write
  std::atomic<std::size_t> tail_{0};  // next to read
};

}  // namespace vuru
