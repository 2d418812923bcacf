// Decides when the canvas panel renders its next frame: 60 frames per second
// when frames are cheap, fewer when they would take the editor over its CPU
// budget (software GL), a tighter budget while the picture is idle, none
// while the editor is not visible. GUI thread; pure logic, the clock is passed in.
#pragma once

namespace varnholt::ui::gpu {

struct FrameGovernorConfig {
  double maxFramesPerSecond = 60.0;
  double minFramesPerSecond = 2.0;      // meters and scopes keep moving at any cost
  double activeBudgetCores = 0.25;      // share of one core for frames while the sound moves
  double idleBudgetCores = 0.015;       // same while only the animation clock changes
  double idleAfterSeconds = 1.0;        // unchanged telemetry this long counts as idle
  double costSmoothing = 0.25;          // weight of the newest cost in the running average
};

// Whether frames above 1x are drawn at 1x and scaled up: when a full-size
// frame costing `fullFrameCpuSeconds` would leave fewer than 10 frames a
// second inside the budget; back to full size above 14 (hysteresis).
bool drawAtReducedResolution(double fullFrameCpuSeconds, double budgetCores, bool wasReduced);

class FrameGovernor {
 public:
  explicit FrameGovernor(FrameGovernorConfig config = {}) : config_(config) {}

  // Paused while not visible; becoming visible makes a frame due at once.
  void setVisible(bool visible);
  bool visible() const { return visible_; }

  bool frameDue(double nowSeconds) const;
  // Call when a frame is started; `contentChanged` is false when everything
  // but the animation clock equals the previous frame's.
  void frameStarted(double nowSeconds, bool contentChanged);
  // CPU seconds one frame cost (render, and the 2-D redraw it causes).
  void reportFrameCost(double cpuSeconds);

  bool idle(double nowSeconds) const;
  const FrameGovernorConfig& config() const { return config_; }
  double averageCostSeconds() const { return averageCost_; }
  // Seconds between frames at the current cost and state.
  double interval(double nowSeconds) const;

 private:
  static constexpr double kDueSlackSeconds = 0.004;
  FrameGovernorConfig config_;
  bool visible_ = true;
  bool started_ = false;
  double nextFrame_ = 0.0;
  double lastChange_ = 0.0;
  double averageCost_ = 0.0;
  bool haveCost_ = false;
};

}  // namespace varnholt::ui::gpu
