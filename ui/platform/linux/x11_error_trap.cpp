#include "ui/platform/linux/x11_error_trap.h"

namespace varnholt::ui::platform::linux_backend {
namespace {

// Errors are counted per trap nesting; the UI thread is the only one using traps.
thread_local int gTrapDepth = 0;
thread_local bool gErrorSeen = false;

int recordError(Display*, XErrorEvent*) {
  gErrorSeen = true;
  return 0;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display) {
  XSync(display_, False);
  previous_ = XSetErrorHandler(recordError);
  if (gTrapDepth++ == 0) gErrorSeen = false;
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(display_, False);
  XSetErrorHandler(previous_);
  --gTrapDepth;
}

bool X11ErrorTrap::failed() {
  XSync(display_, False);
  return gErrorSeen;
}

}  // namespace varnholt::ui::platform::linux_backend
