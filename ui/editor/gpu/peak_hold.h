// Peak-hold levels of the four meters (input L/R, output L/R). GUI thread.
#pragma once

#include <array>

namespace varnholt::ui::gpu {

class PeakHoldBallistics {
 public:
  static constexpr float kFloorDb = -90.0f;
  static constexpr float kHoldSeconds = 1.15f;
  static constexpr float kFallDbPerSecond = 18.0f;

  explicit PeakHoldBallistics(double nowSeconds) : lastFrameTime_(nowSeconds) {}

  // A hold rises at once to a higher peak, stays kHoldSeconds, then falls at
  // kFallDbPerSecond, never below the live peak. Frame gaps count 1 ms..100 ms.
  // Order: input L, input R, output L, output R.
  void update(double nowSeconds, const std::array<float, 4>& peaksDb);

  const std::array<float, 4>& holdsDb() const { return holdDb_; }
  const std::array<float, 4>& agesSeconds() const { return ageSeconds_; }

 private:
  double lastFrameTime_;
  std::array<float, 4> holdDb_{kFloorDb, kFloorDb, kFloorDb, kFloorDb};
  std::array<float, 4> ageSeconds_{};
};

}  // namespace varnholt::ui::gpu
