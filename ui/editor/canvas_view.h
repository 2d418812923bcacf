// The GPU canvas child of the root view: its place in the window, the image
// last rendered for it, and the mouse phases it forwards. What is rendered
// into it is decided by the GPU code that plugs in here.
// Threads: the editor's (host GUI) thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/platform/frame.h"
#include "ui/platform/geometry.h"
#include "ui/platform/input_events.h"

namespace varnholt::ui {

// Mouse phases the canvas forwards: presses, drags and releases of the left
// and right buttons.
enum CanvasMousePhase : int {
  kCanvasLeftPress = 0,
  kCanvasLeftDrag = 1,
  kCanvasLeftRelease = 2,
  kCanvasRightPress = 3,
  kCanvasRightDrag = 4,
  kCanvasRightRelease = 5,
};

class CanvasView {
 public:
  using MouseHandler = std::function<void(const platform::PointerEvent&, int phase)>;

  // Logical rectangle inside the 1080 x 720 design.
  void setFrame(platform::Rect frame) { frame_ = frame; }
  platform::Rect frame() const { return frame_; }

  // Not in a window: no frames are rendered.
  void setPaused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }

  void setMouseHandler(MouseHandler handler) { onMouse_ = std::move(handler); }
  // Turns a press, drag or release of the left or right button into a phase;
  // other events are not the canvas's. True when forwarded.
  bool forwardMouse(const platform::PointerEvent& e);

  // Straight RGBA rows, top row first; empty shows the root layer beneath.
  void setImage(std::vector<std::uint8_t> rgba, platform::PixelSize size);
  // The same without a copy: the pixels belong to the caller and must stay
  // valid until the next setImage/setSharedImage (the render worker's
  // hand-over buffer, which only the GUI thread swaps).
  void setSharedImage(platform::RgbaPixels pixels);
  platform::RgbaPixels image() const { return shared_.data.empty() ? platform::RgbaPixels{pixels_, pixelSize_} : shared_; }
  // Counts every new image, so the root knows the picture changed.
  std::uint64_t imageGeneration() const { return generation_; }

 private:
  platform::Rect frame_;
  bool paused_ = true;
  MouseHandler onMouse_;
  std::vector<std::uint8_t> pixels_;
  platform::PixelSize pixelSize_;
  platform::RgbaPixels shared_;
  std::uint64_t generation_ = 0;
  platform::MouseButton heldButton_ = platform::MouseButton::NoButton;
};

}  // namespace varnholt::ui
