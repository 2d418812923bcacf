#pragma once

#include <X11/Xlib.h>

namespace varnholt::ui::platform::linux_backend {

// X protocol errors would normally end the process (Xlib's default handler
// exits). Errors on a registered connection are counted instead; errors on
// any other connection (the host's own) go to whatever handler was there
// before. The handler is installed while at least one connection is registered.
class X11ErrorGuard {
 public:
  explicit X11ErrorGuard(Display* display);
  ~X11ErrorGuard();
  X11ErrorGuard(const X11ErrorGuard&) = delete;
  X11ErrorGuard& operator=(const X11ErrorGuard&) = delete;

  // Errors counted on `display` so far.
  static unsigned long errorCount(Display* display);

 private:
  Display* display_;
};

// Reports whether the requests made while it lives caused an error.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits for the server and reports whether any error arrived.
  bool failed();

 private:
  Display* display_;
  X11ErrorGuard guard_;
  unsigned long before_;
};

}  // namespace varnholt::ui::platform::linux_backend
