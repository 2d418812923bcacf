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

#include <emmintrin.h>

#include <bit>
#include <cmath>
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
    const double a = std::fabs(v);  // as v < 0 ? -v : v, up to the sign of zero, which e^-a ignores
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2Hi = 0.6931471803691238;
    constexpr double kLn2Lo = 1.9082149292705877e-10;
    constexpr double kShift = 0x1.8p52;
    const double t = kShift - a * kLog2e;
    const double n = t - kShift;
    const double r = (-a - n * kLn2Hi) - n * kLn2Lo;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double q0 = (1.0 + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0));
    const double q1 = (1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0));
    const double p = (q0 + r4 * q1) + (r4 * r4) * (1.0 / 40320.0);
    // n is in [-49, 0] and sits in the low bits of t; h = 2^-n and 2 h from
    // them, off the chain of the polynomial.
    const double h = std::bit_cast<double>((1023ULL - std::bit_cast<uint64_t>(t)) << 52);
    const double h2 = std::bit_cast<double>((1024ULL - std::bit_cast<uint64_t>(t)) << 52);
    const double s = p / (p + h2);
    const double s2 = s * s;
    const double s4 = s2 * s2;
    const double b0 = (1.0 + s2 * (1.0 / 3.0)) + s4 * (1.0 / 5.0 + s2 * (1.0 / 7.0));
    const double b1 = (1.0 / 9.0 + s2 * (1.0 / 11.0)) + s4 * (1.0 / 13.0);
    const double l1p = 2.0 * s * (b0 + (s4 * s4) * b1);
    const double sigma = (v >= 0.0 ? h : p) / (h + p);
    return {v >= 0.0 ? l1p + v : l1p, sigma};
}

// The exponent split e = 5 q + r of a normal x > 0 with q, r off the
// chain of the polynomial: (e + 1025) / 5 by a multiply and shift (exact
// for every biased exponent), and the scale kPow04Scale[r] 2^(2 q) built by
// adding 2 q to its exponent bits.
inline double pow04Scale(uint64_t biasedExponent) noexcept {
    const uint64_t k = biasedExponent + 3;  // e + 1025, 1025 = 5 * 205
    const uint64_t q = (k * 52429) >> 18;   // k / 5 for k < 2^16
    const uint64_t r = k - 5 * q;
    return std::bit_cast<double>(std::bit_cast<uint64_t>(kPow04Scale[r]) + ((2 * q - 410) << 52));
}

inline double fastPow04(double x) noexcept {
    if (!(x > 1e-18)) return 0.0;
    // Beyond 2^1000 fall back to the shared form (the scaling below would overflow).
    if (!(x < 0x1p1000)) return fast_pow_0_4(x);
    // x > 1e-18 is normal. The mantissa is masked in the vector register
    // (the integer registers would add two transfers to the chain).
    const __m128d mantissa = _mm_and_pd(_mm_set_sd(x), _mm_castsi128_pd(_mm_set1_epi64x(0x000fffffffffffffLL)));
    const double m = _mm_cvtsd_f64(_mm_or_pd(mantissa, _mm_set1_pd(0.5)));
    const double u = (m - 0.75) * (4.0 / 3.0);
    return pow04Poly(u) * pow04Scale(std::bit_cast<uint64_t>(x) >> 52);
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
