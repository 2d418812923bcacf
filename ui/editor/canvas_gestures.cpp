/*
 * Turns canvas mouse phases into host callbacks for plucking, bowing, damping and moving pickups.
 * A press chooses the gesture and stores it in gesture_; later left drags follow that choice, and
 * a release ends it. Callbacks are optional, so each is tested before the call. Two coordinate
 * systems are in play: x and y are fractions of the tank picture, u and v fractions of the plate
 * inside it.
 */
#include "ui/editor/canvas_gestures.h"

#include <algorithm>
#include <cmath>

#include "ui/editor/canvas_view.h"
#include "ui/editor/layout.h"
#include "ui/platform/input_events.h"

namespace varnholt::ui {

namespace {

constexpr double kPluckStrength = 2.2;

// std::clamp would let a NaN through, so non-finite values are sent to the centre.
double clampEdge(double v) { return std::isfinite(v) ? std::clamp(v, 0.02, 0.98) : 0.5; }
double clampPickup(double v) { return std::isfinite(v) ? std::clamp(v, 0.05, 0.95) : 0.5; }

}  // namespace

void CanvasGestures::handle(const EditorHostCallbacks& cb, int phase, platform::Point local,
                            platform::Size canvasSize, std::uint32_t modifiers, int routingMode,
                            const PickupPositions& pickups) {
  // The floor of 1 keeps the divisions below defined for an empty canvas.
  const double w = std::max(canvasSize.width * static_cast<double>(layout::kTankWidthFraction), 1.0);
  const double h = std::max(canvasSize.height, 1.0);
  const double rawX = local.x / w;
  const double x = clampEdge(rawX);
  const double y = clampEdge(local.y / h);
  const bool option = (modifiers & platform::kModOption) != 0;
  const bool right = phase == kCanvasRightPress || phase == kCanvasRightDrag;

  // A left press on the meters or the scope is not the tank's.
  if (phase == kCanvasLeftPress && rawX > 1.02) return;

  switch (phase) {
    case kCanvasLeftPress:
    case kCanvasLeftDrag:
    case kCanvasRightPress:
    case kCanvasRightDrag: {
      // Tested on each press and drag, so pressing Alt during a left drag switches it to damping.
      if (right || option) {
        gesture_ = CanvasGesture::Damp;
        if (cb.onFingerDamp) cb.onFingerDamp(true, x, y);
        return;
      }
      // The plate spans 0.045 to 0.955 of the picture's width: x = 0.5 gives u = 0.5, while x =
      // 0.02 gives about -0.03 and is raised to 0.05.
      const double u = clampPickup((x - 0.045) / 0.91);
      const double v = clampPickup((y - 0.065) / 0.87);
      if (phase == kCanvasLeftPress) {
        if ((modifiers & platform::kModShift) != 0 && routingMode == 2) {
          // Drags work from this copy, so the pickup not being moved keeps its position from the
          // press.
          pickups_ = pickups;
          const double dl = std::hypot(u - pickups.xL, v - pickups.yL);
          const double dr = std::hypot(u - pickups.xR, v - pickups.yR);
          // With pickups at 0.3 and 0.7 and a press at u = 0.6 on their line, the right one wins
          // at 0.1 against 0.3; a tie goes to the left. Nothing moves until the first drag.
          gesture_ = dr < dl ? CanvasGesture::MoveRightPickup : CanvasGesture::MoveLeftPickup;
          return;
        }
        gesture_ = CanvasGesture::StrikeAndBow;
        if (cb.onPluck) cb.onPluck(x, y, kPluckStrength);
        if (cb.onBow) cb.onBow(true, x, y);
        return;
      }
      // A left drag continues what the press began.
      if (gesture_ == CanvasGesture::StrikeAndBow) {
        if (cb.onBow) cb.onBow(true, x, y);
      } else if (gesture_ == CanvasGesture::MoveLeftPickup) {
        if (cb.onMovePickups) cb.onMovePickups(u, v, pickups_.xR, pickups_.yR);
        pickups_.xL = u;
        pickups_.yL = v;
      } else if (gesture_ == CanvasGesture::MoveRightPickup) {
        if (cb.onMovePickups) cb.onMovePickups(pickups_.xL, pickups_.yL, u, v);
        pickups_.xR = u;
        pickups_.yR = v;
      }
      return;
    }
    case kCanvasLeftRelease:
    case kCanvasRightRelease:
      // Both are ended whatever the gesture, since a bow that turned into damping has started
      // both.
      if (cb.onBow) cb.onBow(false, x, y);
      if (cb.onFingerDamp) cb.onFingerDamp(false, x, y);
      gesture_ = CanvasGesture::Idle;
      return;
    default:
      return;
  }
}

}  // namespace varnholt::ui
