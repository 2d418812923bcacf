// Bit-identical, call-free forms of softplusWithSlope and fast_pow_0_4 for
// the tube solvers' inner loops. The shared forms go through floor, frexp
// and ldexp, which are library calls on baseline x86-64 and cost more than
// the polynomials themselves. Here the power-of-two scaling is built from
// the exponent bits instead; multiplying by an exact power of two gives the
// same double as ldexp whenever the result is a normal number, which holds
// for every argument range reached below (checked against the shared forms
// in the tests). expCallFree is not tied to a shared form: it serves the
// core's exponential branches to within a few ulp of the library.
#pragma once

#include <bit>
#include <cstdint>

#include "dsp/common/numeric.h"

namespace varnholt::dsp::circuit_math {

// 2^n for n in [-1022, 1023].
inline double exactPow2(int n) noexcept {
    return std::bit_cast<double>(static_cast<uint64_t>(n + 1023) << 52);
}

// floor for |x| < 2^52.
inline double floorSmall(double x) noexcept {
    const double t = static_cast<double>(static_cast<int64_t>(x));
    return t > x ? t - 1.0 : t;
}

inline SoftplusResult softplusWithSlope(double v) noexcept {
    if (v > 34.0) return {v, 1.0};
    if (v < -34.0 || !(v == v)) return {0.0, 0.0};
    const double a = v < 0.0 ? -v : v;
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2Hi = 0.6931471803691238;
    constexpr double kLn2Lo = 1.9082149292705877e-10;
    const double n = floorSmall(0.5 - a * kLog2e);
    const double r = (-a - n * kLn2Hi) - n * kLn2Lo;
    double p = 1.0 + r * (1.0 + r * (1.0 / 2.0 + r * (1.0 / 6.0 + r * (1.0 / 24.0 +
               r * (1.0 / 120.0 + r * (1.0 / 720.0 + r * (1.0 / 5040.0 + r * (1.0 / 40320.0))))))));
    // n is in [-49, 0] and p near 1, so the product is a normal number.
    const double E = p * exactPow2(static_cast<int>(n));
    const double s = E / (E + 2.0);
    const double s2 = s * s;
    const double l1p = 2.0 * s * (1.0 + s2 * (1.0 / 3.0 + s2 * (1.0 / 5.0 + s2 * (1.0 / 7.0 +
                       s2 * (1.0 / 9.0 + s2 * (1.0 / 11.0 + s2 * (1.0 / 13.0)))))));
    if (v >= 0.0) return {l1p + v, 1.0 / (1.0 + E)};
    return {l1p, E / (1.0 + E)};
}

inline double fastPow04(double x) noexcept {
    if (!(x > 1e-18)) return 0.0;
    // Beyond 2^1000 fall back to the shared form (the scaling below would overflow).
    if (!(x < 0x1p1000)) return fast_pow_0_4(x);
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1022;  // x > 1e-18 is normal
    const double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3fe0000000000000ULL);
    const double u = (m - 0.75) * (4.0 / 3.0);
    int q = e / 5;
    int r = e - 5 * q;
    if (r < 0) {
        r += 5;
        q -= 1;
    }
    const double poly = 1.0 + u * (0.4 + u * (-0.12 + u * (0.064 + u * (-0.0416 + u * (0.029952 +
                        u * (-0.0229632 + u * 0.01837056))))));
    return poly * 0.8913012289830093 * kTwoPowR5[r] * exactPow2(2 * q);
}

// e^x for |x| <= 708 without the library call, to within about one ulp:
// x = n ln2 + r with |r| <= ln2/2, e^r by its Taylor series through r^13
// (truncation below 1e-17 relative) in Estrin form, which keeps the chain
// of dependent multiply-adds short. n is rounded by adding 1.5 * 2^52, which
// leaves it in the low bits of the sum: 2^n comes from those bits by an
// integer add and shift, beside the polynomial, instead of a conversion
// chain before it. Arguments beyond +-708 are clamped; NaN passes through.
inline double expCallFree(double x) noexcept {
    if (!(x == x)) return x;
    x = x < -708.0 ? -708.0 : (x > 708.0 ? 708.0 : x);
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2Hi = 0.6931471803691238;
    constexpr double kLn2Lo = 1.9082149292705877e-10;
    constexpr double kRoundShift = 0x1.8p52;
    const double t = x * kLog2e + kRoundShift;
    const double n = t - kRoundShift;
    // |n| <= 1022, so the low twelve bits of t's pattern hold n + 1023 once 1023 is added.
    const double scale = std::bit_cast<double>((std::bit_cast<uint64_t>(t) + 1023) << 52);
    const double r = (x - n * kLn2Hi) - n * kLn2Lo;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double p01 = 1.0 + r;
    const double p23 = 1.0 / 2.0 + r * (1.0 / 6.0);
    const double p45 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const double p67 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const double p89 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const double p1011 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const double p1213 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const double q0 = p01 + r2 * p23;
    const double q1 = p45 + r2 * p67;
    const double q2 = p89 + r2 * p1011;
    const double s0 = q0 + r4 * q1;
    const double s1 = q2 + r4 * p1213;
    return (s0 + r8 * s1) * scale;
}

}  // namespace varnholt::dsp::circuit_math
