// The editor as the plug view sees it: a thin facade owning the root view.
// Platform-neutral; on Linux the native window is an X11 window id and the
// editor attaches as a child of an X11 parent, serviced by the host's run loop.
// Threads: every operation on the editor's (host GUI) thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/editor/editor_host_callbacks.h"
#include "ui/platform/canvas2d.h"
#include "ui/platform/run_loop.h"

namespace varnholt::ui {

class RootView;

class VarnholtEditor {
 public:
  // The root view is created outside any window; the callbacks are copied.
  static VarnholtEditor* create(const EditorHostCallbacks& callbacks, float initialScale);
  // Accepts null. Releases the pointer lock, leaves the parent, frees everything.
  static void destroy(VarnholtEditor* editor);

  // The X11 window id while attached, else 0.
  std::uintptr_t nativeWindow() const;
  // Opens the view as a child of `parent` at (0, 0). `loop` services it and
  // must outlive the attachment. False when no window could be opened.
  bool attachToParentWindow(platform::RunLoop& loop, std::uintptr_t parent);
  // Leaves the parent; the view keeps its state and can be attached again.
  void detachFromParent();

  // Host-driven size: fitted and applied without asking the host back.
  void setLogicalSize(int width, int height);
  // The view's size, 1080 x 720 without a view.
  void getLogicalSize(int& width, int& height) const;
  float currentScale() const;
  void requestRedraw();

  // Writes the editor's picture at 2160 x 1440 as a PNG (replaced atomically).
  // False without a view, for an empty path, or when writing fails.
  bool renderOffscreenPng(const std::string& path);
  // Draws the root picture with a fresh panel frame into the caller's canvas
  // (design units, y down).
  void drawLiveSnapshotInFlippedContext(platform::Canvas2D* context);

  RootView* rootView() { return root_.get(); }

 private:
  VarnholtEditor() = default;
  std::unique_ptr<RootView> root_;
};

}  // namespace varnholt::ui
