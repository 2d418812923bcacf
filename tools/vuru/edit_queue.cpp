/*
 * Hands edits from one thread to another through a ring whose counters only count up and are
 * masked to find the slot.
 */
#include "tools/vuru/edit_queue.h"

namespace vuru {

bool EditQueue::push(Edit e) noexcept {
  const std::size_t head = head_.load(std::memory_order_relaxed);
  if (head - tail_.load(std::memory_order_acquire) >= kCapacity) return false;
  ring_[head & (kCapacity - 1)] = e;
  // Stored after the slot is written, so a reader that sees the new head also sees the edit.
  head_.store(head + 1, std::memory_order_release);
  return true;
}

bool EditQueue::pop(Edit& e) noexcept {
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  if (tail == head_.load(std::memory_order_acquire)) return false;
  e = ring_[tail & (kCapacity - 1)];
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

}  // namespace vuru
