#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>

#include "ui/platform/file_drop.h"
#include "ui/platform/linux/x11_atoms.h"

namespace varnholt::ui::platform::linux_backend {

// XDND (version 5) drop target for text/uri-list.
class XdndTarget {
 public:
  static constexpr long kVersion = 5;

  XdndTarget(Display* display, ::Window window, const X11Atoms& atoms,
             std::function<Point(int rootX, int rootY)> rootToLogical);
  ~XdndTarget() { *alive_ = false; }
  XdndTarget(const XdndTarget&) = delete;
  XdndTarget& operator=(const XdndTarget&) = delete;

  void setCallbacks(FileDropCallbacks callbacks) {
    callbacks_ = std::make_shared<const FileDropCallbacks>(std::move(callbacks));
  }
  // XDND client messages and the selection answer of a drop; true when consumed.
  bool handleEvent(const XEvent& event);

 private:
  void onEnter(const XClientMessageEvent& m);
  void onPosition(const XClientMessageEvent& m);
  void onLeave(const XClientMessageEvent& m);
  void onDrop(const XClientMessageEvent& m);
  void onSelection(const XSelectionEvent& s);
  void sendStatus(bool accept);
  void sendFinished(bool accepted);
  void reset();

  Display* display_;
  ::Window window_;
  const X11Atoms& atoms_;
  std::function<Point(int, int)> rootToLogical_;
  std::shared_ptr<const FileDropCallbacks> callbacks_ = std::make_shared<const FileDropCallbacks>();

  ::Window source_ = None;
  long version_ = 0;
  bool offersUris_ = false;
  bool entered_ = false;  // onDragEnter has been called for this drag
  bool accepting_ = false;
  bool dropPending_ = false;
  Point lastPosition_;
  // Cleared on destruction: a callback may destroy the window and this target.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace varnholt::ui::platform::linux_backend
