#pragma once

namespace varnholt::ui::platform {

// Knob drags: while locked the cursor is hidden and held where it was, and the
// window reports relative motion (WindowCallbacks::onLockedMotion) instead of
// positions. The lock is released on unlock(), on any button release, on
// focus loss and when the window is destroyed.
class PointerLock {
 public:
  virtual ~PointerLock() = default;
  // Returns false when the pointer could not be grabbed (the editor carries on unlocked).
  virtual bool lock() = 0;
  virtual void unlock() = 0;
  virtual bool isLocked() const = 0;
};

}  // namespace varnholt::ui::platform
