// 2^x by a quartic polynomial on the fraction and an exact power of two.
#pragma once

#include <cmath>

namespace varnholt::dsp {

// Intended for the modest ranges of modulation (|x| up to a few octaves).
inline double fastExp2(double x) noexcept {
    const double n = std::floor(x);
    const double t = x - n;
    const double p =
        1.0 + t * (0.6931471805599453 +
                   t * (0.2402265069591007 + t * (0.0538110832820721 + t * 0.0128152291988819)));
    if (!(n >= -1023.0 && n <= 1023.0)) return n > 0.0 ? HUGE_VAL : 0.0;  // also NaN -> 0
    const double scale = std::ldexp(1.0, static_cast<int>(n < 0.0 ? -n : n));  // exact 2^|n|
    return n >= 0.0 ? p * scale : p / scale;
}

}  // namespace varnholt::dsp
