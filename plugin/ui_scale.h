// The editor scale factor as every writer stores it.
#pragma once

#include <cmath>

namespace varnholt::plugin {

inline constexpr float kMinUiScale = 0.75f;
inline constexpr float kMaxUiScale = 2.0f;

// Non-finite becomes 1, then clamped to 0.75..2.0.
inline float sanitizeUiScale(float scale) noexcept {
    if (!std::isfinite(scale)) return 1.0f;
    return scale < kMinUiScale ? kMinUiScale : (scale > kMaxUiScale ? kMaxUiScale : scale);
}

}  // namespace varnholt::plugin
