/*
 * Runs one top-level or embedded X11 window on a display connection of its own and turns X events
 * into the owner's callbacks. The run loop wakes processPendingEvents, which hands events to
 * handleEvent; core and XInput 2 input then meet in the same pointer methods. X works in pixels
 * and the owner in logical units, with scale_ between them. A callback may destroy the window, so
 * code that goes on after one holds a copy of alive_ and checks it first. Drawing runs the other
 * way: requestRedraw schedules onRedraw, and present() composes a frame and puts it on the window.
 */
#include "ui/platform/linux/x11_window.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ui/platform/linux/frame_compositor.h"
#include "ui/platform/linux/x11_error_trap.h"
#include "ui/platform/linux/xft_dpi.h"
#include "ui/platform/linux/xi_valuators.h"
#include "ui/platform/media_clock.h"

namespace varnholt::ui::platform::linux_backend {
namespace {

constexpr unsigned kHousekeepingMs = 30;
constexpr double kMinScale = 0.25, kMaxScale = 8.0;

// One bit per button, so heldButtons_ can record several at once.
unsigned buttonBit(MouseButton b) { return 1u << static_cast<unsigned>(b); }

MouseButton fromXButton(unsigned b) {
  switch (b) {
    case Button1: return MouseButton::Left;
    case Button2: return MouseButton::Middle;
    case Button3: return MouseButton::Right;
    // Other buttons, such as 8 and 9, have no counterpart and are dropped by pointerButton.
    default: return MouseButton::NoButton;
  }
}

// Caps Lock and the remaining modifier bits are left out, so they do not disturb a comparison of
// shortcuts.
std::uint32_t modifiersFromState(unsigned state) {
  std::uint32_t m = kModNone;
  if (state & ShiftMask) m |= kModShift;
  if (state & ControlMask) m |= kModControl;
  if (state & Mod1Mask) m |= kModAlt;
  if (state & Mod4Mask) m |= kModSuper;
  return m;
}

// Keypad keys share the result of their main counterparts. Unknown tells key() to go on and treat
// the press as a chord or as text.
Key keyFromKeysym(KeySym sym) {
  switch (sym) {
    case XK_Return: case XK_KP_Enter: return Key::Return;
    case XK_Escape: return Key::Escape;
    case XK_Tab: case XK_ISO_Left_Tab: case XK_KP_Tab: return Key::Tab;
    case XK_BackSpace: return Key::Backspace;
    case XK_Delete: case XK_KP_Delete: return Key::Delete;
    case XK_Left: case XK_KP_Left: return Key::Left;
    case XK_Right: case XK_KP_Right: return Key::Right;
    case XK_Up: case XK_KP_Up: return Key::Up;
    case XK_Down: case XK_KP_Down: return Key::Down;
    case XK_Home: case XK_KP_Home: return Key::Home;
    case XK_End: case XK_KP_End: return Key::End;
    default: return Key::Unknown;
  }
}

// Splits the code point into six-bit groups behind a length-marking first byte: 0xE9 becomes C3 A9
// and 0x20AC becomes E2 82 AC. Values from 0x110000 up append nothing.
void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x110000) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Text of a keysym without an input method: Latin-1 and Unicode keysyms.
std::string textFromKeysym(KeySym sym) {
  std::string s;
  if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) {
    appendUtf8(s, static_cast<unsigned>(sym));
  } else if ((sym & 0xff000000) == 0x01000000) {
    // A Unicode keysym is the code point plus 0x01000000, so 0x010020AC stands for U+20AC.
    appendUtf8(s, static_cast<unsigned>(sym & 0x00ffffff));
  }
  return s;
}

bool hasControlCharacters(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Where char is signed, the bytes of multi-byte UTF-8 characters are negative and would pass
    // for control characters without the cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// NaN, infinity, zero and negative values become 1.0 and the rest is clamped: 0.1 gives 0.25 and
// 20 gives 8. The result is never zero, which logicalSize() and pointerMotion() rely on when they
// divide by it.
double sanitizeScale(double s) { return std::isfinite(s) && s > 0.0 ? std::clamp(s, kMinScale, kMaxScale) : 1.0; }

}  // namespace

std::unique_ptr<X11Window> X11Window::create(RunLoop& loop, const WindowOptions& options) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<X11Window> w(new X11Window(loop, display));
  // A failed init leaves a partly built window; its destructor runs here, frees what was made and
  // closes the connection.
  if (!w->init(options)) return nullptr;
  return w;
}

// The guard is registered before init sends its first request, so an error during set-up is
// counted instead of ending the process.
X11Window::X11Window(RunLoop& loop, Display* display)
    : loop_(loop), display_(display), errorGuard_(std::make_unique<X11ErrorGuard>(display)) {}

X11Window::~X11Window() {
  *alive_ = false;
  releaseKeyboardFocus();  // closed mid-edit
  // The handlers capture this and have to leave the loop before the members they use are torn
  // down.
  if (redrawTimer_) loop_.removeHandler(redrawTimer_);
  if (housekeeping_) loop_.removeHandler(housekeeping_);
  if (fdHandler_) loop_.removeHandler(fdHandler_);
  lock_.reset();  // releases a held grab
  for (Cursor& c : cursors_) {
    if (c != None) XFreeCursor(display_, c);
    c = None;
  }
  // These helpers were built on this connection and window, so they go while both still exist.
  dnd_.reset();
  clipboard_.reset();
  blitter_.reset();
  // An input context belongs to its input method and is destroyed before it.
  if (ic_) XDestroyIC(ic_);
  if (im_) XCloseIM(im_);
  if (window_ != None && !windowGone_) {
    // The host may have destroyed its window (and so ours) first: the guard
    // absorbs the errors.
    if (followParent_ && parent_ != None) XSelectInput(display_, parent_, NoEventMask);
    XDestroyWindow(display_, window_);
  }
  if (colormap_ != None) XFreeColormap(display_, colormap_);
  XCloseDisplay(display_);
  // Released after the connection is closed, so errors that arrive during closing are still
  // counted.
  errorGuard_.reset();
}

// Order matters here: the parent's attributes and the scale decide the size, the window has to
// exist before input is selected on it, and the helpers need the window. False means the parent
// could not be read, the window could not be created or the loop refused the connection's
// descriptor.
bool X11Window::init(const WindowOptions& options) {
  atoms_.intern(display_);
  const int screen = DefaultScreen(display_);
  const ::Window root = RootWindow(display_, screen);
  embedded_ = options.parent != 0;
  parent_ = embedded_ ? static_cast<::Window>(options.parent) : root;
  followParent_ = embedded_ && options.followParentSize;

  XWindowAttributes parentAttrs{};
  {
    // The parent's id comes from the caller and may name no window; the trap turns that error into
    // a failed init.
    X11ErrorTrap trap(display_);
    const Status ok = XGetWindowAttributes(display_, parent_, &parentAttrs);
    if (trap.failed() || !ok) return false;
  }

  if (options.scale > 0.0) {
    // A scale given by the caller wins over the one from the X resources; with neither, it is 1.0.
    scale_ = sanitizeScale(options.scale);
  } else {
    const char* rm = XResourceManagerString(display_);
    scale_ = sanitizeScale(rm ? scaleFromResources(rm) : 1.0);
  }

  // A 24-bit true-colour visual matches the composer's x8r8g8b8 pixels.
  XVisualInfo vinfo{};
  if (XMatchVisualInfo(display_, screen, 24, TrueColor, &vinfo) && vinfo.red_mask == 0xff0000 &&
      vinfo.green_mask == 0xff00 && vinfo.blue_mask == 0xff) {
    visual_ = vinfo.visual;
    depth_ = 24;
  } else {
    visual_ = DefaultVisual(display_, screen);
    depth_ = DefaultDepth(display_, screen);
  }
  colormap_ = XCreateColormap(display_, root, visual_, AllocNone);

  // X refuses a window of zero width or height, hence the minimum of 1. A logical width of 300 at
  // scale 1.25 gives 375 pixels.
  int width = std::max(1, static_cast<int>(std::lround(options.logicalSize.width * scale_)));
  int height = std::max(1, static_cast<int>(std::lround(options.logicalSize.height * scale_)));
  // A parent of one pixel is taken as not yet sized, and the requested size stands until its
  // ConfigureNotify arrives.
  if (followParent_ && parentAttrs.width > 1 && parentAttrs.height > 1) {
    width = parentAttrs.width;
    height = parentAttrs.height;
  }

  XSetWindowAttributes attrs{};
  // When the visual or depth differs from the parent's, the server rejects the window unless it
  // has a matching colormap and an explicit border pixel.
  attrs.colormap = colormap_;
  attrs.border_pixel = 0;
  attrs.background_pixel = 0;
  // On a resize the server keeps the old contents at the top left instead of discarding them,
  // which reduces flicker before the next frame.
  attrs.bit_gravity = NorthWestGravity;
  attrs.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                     PropertyChangeMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     EnterWindowMask | LeaveWindowMask;
  {
    // XCreateWindow returns an id at once, before the server has judged the request; the trap's
    // round trip shows whether the window really exists.
    X11ErrorTrap trap(display_);
    window_ = XCreateWindow(display_, parent_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            0, depth_, InputOutput, visual_,
                            CWColormap | CWBorderPixel | CWBackPixel | CWBitGravity | CWEventMask, &attrs);
    if (trap.failed()) window_ = None;
  }
  if (window_ == None) return false;
  pixels_ = {width, height};

  if (!embedded_) {
    // The plain name serves window managers that do not read the UTF-8 property set next.
    XStoreName(display_, window_, options.title.c_str());
    XChangeProperty(display_, window_, atoms_.netWmName, atoms_.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(options.title.data()),
                    static_cast<int>(options.title.size()));
    // With this protocol a close button sends a message that handleEvent turns into
    // onCloseRequested; without it the window manager may simply cut the connection.
    Atom protocols[] = {atoms_.wmDeleteWindow};
    XSetWMProtocols(display_, window_, protocols, 1);
  }
  // Brings the parent's resizes and its destruction to handleEvent.
  if (followParent_) XSelectInput(display_, parent_, StructureNotifyMask);

  // Pointer input through XInput 2 where present (smooth scrolling, pinch,
  // emulated-wheel flags); core events remain the fallback and serve grabs.
  // VURU_X11_CORE_INPUT=1 keeps to core events (a way around broken input drivers).
  const char* coreOnly = std::getenv("VURU_X11_CORE_INPUT");
  int event = 0, error = 0;
  if (!(coreOnly && *coreOnly == '1') &&
      XQueryExtension(display_, "XInputExtension", &xiOpcode_, &event, &error)) {
    int major = 2, minor = 4;
    // The call replaces major and minor with what the server supports, so the pinch test below
    // sees the negotiated version.
    if (XIQueryVersion(display_, &major, &minor) == Success && major >= 2) {
      unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
      // The mask points at bits and does not copy them, so flags set or cleared further down still
      // take effect.
      XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
      XISetMask(bits, XI_ButtonPress);
      XISetMask(bits, XI_ButtonRelease);
      XISetMask(bits, XI_Motion);
      XISetMask(bits, XI_Enter);
      XISetMask(bits, XI_Leave);
      if (major > 2 || minor >= 4) {
        XISetMask(bits, XI_GesturePinchBegin);
        XISetMask(bits, XI_GesturePinchUpdate);
        XISetMask(bits, XI_GesturePinchEnd);
        xiPinch_ = true;
      }
      bool selected = false;
      {
        X11ErrorTrap trap(display_);
        XISelectEvents(display_, window_, &mask, 1);
        selected = !trap.failed();
      }
      if (!selected && xiPinch_) {
        // The server refuses the gesture events: select without them.
        xiPinch_ = false;
        XIClearMask(bits, XI_GesturePinchBegin);
        XIClearMask(bits, XI_GesturePinchUpdate);
        XIClearMask(bits, XI_GesturePinchEnd);
        X11ErrorTrap trap(display_);
        XISelectEvents(display_, window_, &mask, 1);
        selected = !trap.failed();
      }
      // With -1 no generic event matches in handleEvent, and the core events selected at creation
      // carry the pointer input.
      if (!selected) xiOpcode_ = -1;
      // Device changes keep the scroll axes current.
      unsigned char devBits[XIMaskLen(XI_LASTEVENT)] = {};
      XIEventMask devMask{XIAllDevices, sizeof devBits, devBits};
      XISetMask(devBits, XI_DeviceChanged);
      // Selections are kept per device id, so this one for XIAllDevices does not replace the one
      // for XIAllMasterDevices.
      XISelectEvents(display_, window_, &devMask, 1);
      queryScrollAxes();
    } else {
      xiOpcode_ = -1;
    }
  } else {
    xiOpcode_ = -1;
  }

  // Text input through the input method when the locale has one.
  if (XSupportsLocale()) {
    XSetLocaleModifiers("");
    im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (im_) {
      // The window shows no preedit or status text of its own; with these styles that is left to
      // the input method.
      ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window_,
                      XNFocusWindow, window_, nullptr);
      if (ic_) {
        long filter = 0;
        XGetICValues(ic_, XNFilterEvents, &filter, nullptr);
        // XSelectInput replaces the whole mask, so the events chosen at creation are combined with
        // those the input method wants to filter.
        XSelectInput(display_, window_, attrs.event_mask | filter);
      }
    }
  }

  blitter_ = std::make_unique<X11Blitter>(display_, window_, visual_, depth_);
  int xiPointer = -1;
  // Without a usable client pointer the lock falls back to a core grab.
  if (xiOpcode_ >= 0 && !XIGetClientPointer(display_, None, &xiPointer)) xiPointer = -1;
  lock_ = std::make_unique<X11PointerLock>(display_, window_, xiPointer);
  // Passed as a function, so the clipboard gets the time of the latest input event and not the
  // time at construction.
  clipboard_ = std::make_unique<X11Clipboard>(display_, window_, atoms_, [this] { return lastTime_; });
  dnd_ = std::make_unique<XdndTarget>(display_, window_, atoms_, [this](int rx, int ry) {
    int wx = 0, wy = 0;
    ::Window child = None;
    // The drop target receives root coordinates; the server converts them to window pixels, and
    // toLogical does the rest.
    XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, rx, ry, &wx, &wy, &child);
    return toLogical(wx, wy);
  });

  fdHandler_ = loop_.addFdHandler(ConnectionNumber(display_), [this] { processPendingEvents(); });
  // Events read into Xlib's queue by other calls do not wake the descriptor,
  // and scroll gestures end by silence: a short timer covers both.
  housekeeping_ = loop_.addTimer(kHousekeepingMs, [this] {
    const std::shared_ptr<bool> alive = alive_;
    const auto keepCallbacks = callbacks_;
    // Events may destroy the window, and the scroll tracker would go with it, hence the check that
    // follows.
    processPendingEvents();
    if (!*alive) return;
    if (auto end = scroll_.idle(mediaTimeSeconds())) {
      // An end found by silence has no event behind it, so the last known pointer position is
      // used.
      end->position = toLogical(lastPointerPixels_.x, lastPointerPixels_.y);
      if (callbacks_->onScroll) callbacks_->onScroll(*end);
    }
  });
  // Checked after both registrations; on failure the destructor removes whichever one succeeded.
  if (fdHandler_ == RunLoop::kInvalidHandler) return false;
  XFlush(display_);
  return true;
}

// Reads the scroll axes of the master pointers and hands them to the tracker, at start-up and
// again whenever a device change is reported.
void X11Window::queryScrollAxes() {
  if (xiOpcode_ < 0) return;
  int count = 0;
  XIDeviceInfo* info = XIQueryDevice(display_, XIAllMasterDevices, &count);
  for (int i = 0; i < count; ++i) {
    if (info[i].use != XIMasterPointer) continue;
    std::vector<SmoothScrollTracker::Axis> axes;
    for (int c = 0; c < info[i].num_classes; ++c) {
      // The class records share a common header, and the cast below is valid just for this type.
      if (info[i].classes[c]->type != XIScrollClass) continue;
      const auto* s = reinterpret_cast<const XIScrollClassInfo*>(info[i].classes[c]);
      // The increment is how far the valuator moves for one wheel step, which lets the tracker
      // convert raw readings into steps.
      axes.push_back({s->number, s->scroll_type == XIScrollTypeVertical, s->increment});
    }
    scroll_.setAxes(info[i].deviceid, std::move(axes));
  }
  if (info) XIFreeDeviceInfo(info);
}

void X11Window::setFileDropCallbacks(FileDropCallbacks callbacks) { dnd_->setCallbacks(std::move(callbacks)); }

void X11Window::show() {
  XMapWindow(display_, window_);
  XFlush(display_);
  visible_ = true;
  viewableCheckedAt_ = -1.0;  // ask again at the next query
}

bool X11Window::isViewable() {
  // A round trip, so answered from the last query for a quarter second.
  constexpr double kRecheckSeconds = 0.25;
  if (!visible_) return false;
  const double now = mediaTimeSeconds();
  // With a query at 10.00 s, a call at 10.20 s gets the stored answer and one at 10.25 s asks
  // again. A negative time forces a query.
  if (viewableCheckedAt_ < 0.0 || now - viewableCheckedAt_ >= kRecheckSeconds) {
    viewableCheckedAt_ = now;
    X11ErrorTrap trap(display_);
    XWindowAttributes attrs{};
    const Status ok = XGetWindowAttributes(display_, window_, &attrs);
    viewable_ = !trap.failed() && ok && attrs.map_state == IsViewable;
  }
  return viewable_;
}

void X11Window::hide() {
  releaseLock();
  XUnmapWindow(display_, window_);
  XFlush(display_);
  visible_ = false;
}

void X11Window::setLogicalSize(Size logical) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative sizes.
  if (!(logical.width > 0.0) || !(logical.height > 0.0)) return;
  // The cap keeps the request within the 16-bit sizes of the X protocol and the rounding within
  // int. A width of 400 at scale 1.5 asks for 600 pixels.
  const int w = std::max(1, static_cast<int>(std::lround(std::min(logical.width * scale_, 16384.0))));
  const int h = std::max(1, static_cast<int>(std::lround(std::min(logical.height * scale_, 16384.0))));
  XResizeWindow(display_, window_, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFlush(display_);
  // Recorded at once, without waiting for the server; the ConfigureNotify that follows with the
  // same size then changes nothing.
  applyPixelSize(w, h);
}

Size X11Window::logicalSize() const { return {pixels_.width / scale_, pixels_.height / scale_}; }

void X11Window::setScale(double scale) {
  // Read before scale_ changes, so the logical size is what survives: 600 pixels at 1.5 are 400
  // units, which become 800 pixels at 2.0.
  const Size logical = logicalSize();
  scale_ = sanitizeScale(scale);
  setLogicalSize(logical);
}

void X11Window::applyPixelSize(int width, int height) {
  // Size changes come from setLogicalSize, from the parent and from the window's own events; this
  // test keeps the owner from hearing of one size twice.
  if (width == pixels_.width && height == pixels_.height) return;
  pixels_ = {width, height};
  const std::shared_ptr<bool> alive = alive_;
  if (callbacks_->onResized) callbacks_->onResized(logicalSize());
  if (*alive) requestRedraw();
}

void X11Window::requestRedraw() {
  // Requests made before the timer fires collapse into a single onRedraw.
  if (redrawPending_) return;
  redrawPending_ = true;
  redrawTimer_ = loop_.addTimer(1, [this] { deliverPendingRedraw(); });
}

void X11Window::deliverPendingRedraw() {
  // Removing the timer makes it fire once. The flag is cleared before the callback, so a redraw
  // requested from inside onRedraw schedules a new one.
  if (redrawTimer_) loop_.removeHandler(redrawTimer_);
  redrawTimer_ = RunLoop::kInvalidHandler;
  redrawPending_ = false;
  // Keeps the running callback alive if it destroys the window; no member is used after it
  // returns.
  const auto keepCallbacks = callbacks_;
  if (keepCallbacks->onRedraw) keepCallbacks->onRedraw();
}

bool X11Window::present(const Frame& frame) {
  if (windowGone_) return false;
  cairo_surface_t* target = blitter_->target(pixels_);
  if (!target) return false;
  // A failed composition does not stop the put below, but it does make the result false.
  const bool composed = composeFrame(frame, scale_, target);
  const unsigned long errors = X11ErrorGuard::errorCount(display_);
  const bool put = blitter_->put() && X11ErrorGuard::errorCount(display_) == errors;  // put() waits for the server
  // Once a frame has been put, an Expose may show it again while the owner draws a new one.
  presented_ = presented_ || put;
  return composed && put;
}

void X11Window::requestKeyboardFocus() {
  if (windowGone_) return;
  X11ErrorTrap trap(display_);  // refused while the window is not viewable
  ::Window current = None;
  int revert = RevertToParent;
  XGetInputFocus(display_, &current, &revert);
  // Asked again while we hold it (Tab between fields): keep what goes back.
  if (current == window_) return;
  // If the server refuses, holdingFocus_ stays false and releaseKeyboardFocus has nothing to give
  // back.
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  holdingFocus_ = !trap.failed();
  focusReturn_ = current;
  focusReturnRevert_ = revert;
}

void X11Window::releaseKeyboardFocus() {
  if (!holdingFocus_) return;
  // Cleared first, so a second call does nothing even when the steps below return early.
  holdingFocus_ = false;
  if (windowGone_) return;
  X11ErrorTrap trap(display_);  // the window we hand back to may go at any moment
  ::Window current = None;
  int revert = RevertToParent;
  XGetInputFocus(display_, &current, &revert);
  if (current != window_) return;  // the user has moved on: leave it there
  const auto viewable = [this](::Window w) {
    XWindowAttributes attrs{};
    return XGetWindowAttributes(display_, w, &attrs) != 0 && attrs.map_state == IsViewable;
  };
  // None and PointerRoot are special values and not windows, so there is nothing to query. A real
  // window must be viewable or the server would refuse the focus.
  if (focusReturn_ == None || focusReturn_ == PointerRoot || viewable(focusReturn_)) {
    XSetInputFocus(display_, focusReturn_, focusReturnRevert_, CurrentTime);
  } else if (embedded_ && viewable(parent_)) {
    // What had it is gone: the host's window, as X itself would revert to.
    XSetInputFocus(display_, parent_, RevertToParent, CurrentTime);
  }
}

void X11Window::processPendingEvents() {
  const std::shared_ptr<bool> alive = alive_;
  const auto keepCallbacks = callbacks_;
  // The copy of alive_ is tested before display_ is used, since the event just handled may have
  // closed the connection. XPending also sends buffered requests.
  while (*alive && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    handleEvent(event);
  }
}

void X11Window::handleEvent(XEvent& event) {
  if (XFilterEvent(&event, None)) return;  // consumed by the input method

  if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_) {
    // This claims the event's data, which must be given back after the handler, whether or not the
    // window survived it.
    if (XGetEventData(display_, &event.xcookie)) {
      const std::shared_ptr<bool> alive = alive_;
      handleGenericEvent(event.xcookie);
      if (*alive) {
        XFreeEventData(display_, &event.xcookie);
      } else {
        // The connection closed with the window; the claimed data is a
        // plain allocation that XFreeEventData would have freed.
        std::free(event.xcookie.data);
      }
    }
    return;
  }

  switch (event.type) {
    case Expose:
      // The count says how many Expose events of the same series still follow; acting on the last
      // one avoids repeated drawing.
      if (event.xexpose.count == 0) {
        if (presented_) blitter_->put();  // the last frame, until the owner redraws
        requestRedraw();
      }
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == window_) {
        applyPixelSize(event.xconfigure.width, event.xconfigure.height);
      } else if (followParent_ && event.xconfigure.window == parent_) {
        const int w = std::max(1, event.xconfigure.width), h = std::max(1, event.xconfigure.height);
        if (w != pixels_.width || h != pixels_.height) {
          // X does not resize children with their parent, so the window follows by its own
          // request.
          XResizeWindow(display_, window_, static_cast<unsigned>(w), static_cast<unsigned>(h));
          XFlush(display_);
          applyPixelSize(w, h);
        }
      }
      break;
    case MapNotify:
      // Structure events of a followed parent arrive here too, so the window is compared first.
      if (event.xmap.window == window_) {
        visible_ = true;
        viewableCheckedAt_ = -1.0;
      }
      break;
    case UnmapNotify:
      if (event.xunmap.window == window_) {
        visible_ = false;
        releaseLock();
      }
      break;
    case MappingNotify:
      // Without this, Xlib would go on looking up keys in the old keyboard layout.
      XRefreshKeyboardMapping(&event.xmapping);
      break;
    case DestroyNotify:
      // Once cleared, the destructor no longer tries to change the event selection on a window
      // that is gone.
      if (event.xdestroywindow.window == parent_) parent_ = None;
      if (event.xdestroywindow.window == window_) {
        // Destroyed with the host's window: nothing can be shown any more.
        windowGone_ = true;
        visible_ = false;
        releaseLock();
      }
      break;
    case ButtonPress:
    case ButtonRelease:
      lastTime_ = event.xbutton.time;
      // Core events carry no mark for emulated wheel steps, so they are passed on as real ones.
      pointerButton(event.type == ButtonPress, event.xbutton.button, event.xbutton.x, event.xbutton.y,
                    event.xbutton.state, event.xbutton.time, false);
      break;
    case MotionNotify:
      lastTime_ = event.xmotion.time;
      pointerMotion(event.xmotion.x, event.xmotion.y, event.xmotion.state, event.xmotion.time);
      break;
    case EnterNotify:
    case LeaveNotify:
      // NotifyInferior means the pointer moved between this window and a child of it, which is
      // neither an entry nor an exit.
      if (event.xcrossing.detail != NotifyInferior)
        pointerCrossing(event.type == EnterNotify, event.xcrossing.x, event.xcrossing.y, event.xcrossing.state);
      break;
    case KeyPress:
    case KeyRelease:
      lastTime_ = event.xkey.time;
      key(event.xkey);
      break;
    case FocusIn:
    case FocusOut:
      // NotifyPointer events follow from where the pointer is and not from this window gaining or
      // losing the focus itself.
      if (event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer)
        focusChanged(event.type == FocusIn);
      break;
    case ClientMessage:
      if (event.xclient.message_type == atoms_.wmProtocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == atoms_.wmDeleteWindow) {
        if (callbacks_->onCloseRequested) callbacks_->onCloseRequested();
      } else {
        dnd_->handleEvent(event);
      }
      break;
    case SelectionNotify:
      // Answers to a drop's conversion go to the drop target, while the selection and property
      // events below go to the clipboard.
      dnd_->handleEvent(event);
      break;
    case SelectionRequest:
    case SelectionClear:
    case PropertyNotify:
      clipboard_->handleEvent(event);
      break;
    default:
      break;
  }
}

void X11Window::handleGenericEvent(XGenericEventCookie& cookie) {
  switch (cookie.evtype) {
    case XI_ButtonPress:
    case XI_ButtonRelease: {
      const auto* e = static_cast<const XIDeviceEvent*>(cookie.data);
      lastTime_ = e->time;
      pointerButton(cookie.evtype == XI_ButtonPress, static_cast<unsigned>(e->detail), e->event_x, e->event_y,
                    static_cast<unsigned>(e->mods.effective), e->time, (e->flags & XIPointerEmulated) != 0);
      break;
    }
    case XI_Motion: {
      const auto* e = static_cast<const XIDeviceEvent*>(cookie.data);
      lastTime_ = e->time;
      if (scroll_.hasAxes(e->deviceid)) {
        // Scroll valuators are running totals and differ between physical devices; without a
        // reset, switching from a mouse to a touchpad would look like one large jump.
        if (e->sourceid != lastScrollSource_) {
          scroll_.resetReadings(e->deviceid);
          lastScrollSource_ = e->sourceid;
        }
        if (auto s = scroll_.motion(e->deviceid, valuatorReadings(e->valuators), mediaTimeSeconds())) {
          s->position = toLogical(e->event_x, e->event_y);
          s->modifiers = modifiersFromState(static_cast<unsigned>(e->mods.effective));
          const std::shared_ptr<bool> alive = alive_;
          if (callbacks_->onScroll) callbacks_->onScroll(*s);
          if (!*alive) return;
        }
      }
      // Runs after a scroll as well, since one event may carry both; pointerMotion drops the part
      // that repeats the old position.
      pointerMotion(e->event_x, e->event_y, static_cast<unsigned>(e->mods.effective), e->time);
      break;
    }
    case XI_Enter:
    case XI_Leave: {
      const auto* e = static_cast<const XIEnterEvent*>(cookie.data);
      if (e->detail != XINotifyInferior)
        pointerCrossing(cookie.evtype == XI_Enter, e->event_x, e->event_y, static_cast<unsigned>(e->mods.effective));
      if (cookie.evtype == XI_Enter) scroll_.resetReadings(e->deviceid);
      break;
    }
    case XI_DeviceChanged:
      queryScrollAxes();
      break;
    case XI_GesturePinchBegin:
    case XI_GesturePinchUpdate:
    case XI_GesturePinchEnd: {
      const auto* e = static_cast<const XIGesturePinchEvent*>(cookie.data);
      PinchEvent p;
      p.position = toLogical(e->event_x, e->event_y);
      if (cookie.evtype == XI_GesturePinchBegin) {
        lastPinchScale_ = 1.0;
        p.phase = ScrollPhase::Begin;
      } else {
        p.phase = cookie.evtype == XI_GesturePinchEnd ? ScrollPhase::End : ScrollPhase::Changed;
        // The event carries the scale since the gesture began; report the step.
        const double s = std::isfinite(e->scale) && e->scale > 0.0 ? e->scale : lastPinchScale_;
        // Turns the running scale into a relative step: readings of 1.2 and then 1.5 give 0.2 and
        // 0.25. An unusable reading repeats the previous scale and gives a step of 0.
        p.magnification = lastPinchScale_ > 0.0 ? s / lastPinchScale_ - 1.0 : 0.0;
        lastPinchScale_ = s;
      }
      if (callbacks_->onPinch) callbacks_->onPinch(p);
      break;
    }
    default:
      break;
  }
}

void X11Window::pointerButton(bool press, unsigned xbutton, double x, double y, unsigned state, Time time,
                              bool emulated) {
  lastPointerPixels_ = {x, y};
  if (xbutton >= 4 && xbutton <= 7) {
    // Wheel steps. With smooth scrolling the server also sends these, flagged
    // as emulated: the valuators have reported the same motion already.
    if (!press || emulated) return;
    ScrollEvent s;
    s.position = toLogical(x, y);
    // Button 4 scrolls by +1 and 5 by -1 vertically, 6 by -1 and 7 by +1 horizontally. The release
    // of a step is ignored, so a notch counts once.
    s.dy = xbutton == 4 ? 1.0 : xbutton == 5 ? -1.0 : 0.0;
    s.dx = xbutton == 6 ? -1.0 : xbutton == 7 ? 1.0 : 0.0;
    s.modifiers = modifiersFromState(state);
    s.timeSeconds = mediaTimeSeconds();
    if (callbacks_->onScroll) callbacks_->onScroll(s);
    return;
  }
  const MouseButton button = fromXButton(xbutton);
  if (button == MouseButton::NoButton) return;

  PointerEvent e;
  e.kind = press ? PointerEventKind::Down : PointerEventKind::Up;
  e.button = button;
  e.position = toLogical(x, y);
  e.modifiers = modifiersFromState(state);
  e.timeSeconds = mediaTimeSeconds();
  if (press) {
    // Kept because motion events are classed as Drag or Move by this set and not by the event's
    // own state.
    heldButtons_ |= buttonBit(button);
    lastClickCount_ = clicks_.press(button, {x, y}, static_cast<std::uint32_t>(time));
    e.clickCount = lastClickCount_;
  } else {
    heldButtons_ &= ~buttonBit(button);
    // A release repeats the count of the latest press, so both halves of a double click report 2.
    e.clickCount = lastClickCount_;
  }
  const std::shared_ptr<bool> alive = alive_;
  if (callbacks_->onPointer) callbacks_->onPointer(e);
  if (!*alive) return;
  // A knob drag never outlives its button.
  if (!press && heldButtons_ == 0 && lock_->isLocked()) releaseLock();
}

void X11Window::pointerMotion(double x, double y, unsigned state, Time) {
  if (lock_->isLocked()) {
    if (auto d = lock_->relativeMotion(x, y)) {
      LockedMotionEvent m;
      // The lock measures in pixels: 3 pixels at scale 1.5 are reported as 2 logical units.
      m.dx = d->first / scale_;
      m.dy = d->second / scale_;
      m.modifiers = modifiersFromState(state);
      // With several buttons down, Left wins over Right and Right over Middle.
      m.heldButton = (heldButtons_ & buttonBit(MouseButton::Left))    ? MouseButton::Left
                     : (heldButtons_ & buttonBit(MouseButton::Right)) ? MouseButton::Right
                     : (heldButtons_ & buttonBit(MouseButton::Middle)) ? MouseButton::Middle
                                                                      : MouseButton::NoButton;
      if (callbacks_->onLockedMotion) callbacks_->onLockedMotion(m);
    }
    // While locked, the pointer keeps jumping back to the anchor, so no ordinary move or drag is
    // reported.
    return;
  }
  // A motion event may differ from the last in its scroll valuators alone; such a repeat is not a
  // move.
  if (x == lastPointerPixels_.x && y == lastPointerPixels_.y && pointerInside_) return;
  lastPointerPixels_ = {x, y};
  PointerEvent e;
  e.position = toLogical(x, y);
  e.modifiers = modifiersFromState(state);
  e.timeSeconds = mediaTimeSeconds();
  if (heldButtons_ != 0) {
    e.kind = PointerEventKind::Drag;
    // fromXButton lets three buttons through, so if neither Left nor Right is held, it must be
    // Middle.
    e.button = (heldButtons_ & buttonBit(MouseButton::Left))    ? MouseButton::Left
               : (heldButtons_ & buttonBit(MouseButton::Right)) ? MouseButton::Right
                                                                : MouseButton::Middle;
  } else {
    e.kind = PointerEventKind::Move;
  }
  if (callbacks_->onPointer) callbacks_->onPointer(e);
}

void X11Window::pointerCrossing(bool enter, double x, double y, unsigned state) {
  if (enter == pointerInside_) return;
  // Updated before the lock check, so the flag is right when the lock ends.
  pointerInside_ = enter;
  if (lock_->isLocked()) return;  // the warp keeps the pointer inside; crossings are noise
  PointerEvent e;
  e.kind = enter ? PointerEventKind::Enter : PointerEventKind::Leave;
  e.position = toLogical(x, y);
  e.modifiers = modifiersFromState(state);
  e.timeSeconds = mediaTimeSeconds();
  if (callbacks_->onPointer) callbacks_->onPointer(e);
}

// Finds a symbol and text for the key, then reports at most one thing: a named key, a Control
// chord or typed text, tried in that order.
void X11Window::key(XKeyEvent& event) {
  const bool press = event.type == KeyPress;
  std::string text;
  KeySym sym = NoSymbol;
  // Xutf8LookupString is defined for presses alone; releases take the plain lookup in the other
  // branch.
  if (press && ic_) {
    char buffer[64];
    Status status = 0;
    int n = Xutf8LookupString(ic_, &event, buffer, sizeof buffer - 1, &sym, &status);
    if (status == XBufferOverflow) {
      // On overflow n is the number of bytes needed, so the second call fits exactly.
      std::string big(static_cast<std::size_t>(n) + 1, '\0');
      n = Xutf8LookupString(ic_, &event, big.data(), n, &sym, &status);
      text.assign(big.data(), static_cast<std::size_t>(std::max(0, n)));
    } else if (status == XLookupChars || status == XLookupBoth) {
      text.assign(buffer, static_cast<std::size_t>(std::max(0, n)));
    }
    // With this status the lookup delivers text and leaves the symbol unset, so it must not be
    // read.
    if (status == XLookupChars) sym = NoSymbol;
  } else {
    char buffer[32];
    XLookupString(&event, buffer, sizeof buffer, &sym, nullptr);
  }
  // When the input method reports neither characters nor a symbol, the key's
  // own symbol still names the command or character.
  if (sym == NoSymbol && text.empty()) sym = XLookupKeysym(&event, (event.state & ShiftMask) ? 1 : 0);
  if (press && text.empty() && sym != NoSymbol) text = textFromKeysym(sym);

  const std::uint32_t mods = modifiersFromState(event.state);
  const Key k = keyFromKeysym(sym);
  // Tested before text, because keys such as Return and Tab may also deliver a control character.
  if (k != Key::Unknown) {
    KeyEvent e;
    e.key = k;
    e.pressed = press;
    e.modifiers = mods;
    if (callbacks_->onKey) callbacks_->onKey(e);
    return;
  }
  // Control chords are commands, not text: they arrive as the key's own
  // character (level 0, so Control+Shift+Z is still 'z').
  if ((mods & kModControl) != 0) {
    const KeySym base = XLookupKeysym(&event, 0);
    if (base >= 0x20 && base <= 0x7e) {
      KeyEvent e;
      e.key = Key::Character;
      e.pressed = press;
      e.modifiers = mods;
      // Folds capitals to small letters, so 'Z' (90) becomes 90 - 65 + 97 = 122, which is 'z';
      // Shift remains visible in the modifiers.
      e.character = static_cast<char32_t>(base >= 'A' && base <= 'Z' ? base - 'A' + 'a' : base);
      if (callbacks_->onKey) callbacks_->onKey(e);
    }
    return;
  }
  if (press && !text.empty() && !hasControlCharacters(text) && callbacks_->onText) callbacks_->onText(text);
}

void X11Window::focusChanged(bool focused) {
  // The input method has to know whether this window has the focus, so that composition goes to
  // the right place.
  if (ic_) {
    if (focused) {
      XSetICFocus(ic_);
    } else {
      XUnsetICFocus(ic_);
    }
  }
  if (!focused) releaseLock();
  if (callbacks_->onFocus) callbacks_->onFocus(focused);
}

void X11Window::setPointerShape(PointerShape shape) {
  if (shape == pointerShape_) return;
  pointerShape_ = shape;
  Cursor cursor = None;
  if (shape != PointerShape::Arrow) {
    Cursor& made = cursors_[static_cast<int>(shape)];
    // Made on first use and kept until the destructor frees it. A shape other than Arrow and IBeam
    // gets the corner cursor.
    if (made == None) made = XCreateFontCursor(display_, shape == PointerShape::IBeam ? XC_xterm : XC_bottom_right_corner);
    cursor = made;
  }
  // Handed over even during a lock, so unlock() restores the shape chosen last.
  if (lock_) lock_->setWindowCursor(cursor);
  // A lock shows its blank cursor until it ends.
  if (lock_ && lock_->isLocked()) return;
  if (cursor != None) {
    XDefineCursor(display_, window_, cursor);
  } else {
    XUndefineCursor(display_, window_);
  }
  XFlush(display_);
}

void X11Window::releaseLock() {
  // Several events can end the same lock, such as an unmap followed by a focus loss; the owner is
  // told once, after the grab has been released.
  if (!lock_ || !lock_->isLocked()) return;
  lock_->unlock();
  if (callbacks_->onPointerLockLost) callbacks_->onPointerLockLost();
}

}  // namespace varnholt::ui::platform::linux_backend

namespace varnholt::ui::platform {

// The platform's entry point for making windows; it returns null when no display can be opened or
// the window cannot be set up.
std::unique_ptr<Window> createWindow(RunLoop& loop, const WindowOptions& options) {
  return linux_backend::X11Window::create(loop, options);
}

}  // namespace varnholt::ui::platform
