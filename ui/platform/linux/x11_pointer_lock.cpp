/*
 * Takes over the pointer for a drag and reports its motion as offsets from a fixed anchor.
 * xiPointer_ chooses between an XInput 2 and a core grab, and unlock() must release the same kind
 * that lock() took. The anchor is valid while locked_ is set.
 */
#include "ui/platform/linux/x11_pointer_lock.h"

#include <X11/extensions/XInput2.h>

#include <cmath>

namespace varnholt::ui::platform::linux_backend {

X11PointerLock::X11PointerLock(Display* display, ::Window window, int xiPointer)
    : display_(display), window_(window), xiPointer_(xiPointer) {
  static const char kEmpty[1] = {0};
  Pixmap pixmap = XCreateBitmapFromData(display_, window_, kEmpty, 1, 1);
  XColor black{};
  // One cleared bitmap serves as both shape and mask; a zero mask bit draws nothing, which makes
  // the cursor invisible.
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
  // Fails when the pointer is on another screen, where there is no position in this window to use
  // as the anchor.
  if (!XQueryPointer(display_, window_, &root, &child, &rootX, &rootY, &x, &y, &mask)) return false;
  if (xiPointer_ >= 0) {
    // The press that starts a drag holds an XInput 2 implicit grab; only a
    // grab of the same kind can take it over.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_ButtonPress);
    XISetMask(bits, XI_ButtonRelease);
    XISetMask(bits, XI_Motion);
    XIEventMask mask{xiPointer_, sizeof bits, bits};
    if (XIGrabDevice(display_, xiPointer_, window_, CurrentTime, blank_, XIGrabModeAsync, XIGrabModeAsync, False,
                     &mask) != GrabSuccess)
      return false;
  } else {
    const unsigned events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    if (XGrabPointer(display_, window_, False, events, GrabModeAsync, GrabModeAsync, None, blank_, CurrentTime) !=
        GrabSuccess)
      return false;
  }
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
  if (xiPointer_ >= 0) {
    XIUngrabDevice(display_, xiPointer_, CurrentTime);
  } else {
    XUngrabPointer(display_, CurrentTime);
  }
  if (windowCursor_ != None) {
    XDefineCursor(display_, window_, windowCursor_);
  } else {
    XUndefineCursor(display_, window_);
  }
  XFlush(display_);
}

std::optional<std::pair<double, double>> X11PointerLock::relativeMotion(double x, double y) {
  if (!locked_) return std::nullopt;
  const double dx = x - anchorX_, dy = y - anchorY_;
  // Warping causes a motion event at the anchor itself, and without this test it would warp again
  // endlessly. With the anchor at (100, 80), a motion to (103, 78) yields (3, -2) and the echo at
  // (100, 80) yields nothing.
  if (std::abs(dx) < 0.5 && std::abs(dy) < 0.5) return std::nullopt;
  XWarpPointer(display_, None, window_, 0, 0, 0, 0, anchorX_, anchorY_);
  XFlush(display_);
  return std::make_pair(dx, dy);
}

}  // namespace varnholt::ui::platform::linux_backend
