#pragma once

#include <X11/Xlib.h>

namespace varnholt::ui::platform::linux_backend {

// Catches X protocol errors of the requests made while it lives (they would
// otherwise end the process), restoring the previous handler afterwards.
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
  int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace varnholt::ui::platform::linux_backend
