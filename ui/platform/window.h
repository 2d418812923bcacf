#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/platform/clipboard.h"
#include "ui/platform/file_drop.h"
#include "ui/platform/frame.h"
#include "ui/platform/geometry.h"
#include "ui/platform/input_events.h"
#include "ui/platform/pointer_lock.h"
#include "ui/platform/run_loop.h"

namespace varnholt::ui::platform {

// Pointer shapes over the window: the arrow, an I-beam over text and a
// diagonal resize arrow over a resize grip.
enum class PointerShape : std::uint8_t { Arrow, IBeam, ResizeDiagonal };

// Everything the window reports, on the run loop's thread. Every slot may be empty.
struct WindowCallbacks {
  std::function<void()> onRedraw;  // a redraw was requested or the window was exposed
  std::function<void(Size logical)> onResized;
  std::function<void(const PointerEvent&)> onPointer;
  std::function<void(const LockedMotionEvent&)> onLockedMotion;
  std::function<void(const ScrollEvent&)> onScroll;
  std::function<void(const PinchEvent&)> onPinch;
  std::function<void(const KeyEvent&)> onKey;
  std::function<void(const std::string& utf8)> onText;
  std::function<void(bool focused)> onFocus;
  std::function<void()> onPointerLockLost;  // released by the platform, not by unlock()
  std::function<void()> onCloseRequested;   // standalone windows only
};

struct WindowOptions {
  // Native parent (an X11 window id on Linux); 0 opens a standalone top-level window.
  std::uintptr_t parent = 0;
  Size logicalSize{1080, 720};
  // Logical-to-pixel scale; 0 takes the system's (Xft.dpi / 96 on X11).
  double scale = 0.0;
  // An embedded window takes its parent's size whenever the parent is resized.
  bool followParentSize = true;
  std::string title = "Vuru";
};

class Window {
 public:
  virtual ~Window() = default;

  virtual void setCallbacks(WindowCallbacks callbacks) = 0;
  virtual void setFileDropCallbacks(FileDropCallbacks callbacks) = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() const = 0;
  // Whether the window can be seen at all: mapped and every ancestor mapped
  // (a host that hides or unmaps its own window leaves the child mapped but
  // not viewable). May ask the display server, at most a few times a second.
  virtual bool isViewable() { return isVisible(); }

  virtual void setLogicalSize(Size logical) = 0;
  virtual Size logicalSize() const = 0;
  virtual void setScale(double scale) = 0;
  virtual double scale() const = 0;
  virtual PixelSize pixelSize() const = 0;

  // Coalesced: onRedraw runs once on the next run-loop turn.
  virtual void requestRedraw() = 0;
  // Puts the frame on screen now. Returns false when a layer does not fit.
  virtual bool present(const Frame& frame) = 0;

  // Takes the keyboard while the editor takes keys (a text field edits, the
  // preset browser is open); the release hands it back
  // to whoever had it before, unless focus has moved on meanwhile. Releasing
  // without holding the keyboard does nothing.
  virtual void requestKeyboardFocus() = 0;
  virtual void releaseKeyboardFocus() = 0;
  virtual PointerLock& pointerLock() = 0;
  // The shape shown while the pointer is over the window; a pointer lock
  // hides it and brings it back on release.
  virtual void setPointerShape(PointerShape shape) = 0;
  virtual PointerShape pointerShape() const = 0;
  virtual Clipboard& clipboard() = 0;

  // Native handle of this window (an X11 window id on Linux).
  virtual std::uintptr_t nativeHandle() const = 0;
};

// Null when no window can be opened (no display, bad parent).
std::unique_ptr<Window> createWindow(RunLoop& loop, const WindowOptions& options);

}  // namespace varnholt::ui::platform
