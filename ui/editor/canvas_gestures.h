// Gestures on the tank picture (the left 57.5 % of the GPU canvas): a press
// strikes and bows, a right press or Alt damps with a finger, Shift in plate
// mode drags the nearer pickup. Positions sent out are fractions of the tank
// picture, x to the right and y downwards, kept 0.02 away from the edges.
// Threads: the editor's (host GUI) thread.
#pragma once

#include <cstdint>

#include "ui/editor/editor_host_callbacks.h"
#include "ui/platform/geometry.h"

namespace varnholt::ui {

enum class CanvasGesture : int { Idle = 0, StrikeAndBow = 1, Damp = 2, MoveLeftPickup = 3, MoveRightPickup = 4 };

struct PickupPositions {
  double xL = 0.3, yL = 0.5, xR = 0.7, yR = 0.5;  // fractions of the plate
};

class CanvasGestures {
 public:
  // One mouse phase (CanvasMousePhase) at `local`, in logical units from the
  // canvas's top-left corner; `canvasSize` the canvas's logical size.
  // `routingMode` is parameter 0 rounded; `pickups` those of the last telemetry.
  void handle(const EditorHostCallbacks& cb, int phase, platform::Point local, platform::Size canvasSize,
              std::uint32_t modifiers, int routingMode, const PickupPositions& pickups);
  CanvasGesture gesture() const { return gesture_; }

 private:
  CanvasGesture gesture_ = CanvasGesture::Idle;
  PickupPositions pickups_;  // as they were at the press
};

}  // namespace varnholt::ui
