/*
 * Translates pointer events into canvas phases and holds the image to show. The image comes either
 * from owned bytes or from a borrowed view; each setter empties the other source, because image()
 * prefers a non-empty shared view.
 */
#include "ui/editor/canvas_view.h"

namespace varnholt::ui {

using platform::MouseButton;
using platform::PointerEventKind;

bool CanvasView::forwardMouse(const platform::PointerEvent& e) {
  int phase = -1;
  switch (e.kind) {
    case PointerEventKind::Down:
      if (e.button == MouseButton::Left) phase = kCanvasLeftPress;
      if (e.button == MouseButton::Right) phase = kCanvasRightPress;
      if (phase >= 0) heldButton_ = e.button;
      break;
    case PointerEventKind::Drag:
      // A drag belongs to the button that pressed on the canvas.
      if (heldButton_ == MouseButton::Left) phase = kCanvasLeftDrag;
      if (heldButton_ == MouseButton::Right) phase = kCanvasRightDrag;
      break;
    case PointerEventKind::Up:
      if (e.button == MouseButton::Left) phase = kCanvasLeftRelease;
      if (e.button == MouseButton::Right) phase = kCanvasRightRelease;
      if (e.button == heldButton_) heldButton_ = MouseButton::NoButton;
      break;
    default:
      break;
  }
  if (phase < 0) return false;
  if (onMouse_) onMouse_(e, phase);
  return true;
}

void CanvasView::setSharedImage(platform::RgbaPixels pixels) {
  pixels_.clear();
  pixelSize_ = {};
  shared_ = pixels.data.empty() ? platform::RgbaPixels{} : pixels;
  // Counted even when the image is cleared, since that changes the picture too.
  ++generation_;
}

void CanvasView::setImage(std::vector<std::uint8_t> rgba, platform::PixelSize size) {
  shared_ = {};
  pixels_ = std::move(rgba);
  // Tests pixels_ because rgba has just been moved from.
  pixelSize_ = pixels_.empty() ? platform::PixelSize{} : size;
  ++generation_;
}

}  // namespace varnholt::ui
