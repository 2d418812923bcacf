/*
 * Counts X protocol errors per connection and lets a caller ask whether a stretch of requests
 * failed. Guards register their connection in one mutex-protected registry that the error handler
 * looks up; a trap adds a guard of its own, syncs with the server and compares the count before
 * and after.
 */
#include "ui/platform/linux/x11_error_trap.h"

#include <map>
#include <mutex>

namespace varnholt::ui::platform::linux_backend {
namespace {

struct Registry {
  std::mutex mutex;
  struct Entry {
    int users = 0;
    unsigned long errors = 0;
  };
  std::map<Display*, Entry> displays;
  int (*previous)(Display*, XErrorEvent*) = nullptr;
  bool installed = false;
};

Registry& registry() {
  static Registry r;
  return r;
}

int handleError(Display* display, XErrorEvent* event) {
  Registry& r = registry();
  int (*forward)(Display*, XErrorEvent*) = nullptr;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.displays.find(display);
    if (it != r.displays.end()) {
      ++it->second.errors;
      return 0;
    }
    // Copied under the lock but called after it is released, since the earlier handler may need
    // time or make calls that reach this non-recursive mutex.
    forward = r.previous;
  }
  return forward ? forward(display, event) : 0;
}

}  // namespace

X11ErrorGuard::X11ErrorGuard(Display* display) : display_(display) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  ++r.displays[display_].users;
  if (!r.installed) {
    r.previous = XSetErrorHandler(handleError);
    r.installed = true;
  }
}

X11ErrorGuard::~X11ErrorGuard() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.displays.find(display_);
  // Guards on one connection nest: with two users, the entry and its error count survive the first
  // destructor.
  if (it != r.displays.end() && --it->second.users == 0) r.displays.erase(it);
  if (r.displays.empty() && r.installed) {
    // Put the earlier handler back, unless someone has replaced ours meanwhile.
    auto current = XSetErrorHandler(r.previous);
    if (current != handleError) XSetErrorHandler(current);
    r.installed = false;
    r.previous = nullptr;
  }
}

unsigned long X11ErrorGuard::errorCount(Display* display) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.displays.find(display);
  return it == r.displays.end() ? 0 : it->second.errors;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), guard_(display) {
  XSync(display_, False);  // earlier requests' errors are not this trap's
  before_ = X11ErrorGuard::errorCount(display_);
}

// guard_ is destroyed after this body, so errors still under way are counted before the connection
// can be unregistered.
X11ErrorTrap::~X11ErrorTrap() { XSync(display_, False); }

bool X11ErrorTrap::failed() {
  XSync(display_, False);
  return X11ErrorGuard::errorCount(display_) != before_;
}

}  // namespace varnholt::ui::platform::linux_backend
