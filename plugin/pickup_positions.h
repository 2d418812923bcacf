// Stereo pickup coordinates on the tank: defaults and the allowed range.
#pragma once

#include <cmath>

namespace varnholt::plugin {

inline constexpr double kDefaultPickupXL = 0.68;
inline constexpr double kDefaultPickupYL = 0.34;
inline constexpr double kDefaultPickupXR = 0.32;
inline constexpr double kDefaultPickupYR = 0.71;

inline constexpr double kPickupMin = 0.05;
inline constexpr double kPickupMax = 0.95;

// Clamps a coordinate into the pickup range; a non-finite one becomes `fallback`.
inline double clampPickup(double v, double fallback) noexcept {
    if (!std::isfinite(v)) return fallback;
    return v < kPickupMin ? kPickupMin : (v > kPickupMax ? kPickupMax : v);
}

}  // namespace varnholt::plugin
