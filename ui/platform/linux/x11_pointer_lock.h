#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <utility>

#include "ui/platform/pointer_lock.h"

namespace varnholt::ui::platform::linux_backend {

// Grabs the pointer with an invisible cursor and warps it back to where the
// lock began after every motion, so each motion yields a relative delta.
class X11PointerLock final : public PointerLock {
 public:
  // `xiPointer` is the XInput 2 master pointer, or -1 to grab through the core protocol.
  X11PointerLock(Display* display, ::Window window, int xiPointer);
  ~X11PointerLock() override;

  bool lock() override;
  void unlock() override;
  bool isLocked() const override { return locked_; }

  // Pixel delta of a motion to (x, y) in window pixels; none for the warp's own echo.
  std::optional<std::pair<double, double>> relativeMotion(double x, double y);
  double anchorX() const { return anchorX_; }
  double anchorY() const { return anchorY_; }
  // The window's own cursor, shown again when the lock ends (None: the parent's).
  void setWindowCursor(Cursor cursor) { windowCursor_ = cursor; }

 private:
  Display* display_;
  ::Window window_;
  int xiPointer_;
  Cursor blank_ = None;
  Cursor windowCursor_ = None;
  bool locked_ = false;
  int anchorX_ = 0, anchorY_ = 0;
};

}  // namespace varnholt::ui::platform::linux_backend
