#include "ui/platform/linux/x11_pointer_lock.h"

#include <cmath>

namespace varnholt::ui::platform::linux_backend {

X11PointerLock::X11PointerLock(Display* display, ::Window window) : display_(display), window_(window) {
  static const char kEmpty[1] = {0};
  Pixmap pixmap = XCreateBitmapFromData(display_, window_, kEmpty, 1, 1);
  XColor black{};
  blank_ = XCreatePixmapCursor(display_, pixmap, pixmap, &black, &black, 0, 0);
  XFreePixmap(display_, pixmap);
}

X11PointerLock::~X11PointerLock() {
  unlock();
  if (blank_ != None) XFreeCursor(display_, blank_);
}

bool X11PointerLock::lock() {
  if (locked_) return true;
  ::Window root = None, child = None;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display_, window_, &root, &child, &rootX, &rootY, &x, &y, &mask)) return false;
  const unsigned events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  if (XGrabPointer(display_, window_, False, events, GrabModeAsync, GrabModeAsync, None, blank_, CurrentTime) !=
      GrabSuccess)
    return false;
  XDefineCursor(display_, window_, blank_);
  anchorX_ = x;
  anchorY_ = y;
  locked_ = true;
  XFlush(display_);
  return true;
}

void X11PointerLock::unlock() {
  if (!locked_) return;
  locked_ = false;
  XUngrabPointer(display_, CurrentTime);
  XUndefineCursor(display_, window_);
  XFlush(display_);
}

std::optional<std::pair<double, double>> X11PointerLock::relativeMotion(double x, double y) {
  if (!locked_) return std::nullopt;
  const double dx = x - anchorX_, dy = y - anchorY_;
  if (std::abs(dx) < 0.5 && std::abs(dy) < 0.5) return std::nullopt;
  XWarpPointer(display_, None, window_, 0, 0, 0, 0, anchorX_, anchorY_);
  XFlush(display_);
  return std::make_pair(dx, dy);
}

}  // namespace varnholt::ui::platform::linux_backend
