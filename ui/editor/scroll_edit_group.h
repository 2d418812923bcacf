// Wheel and trackpad edits of one knob. One undo step per group (a group
// starts with a gesture's begin, on a new target, or 0.65 s after the group
// began), and one host gesture per group, closed exactly once: at the end of
// the scroll gesture, when the target changes or the next group starts,
// 0.65 s after the last event (idle), when the pointer leaves, and on close.
// Threads: the editor's (host GUI) thread; time comes from the caller's clock.
#pragma once

#include <cstdint>

#include "ui/editor/editor_host_callbacks.h"
#include "ui/platform/input_events.h"

namespace varnholt::ui {

// The normalized change one scroll event asks for (positive dy raises).
// Zero for ignored momentum events.
double scrollDelta(const platform::ScrollEvent& e);

class ScrollEditGroup {
 public:
  static constexpr double kGroupSeconds = 0.65;
  static constexpr unsigned kNoParam = ~0u;

  // `callbacks` must outlive the group.
  explicit ScrollEditGroup(const EditorHostCallbacks& callbacks) : cb_(callbacks) {}
  ~ScrollEditGroup() { close(); }
  ScrollEditGroup(const ScrollEditGroup&) = delete;
  ScrollEditGroup& operator=(const ScrollEditGroup&) = delete;

  // One event over the knob of parameter `id`. True when the value changed.
  bool scroll(unsigned id, const platform::ScrollEvent& e, double nowSeconds);
  // Closes a gesture that had no event for 0.65 s.
  void idle(double nowSeconds);
  // Closes an open gesture now.
  void close();

  bool gestureOpen() const { return openId_ != kNoParam; }
  unsigned activeParamId() const { return activeId_; }

 private:
  const EditorHostCallbacks& cb_;
  unsigned activeId_ = kNoParam;  // the undo group's parameter
  double groupStart_ = 0.0;       // when the undo group began
  double lastEvent_ = 0.0;
  unsigned openId_ = kNoParam;    // the parameter whose host gesture is open
};

}  // namespace varnholt::ui
