#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

#include "ui/platform/click_counter.h"
#include "ui/platform/linux/x11_atoms.h"
#include "ui/platform/linux/x11_blitter.h"
#include "ui/platform/linux/x11_clipboard.h"
#include "ui/platform/linux/x11_dnd_target.h"
#include "ui/platform/linux/x11_error_trap.h"
#include "ui/platform/linux/x11_pointer_lock.h"
#include "ui/platform/smooth_scroll.h"
#include "ui/platform/window.h"

namespace varnholt::ui::platform::linux_backend {

// A window on its own X connection, serviced through the run loop: the
// connection's descriptor plus a short housekeeping timer.
class X11Window final : public Window {
 public:
  // Null when the display cannot be opened or the parent does not exist.
  static std::unique_ptr<X11Window> create(RunLoop& loop, const WindowOptions& options);
  ~X11Window() override;

  void setCallbacks(WindowCallbacks callbacks) override {
    callbacks_ = std::make_shared<const WindowCallbacks>(std::move(callbacks));
  }
  void setFileDropCallbacks(FileDropCallbacks callbacks) override;
  void show() override;
  void hide() override;
  bool isVisible() const override { return visible_; }
  bool isViewable() override;
  void setLogicalSize(Size logical) override;
  Size logicalSize() const override;
  void setScale(double scale) override;
  double scale() const override { return scale_; }
  PixelSize pixelSize() const override { return pixels_; }
  void requestRedraw() override;
  bool present(const Frame& frame) override;
  void requestKeyboardFocus() override;
  void releaseKeyboardFocus() override;
  void setPointerShape(PointerShape shape) override;
  PointerShape pointerShape() const override { return pointerShape_; }
  PointerLock& pointerLock() override { return *lock_; }
  Clipboard& clipboard() override { return *clipboard_; }
  std::uintptr_t nativeHandle() const override { return window_; }

  Display* display() const { return display_; }
  bool usingSharedMemory() const { return blitter_ && blitter_->usingSharedMemory(); }
  // Handles every event already waiting on the connection. Callbacks may
  // destroy the window; dispatch stops there.
  void processPendingEvents();

 private:
  X11Window(RunLoop& loop, Display* display);
  bool init(const WindowOptions& options);
  void handleEvent(XEvent& event);
  void handleGenericEvent(XGenericEventCookie& cookie);
  void queryScrollAxes();
  void pointerButton(bool press, unsigned button, double x, double y, unsigned state, Time time, bool emulated);
  void pointerMotion(double x, double y, unsigned state, Time time);
  void pointerCrossing(bool enter, double x, double y, unsigned state);
  void key(XKeyEvent& event);
  void focusChanged(bool focused);
  void releaseLock();
  void applyPixelSize(int width, int height);
  void deliverPendingRedraw();
  Point toLogical(double x, double y) const { return {x / scale_, y / scale_}; }

  RunLoop& loop_;
  Display* display_;
  // Protocol errors on this connection (a host window destroyed under us) are
  // counted, never fatal.
  std::unique_ptr<X11ErrorGuard> errorGuard_;
  bool windowGone_ = false;
  ::Window window_ = None;
  ::Window parent_ = None;
  bool embedded_ = false;
  bool followParent_ = false;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Colormap colormap_ = None;
  X11Atoms atoms_;
  RunLoop::HandlerId fdHandler_ = RunLoop::kInvalidHandler;
  RunLoop::HandlerId housekeeping_ = RunLoop::kInvalidHandler;
  RunLoop::HandlerId redrawTimer_ = RunLoop::kInvalidHandler;

  // Shared so that a dispatch keeps the callables alive even if one of them
  // destroys the window (and with it this pointer).
  std::shared_ptr<const WindowCallbacks> callbacks_ = std::make_shared<const WindowCallbacks>();
  std::unique_ptr<X11Blitter> blitter_;
  std::unique_ptr<X11PointerLock> lock_;
  PointerShape pointerShape_ = PointerShape::Arrow;
  Cursor cursors_[3] = {None, None, None};  // made on first use, by shape
  std::unique_ptr<X11Clipboard> clipboard_;
  std::unique_ptr<XdndTarget> dnd_;
  XIM im_ = nullptr;
  XIC ic_ = nullptr;
  // Where the keyboard goes back to after an edit: the focus (a window or
  // PointerRoot) and its revert mode as they were when we took it.
  ::Window focusReturn_ = None;
  int focusReturnRevert_ = RevertToParent;
  bool holdingFocus_ = false;

  int xiOpcode_ = -1;
  bool xiPinch_ = false;
  SmoothScrollTracker scroll_;
  int lastScrollSource_ = -1;
  double lastPinchScale_ = 1.0;

  ClickCounter clicks_;
  int lastClickCount_ = 1;
  unsigned heldButtons_ = 0;  // bit per MouseButton
  Point lastPointerPixels_;
  bool pointerInside_ = false;

  double scale_ = 1.0;
  PixelSize pixels_;
  bool visible_ = false;
  bool viewable_ = false;
  double viewableCheckedAt_ = -1.0;  // media time of the last query
  bool redrawPending_ = false;
  bool presented_ = false;
  Time lastTime_ = CurrentTime;
  // Cleared by the destructor: a callback may destroy the window mid-dispatch.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace varnholt::ui::platform::linux_backend
