#include "ui/editor/gpu/frame_governor.h"

#include <algorithm>
#include <cmath>

namespace varnholt::ui::gpu {

bool drawAtReducedResolution(double fullFrameCpuSeconds, double budgetCores, bool wasReduced) {
  constexpr double kReduceBelowFps = 10.0;
  constexpr double kRestoreAboveFps = 14.0;
  if (!std::isfinite(fullFrameCpuSeconds) || fullFrameCpuSeconds <= 0.0) return false;
  const double fps = budgetCores / fullFrameCpuSeconds;
  return wasReduced ? fps < kRestoreAboveFps : fps < kReduceBelowFps;
}

void FrameGovernor::setVisible(bool visible) {
  if (visible && !visible_) started_ = false;  // due at once
  visible_ = visible;
}

bool FrameGovernor::frameDue(double nowSeconds) const {
  if (!visible_) return false;
  // A little slack so a 16 ms timer still meets a 16.7 ms frame interval.
  return !started_ || nowSeconds + kDueSlackSeconds >= nextFrame_;
}

bool FrameGovernor::idle(double nowSeconds) const {
  return started_ && nowSeconds - lastChange_ >= config_.idleAfterSeconds;
}

double FrameGovernor::interval(double nowSeconds) const {
  const double budget = idle(nowSeconds) ? config_.idleBudgetCores : config_.activeBudgetCores;
  const double fastest = 1.0 / config_.maxFramesPerSecond;
  const double slowest = 1.0 / config_.minFramesPerSecond;
  if (idle(nowSeconds)) {
    // Idle frames only advance the animation clock; the idle budget may
    // slow them below the floor kept for moving sound.
    return std::max(fastest, averageCost_ / budget);
  }
  return std::clamp(averageCost_ / budget, fastest, slowest);
}

void FrameGovernor::frameStarted(double nowSeconds, bool contentChanged) {
  if (contentChanged || !started_) lastChange_ = nowSeconds;
  started_ = true;
  // Scheduled from the previous due time so a steady timer keeps a steady
  // rate, but never further back than one interval (no catch-up bursts).
  const double step = interval(nowSeconds);
  nextFrame_ = std::max(nextFrame_ + step, nowSeconds + step * 0.5);
  if (nextFrame_ > nowSeconds + step) nextFrame_ = nowSeconds + step;
}

void FrameGovernor::reportFrameCost(double cpuSeconds) {
  if (!std::isfinite(cpuSeconds) || cpuSeconds < 0.0) return;
  if (!haveCost_) {
    averageCost_ = cpuSeconds;
    haveCost_ = true;
  } else {
    averageCost_ += config_.costSmoothing * (cpuSeconds - averageCost_);
  }
}

}  // namespace varnholt::ui::gpu
