/*
 * Steps four independent holds by the time since the last update, catching higher peaks and
 * lowering expired ones.
 */
#include "ui/editor/gpu/peak_hold.h"

#include <algorithm>
#include <cmath>

namespace varnholt::ui::gpu {

void PeakHoldBallistics::update(double nowSeconds, const std::array<float, 4>& peaksDb) {
  double dtRaw = nowSeconds - lastFrameTime_;
  if (!std::isfinite(dtRaw)) dtRaw = 0.0;
  const float dt = static_cast<float>(std::clamp(dtRaw, 0.001, 0.1));
  lastFrameTime_ = nowSeconds;
  for (std::size_t i = 0; i < holdDb_.size(); ++i) {
    const float v = peaksDb[i];
    if (v >= holdDb_[i]) {
      holdDb_[i] = v;
      ageSeconds_[i] = 0.0f;
    } else {
      ageSeconds_[i] += dt;
      // After a 50 ms gap an expired hold of -10 dB drops 0.9 dB to -10.9.
      if (ageSeconds_[i] > kHoldSeconds) holdDb_[i] = std::max(holdDb_[i] - kFallDbPerSecond * dt, v);
    }
  }
}

}  // namespace varnholt::ui::gpu
