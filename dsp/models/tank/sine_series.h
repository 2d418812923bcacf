// sin(k*theta) for k = 0..count-1 by the Chebyshev recurrence: one cosine and
// one sine instead of count library calls. Its error grows about linearly in
// k, far below float resolution for the few hundred terms the tank needs.
#pragma once

#include <cmath>

namespace varnholt::dsp {

inline void sineSeries(double theta, int count, double* out) noexcept {
    if (count < 1) return;
    const double c2 = 2.0 * std::cos(theta);
    out[0] = 0.0;
    if (count > 1) out[1] = std::sin(theta);
    for (int k = 2; k < count; ++k) out[k] = c2 * out[k - 1] - out[k - 2];
}

}  // namespace varnholt::dsp
