// Numeric helpers shared by the engine, the physical models and the plug-in.
// Later figures depend on these exact forms, so the library functions are
// deliberately not substituted.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

namespace varnholt::dsp {

template <typename T>
constexpr T clampValue(T v, T lo, T hi) noexcept {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Nearest integer, halves away from zero. Non-finite input gives 0.
// std::round is exact; floor(x + 0.5) is not (0.49999999999999994 + 0.5
// rounds up to 1, and odd integers above 2^52 move by one).
inline double roundHalfAway(double x) noexcept {
    if (!std::isfinite(x)) return 0.0;
    return std::round(x);
}

// Nearest integer as int32, saturating at the type's limits.
inline int32_t roundHalfAwayToInt(double x) noexcept {
    const double r = roundHalfAway(x);
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// Padé (7,6) tanh inside |x| <= 4.8, exact exponential form outside.
inline double tanhPade(double x) noexcept {
    if (x > 4.8) {
        const double e = std::exp(-2.0 * (x < 20.0 ? x : 20.0));
        return (1.0 - e) / (1.0 + e);
    }
    if (x < -4.8) {
        const double e = std::exp(2.0 * (x > -20.0 ? x : -20.0));
        return -(1.0 - e) / (1.0 + e);
    }
    const double x2 = x * x;
    const double num = x * (34459425.0 + x2 * (4729725.0 + x2 * (135135.0 + x2 * (990.0 + x2))));
    const double den = 34459425.0 + x2 * (16216200.0 + x2 * (945945.0 + x2 * (13860.0 + 45.0 * x2)));
    return num / den;
}

// sin(2 pi t) for a phase t in [0, 1], without a library call: the phase is
// folded to a quarter turn around zero (the subtractions are exact there)
// and the odd Taylor series runs to x^21, whose truncation at pi/2 is far
// below an ulp. Agrees with std::sin to a few ulp of 1.
inline double sinTwoPi(double t) noexcept {
    constexpr double kTwoPi = 6.283185307179586;
    double r = t - 0.5;  // sin(2 pi t) = -sin(2 pi r)
    if (r > 0.25) r = 0.5 - r;
    if (r < -0.25) r = -0.5 - r;
    const double x = kTwoPi * r;
    const double x2 = x * x;
    double p = -1.0 / 51090942171709440000.0;
    p = p * x2 + 1.0 / 121645100408832000.0;
    p = p * x2 - 1.0 / 355687428096000.0;
    p = p * x2 + 1.0 / 1307674368000.0;
    p = p * x2 - 1.0 / 6227020800.0;
    p = p * x2 + 1.0 / 39916800.0;
    p = p * x2 - 1.0 / 362880.0;
    p = p * x2 + 1.0 / 5040.0;
    p = p * x2 - 1.0 / 120.0;
    p = p * x2 + 1.0 / 6.0;
    return -(x - x * x2 * p);
}

// Padé tangent for small positive arguments (up to about 0.44*pi).
inline double tanPade(double t) noexcept {
    const double t2 = t * t;
    return t * (135135.0 - 17325.0 * t2 + 378.0 * t2 * t2 - t2 * t2 * t2) /
           (135135.0 - 62370.0 * t2 + 3150.0 * t2 * t2 - 28.0 * t2 * t2 * t2);
}

struct SoftplusResult {
    double sp;     // ln(1 + e^v)
    double sigma;  // 1 / (1 + e^-v), the derivative of sp
};

// Softplus and its slope without libm: e^-|v| = p 2^n by range reduction and
// a degree-8 Taylor polynomial p, log1p by the atanh series. Both
// polynomials run in Estrin form and the scaling by 2^n is folded into the
// divisions (s = E / (E + 2) = p / (p + 2^(1-n)), exact as long as every
// value stays normal, which holds for n in [-49, 0]), so the chain of
// dependent operations stays short: the solvers call this once per step.
inline SoftplusResult softplusWithSlope(double v) noexcept {
    if (v > 34.0) return {v, 1.0};
    if (v < -34.0 || !(v == v)) return {0.0, 0.0};
    const double a = std::fabs(v);
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2Hi = 0.6931471803691238;
    constexpr double kLn2Lo = 1.9082149292705877e-10;
    // n = -a log2(e) rounded to nearest: adding 1.5 * 2^52 rounds away the fraction.
    constexpr double kShift = 0x1.8p52;
    const double n = (kShift - a * kLog2e) - kShift;
    const double r = (-a - n * kLn2Hi) - n * kLn2Lo;
    // e^r through r^8/8!.
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double q0 = (1.0 + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0));
    const double q1 = (1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0));
    const double p = (q0 + r4 * q1) + (r4 * r4) * (1.0 / 40320.0);
    const double h = std::ldexp(1.0, -static_cast<int>(n));  // E = p / h
    const double s = p / (p + 2.0 * h);
    const double s2 = s * s;
    const double s4 = s2 * s2;
    const double b0 = (1.0 + s2 * (1.0 / 3.0)) + s4 * (1.0 / 5.0 + s2 * (1.0 / 7.0));
    const double b1 = (1.0 / 9.0 + s2 * (1.0 / 11.0)) + s4 * (1.0 / 13.0);
    const double l1p = 2.0 * s * (b0 + (s4 * s4) * b1);
    const double sigma = (v >= 0.0 ? h : p) / (h + p);  // 1 / (1 + E) or E / (1 + E)
    return {v >= 0.0 ? l1p + v : l1p, sigma};
}

// 2^(0.4 r) for r = 0..4.
inline constexpr double kTwoPowR5[5] = {1.0, 1.3195079107728942, 1.7411011265922482,
                                        2.2973967099940698, 3.0314331330207964};

// The polynomial's normalisation times 2^(0.4 r).
inline constexpr double kPow04Scale[5] = {
    0.8913012289830093 * kTwoPowR5[0], 0.8913012289830093 * kTwoPowR5[1], 0.8913012289830093 * kTwoPowR5[2],
    0.8913012289830093 * kTwoPowR5[3], 0.8913012289830093 * kTwoPowR5[4]};

// The polynomial in u = (m - 0.75) * 4/3 for (m / 0.75)^0.4, Estrin form.
inline double pow04Poly(double u) noexcept {
    const double u2 = u * u;
    const double q0 = (1.0 + u * 0.4) + u2 * (-0.12 + u * 0.064);
    const double q1 = (-0.0416 + u * 0.029952) + u2 * (-0.0229632 + u * 0.01837056);
    return q0 + (u2 * u2) * q1;
}

// x^0.4 for x > 0 without the library power; callers map x <= 1e-18 to 0.
// x = m 2^e with e = 5 q + r gives x^0.4 = m^0.4 2^(0.4 r) 2^(2 q).
inline double fast_pow_0_4(double x) noexcept {
    if (!(x > 1e-18)) return 0.0;
    int e = 0;
    const double m = std::frexp(x, &e);  // m in [0.5, 1)
    const double u = (m - 0.75) * (4.0 / 3.0);
    int q = e / 5;
    int r = e - 5 * q;
    if (r < 0) { r += 5; q -= 1; }
    return pow04Poly(u) * std::ldexp(kPow04Scale[r], 2 * q);
}

}  // namespace varnholt::dsp
