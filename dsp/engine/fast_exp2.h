// 2^x by a quartic polynomial on the fraction and an exact power of two.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace varnholt::dsp {

// Intended for the modest ranges of modulation (|x| up to a few octaves).
inline double fastExp2(double x) noexcept {
    const double n = std::floor(x);
    const double t = x - n;
    const double p =
        1.0 + t * (0.6931471805599453 +
                   t * (0.2402265069591007 + t * (0.0538110832820721 + t * 0.0128152291988819)));
    if (!(n >= -1023.0 && n <= 1023.0)) return n > 0.0 ? HUGE_VAL : 0.0;  // also NaN -> 0
    // Exact 2^n straight from the exponent bits while it is a normal double;
    // a product with it rounds exactly as the quotient by 2^-n would.
    if (n >= -1022.0) return p * std::bit_cast<double>(static_cast<uint64_t>(n + 1023.0) << 52);
    return p / std::bit_cast<double>(uint64_t{2046} << 52);  // n = -1023: 2^-1023 is subnormal
}

}  // namespace varnholt::dsp
