// Lane types for the circuit kernels. Each kernel is written once over a
// lane type T: double for one channel, Pair (two doubles in one SSE2
// register) for the engine's left and right channels together. Comparisons
// give a mask (bool, or a vector of all-ones / all-zero lanes), `m ? a : b`
// selects per lane, and the helpers below have one overload per lane type.
// The two-lane forms run the same operations in the same order as the
// scalar ones, so each lane's result is the scalar result bit for bit
// (the AVX2/FMA build contracts both alike only to rounding).
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "dsp/common/numeric.h"
#include "dsp/models/circuit/circuit_fast_math.h"
#include "dsp/models/circuit/circuit_kernel_isa.h"

namespace varnholt::dsp::lanes {

// Two doubles in one SSE2 register (__m128d without its aliasing attribute,
// so it can be a template argument).
typedef double Pair __attribute__((vector_size(16)));
using PairMask = decltype(Pair{} < Pair{});

template <class T>
using MaskOf = std::conditional_t<std::is_same_v<T, double>, bool, PairMask>;

template <class T>
VURU_CIRCUIT_INLINE T splat(double c) noexcept {
    return T{} + c;
}

template <class T>
VURU_CIRCUIT_INLINE MaskOf<T> maskAll(bool b) noexcept {
    if constexpr (std::is_same_v<T, double>) {
        return b;
    } else {
        return b ? (Pair{} == Pair{}) : (Pair{} != Pair{});
    }
}

VURU_CIRCUIT_INLINE PairMask join(bool a, bool b) noexcept {
    return PairMask{a ? -1L : 0L, b ? -1L : 0L};
}
VURU_CIRCUIT_INLINE Pair join(double a, double b) noexcept { return Pair{a, b}; }

VURU_CIRCUIT_INLINE bool any(bool m) noexcept { return m; }
VURU_CIRCUIT_INLINE bool all(bool m) noexcept { return m; }
VURU_CIRCUIT_INLINE bool any(PairMask m) noexcept { return _mm_movemask_pd(reinterpret_cast<Pair>(m)) != 0; }
VURU_CIRCUIT_INLINE bool all(PairMask m) noexcept { return _mm_movemask_pd(reinterpret_cast<Pair>(m)) == 3; }
VURU_CIRCUIT_INLINE bool lane(bool m, int) noexcept { return m; }
VURU_CIRCUIT_INLINE bool lane(PairMask m, int i) noexcept { return m[i] != 0; }
VURU_CIRCUIT_INLINE double lane(double v, int) noexcept { return v; }
VURU_CIRCUIT_INLINE double lane(Pair v, int i) noexcept { return v[i]; }

VURU_CIRCUIT_INLINE double abs(double x) noexcept { return std::fabs(x); }
VURU_CIRCUIT_INLINE Pair abs(Pair x) noexcept { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
VURU_CIRCUIT_INLINE double sqrt(double x) noexcept { return std::sqrt(x); }
VURU_CIRCUIT_INLINE Pair sqrt(Pair x) noexcept { return _mm_sqrt_pd(x); }

// clampValue per lane, NaN passing through as there.
VURU_CIRCUIT_INLINE double clamp(double v, double lo, double hi) noexcept { return clampValue(v, lo, hi); }
VURU_CIRCUIT_INLINE Pair clamp(Pair v, double lo, double hi) noexcept {
    return _mm_min_pd(_mm_set1_pd(hi), _mm_max_pd(_mm_set1_pd(lo), v));
}

// Returns x, rounded: keeps the compiler from fusing the multiply that made
// it into a later add, so every caller sees the same value whether or not
// its context would allow the fused form (the element functions of a model
// must reproduce what its solver stored, on the FMA kernel too).
template <class T>
VURU_CIRCUIT_INLINE T rounded(T x) noexcept {
    asm("" : "+x"(x));
    return x;
}

// x > 0 ? x : 0 (NaN gives 0), one instruction on lanes.
VURU_CIRCUIT_INLINE double positivePart(double x) noexcept { return x > 0.0 ? x : 0.0; }
VURU_CIRCUIT_INLINE Pair positivePart(Pair x) noexcept { return _mm_max_pd(x, Pair{}); }

// m ? 0 : x.
VURU_CIRCUIT_INLINE double zeroWhere(bool m, double x) noexcept { return m ? 0.0 : x; }
VURU_CIRCUIT_INLINE Pair zeroWhere(PairMask m, Pair x) noexcept {
    return _mm_andnot_pd(reinterpret_cast<Pair>(m), x);
}

VURU_CIRCUIT_INLINE double finiteOrZero(double x) noexcept { return std::isfinite(x) ? x : 0.0; }
VURU_CIRCUIT_INLINE Pair finiteOrZero(Pair x) noexcept {
    return abs(x) < splat<Pair>(INFINITY) ? x : Pair{};
}

// tanhPade per lane; the exponential tails run lane by lane when reached.
VURU_CIRCUIT_INLINE double tanhPade(double x) noexcept { return dsp::tanhPade(x); }
VURU_CIRCUIT_INLINE Pair tanhPade(Pair x) noexcept {
    if (!all(abs(x) <= 4.8)) [[unlikely]]
        return Pair{dsp::tanhPade(x[0]), dsp::tanhPade(x[1])};
    const Pair x2 = x * x;
    const Pair num = x * (34459425.0 + x2 * (4729725.0 + x2 * (135135.0 + x2 * (990.0 + x2))));
    const Pair den = 34459425.0 + x2 * (16216200.0 + x2 * (945945.0 + x2 * (13860.0 + 45.0 * x2)));
    return num / den;
}

namespace detail {

// floor for |x| < 2^31, as circuit_math::floorSmall.
VURU_CIRCUIT_INLINE Pair floorSmall(Pair x) noexcept {
    const Pair t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    return t > x ? t - 1.0 : t;
}

// 2^n for integral n in [-1022, 1023].
VURU_CIRCUIT_INLINE Pair exactPow2(Pair n) noexcept {
    const __m128i e = _mm_add_epi32(_mm_cvttpd_epi32(n), _mm_set1_epi32(1023));
    return _mm_castsi128_pd(_mm_slli_epi64(_mm_unpacklo_epi32(e, _mm_setzero_si128()), 52));
}

}  // namespace detail

// circuit_math::expCallFree per lane.
VURU_CIRCUIT_INLINE double expCallFree(double x) noexcept { return circuit_math::expCallFree(x); }
VURU_CIRCUIT_INLINE Pair expCallFree(Pair x) noexcept {
    const auto isNan = x != x;
    const Pair xc = clamp(isNan ? Pair{} : x, -708.0, 708.0);
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2Hi = 0.6931471803691238;
    constexpr double kLn2Lo = 1.9082149292705877e-10;
    constexpr double kRoundShift = 0x1.8p52;
    const Pair t = xc * kLog2e + kRoundShift;
    const Pair n = t - kRoundShift;
    const Pair scale = _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(_mm_castpd_si128(t), _mm_set1_epi64x(1023)), 52));
    const Pair r = (xc - n * kLn2Hi) - n * kLn2Lo;
    const Pair r2 = r * r;
    const Pair r4 = r2 * r2;
    const Pair r8 = r4 * r4;
    const Pair p01 = 1.0 + r;
    const Pair p23 = 1.0 / 2.0 + r * (1.0 / 6.0);
    const Pair p45 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const Pair p67 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const Pair p89 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const Pair p1011 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const Pair p1213 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const Pair q0 = p01 + r2 * p23;
    const Pair q1 = p45 + r2 * p67;
    const Pair q2 = p89 + r2 * p1011;
    const Pair s0 = q0 + r4 * q1;
    const Pair s1 = q2 + r4 * p1213;
    const Pair y = (s0 + r8 * s1) * scale;
    return isNan ? x : y;
}

namespace detail {

// log on [1, 2) in 256 intervals [c, c + 1/256), c = 1 + j/256: 1/c and
// log(c) as a sum of two doubles (the first interval's c is 1, so a
// logarithm near 0 is its polynomial alone, with no cancellation).
struct LogInterval {
    double inverse;
    double logHi;
    double logLo;
    double unused;  // one entry per 32 bytes, never across two cache lines
};

struct alignas(64) LogIntervals {
    LogInterval at[256];
};

// log c = 2 atanh((c - 1) / (c + 1)) in extended precision; with
// |s| <= 1/3 the series has converged far below a double's last bit after
// 30 terms. Built at compile time, so the table is ready before any code runs.
constexpr LogIntervals makeLogIntervals() noexcept {
    LogIntervals t{};
    for (int j = 0; j < 256; ++j) {
        const long double c = 1.0L + j / 256.0L;
        const long double s = (c - 1.0L) / (c + 1.0L);
        long double term = s;
        long double sum = 0.0L;
        for (int k = 0; k < 30; ++k) {
            sum += term / (2 * k + 1);
            term *= s * s;
        }
        const long double l = 2.0L * sum;
        const double hi = static_cast<double>(l);
        t.at[j] = {1.0 / static_cast<double>(c), hi, static_cast<double>(l - hi), 0.0};
    }
    return t;
}

inline constexpr LogIntervals kLogIntervals = makeLogIntervals();

// y = 2^k m for normal y >= 1: k, m in [1, 2), the start c of m's interval
// (m - c is exact) and that interval's entry.
VURU_CIRCUIT_INLINE void splitLog(double y, double& k, double& m, double& c, double& inverse, double& logHi,
                                  double& logLo) noexcept {
    const uint64_t bits = std::bit_cast<uint64_t>(y);
    const LogInterval& e = kLogIntervals.at[(bits >> 44) & 255];
    k = static_cast<double>(static_cast<int>(bits >> 52) - 1023);
    m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    c = std::bit_cast<double>((bits & 0x000ff00000000000ULL) | 0x3ff0000000000000ULL);
    inverse = e.inverse;
    logHi = e.logHi;
    logLo = e.logLo;
}
VURU_CIRCUIT_INLINE void splitLog(Pair y, Pair& k, Pair& m, Pair& c, Pair& inverse, Pair& logHi,
                                  Pair& logLo) noexcept {
    const __m128i bits = _mm_castpd_si128(y);
    const __m128i index = _mm_and_si128(_mm_srli_epi64(bits, 44), _mm_set1_epi64x(255));
    const LogInterval& e0 = kLogIntervals.at[_mm_cvtsi128_si64(index)];
    const LogInterval& e1 = kLogIntervals.at[_mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index))];
    const __m128i biased = _mm_srli_epi64(bits, 52);  // sign is clear
    k = _mm_cvtepi32_pd(_mm_shuffle_epi32(biased, _MM_SHUFFLE(3, 1, 2, 0))) - 1023.0;
    const __m128i one = _mm_set1_epi64x(0x3ff0000000000000LL);
    m = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi64x(0x000fffffffffffffLL)), one));
    c = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi64x(0x000ff00000000000LL)), one));
    inverse = Pair{e0.inverse, e1.inverse};
    logHi = Pair{e0.logHi, e1.logHi};
    logLo = Pair{e0.logLo, e1.logLo};
}

}  // namespace detail

template <class T>
struct AsinhWithRoot {
    T value;
    T root;  // sqrt(1 + x^2), which the derivative 1 / sqrt(1 + x^2) can reuse
};

// asinh to within a few ulp without the library, the same on every lane
// type: asinh|x| = log1p(z) for z = |x| + x^2 / (1 + sqrt(1 + x^2)). The
// logarithm of y = 1 + z = 2^k m is k ln2 + log(c) + log1p((m - c) / c)
// with c from a table of 256 intervals, so 0 <= (m - c) / c < 2^-8 and the
// series through the seventh power suffices; what y's roundings lost is
// carried as a first-order correction.
template <class T>
VURU_CIRCUIT_INLINE AsinhWithRoot<T> asinhWithRoot(T x) noexcept {
    const T a = abs(x);
    const T a2 = a * a;
    const T root = sqrt(1.0 + a2);
    // y straight from the root, so the logarithm need not wait for the
    // division; z without the cancellation of root - 1, and z - (y - 1)
    // (both subtractions exact), follow beside it.
    const T y = a + root;
    const T z = a + a2 / (1.0 + root);
    const T lost = z - (y - 1.0);
    T k{}, m{}, c{}, inverse{}, logHi{}, logLo{};
    detail::splitLog(y, k, m, c, inverse, logHi, logLo);
    const T t = (m - c) * inverse;
    const T t2 = t * t;
    const T t4 = t2 * t2;
    // log1p(t) = t + t^2 (-1/2 + t/3 - t^2/4 + t^3/5 - t^4/6 + t^5/7), in Estrin pairs.
    const T p01 = -1.0 / 2.0 + t * (1.0 / 3.0);
    const T p23 = -1.0 / 4.0 + t * (1.0 / 5.0);
    const T p45 = -1.0 / 6.0 + t * (1.0 / 7.0);
    const T series = t + t2 * ((p01 + t2 * p23) + t4 * p45);
    constexpr double kLn2Hi = 0.6931471803691238;
    constexpr double kLn2Lo = 1.9082149292705877e-10;
    const T r = (k * kLn2Hi + logHi) + (series + (k * kLn2Lo + logLo + lost / y));
    return {x < 0.0 ? -r : r, root};
}

template <class T>
VURU_CIRCUIT_INLINE T asinhCallFree(T x) noexcept {
    return asinhWithRoot(x).value;
}

template <class T>
struct Softplus {
    T sp;
    T sigma;
};

// circuit_math::softplusWithSlope per lane.
VURU_CIRCUIT_INLINE Softplus<double> softplusWithSlope(double v) noexcept {
    const SoftplusResult r = circuit_math::softplusWithSlope(v);
    return {r.sp, r.sigma};
}
VURU_CIRCUIT_INLINE Softplus<Pair> softplusWithSlope(Pair v) noexcept {
    const Pair a = _mm_min_pd(abs(v), _mm_set1_pd(34.0));  // NaN lanes compute on 34
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2Hi = 0.6931471803691238;
    constexpr double kLn2Lo = 1.9082149292705877e-10;
    constexpr double kShift = 0x1.8p52;
    const Pair t = kShift - a * kLog2e;
    const Pair n = t - kShift;
    const Pair r = (-a - n * kLn2Hi) - n * kLn2Lo;
    const Pair r2 = r * r;
    const Pair r4 = r2 * r2;
    const Pair q0 = (1.0 + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0));
    const Pair q1 = (1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0));
    const Pair p = (q0 + r4 * q1) + (r4 * r4) * (1.0 / 40320.0);
    const __m128i tBits = _mm_castpd_si128(t);
    const Pair h = _mm_castsi128_pd(_mm_slli_epi64(_mm_sub_epi64(_mm_set1_epi64x(1023), tBits), 52));
    const Pair h2 = _mm_castsi128_pd(_mm_slli_epi64(_mm_sub_epi64(_mm_set1_epi64x(1024), tBits), 52));
    const Pair s = p / (p + h2);
    const Pair s2 = s * s;
    const Pair s4 = s2 * s2;
    const Pair b0 = (1.0 + s2 * (1.0 / 3.0)) + s4 * (1.0 / 5.0 + s2 * (1.0 / 7.0));
    const Pair b1 = (1.0 / 9.0 + s2 * (1.0 / 11.0)) + s4 * (1.0 / 13.0);
    const Pair l1p = 2.0 * s * (b0 + (s4 * s4) * b1);
    // Above 34, a is 34 and l1p (below 2e-15) under half an ulp of v, so
    // l1p + v is v as the scalar form returns it: only the low lanes need
    // a select on the way out.
    const auto low = !(v >= splat<Pair>(-34.0));  // below -34 or NaN
    const Pair sp = zeroWhere(low, l1p + positivePart(v));
    const auto high = v > splat<Pair>(34.0);
    const Pair sigma = (v >= Pair{} ? h : p) / (h + p);
    return {sp, high ? splat<Pair>(1.0) : zeroWhere(low, sigma)};
}

// circuit_math::fastPow04 per lane.
VURU_CIRCUIT_INLINE double fastPow04(double x) noexcept { return circuit_math::fastPow04(x); }
VURU_CIRCUIT_INLINE Pair fastPow04(Pair x) noexcept {
    if (!all(x < splat<Pair>(0x1p1000))) [[unlikely]]
        return Pair{circuit_math::fastPow04(x[0]), circuit_math::fastPow04(x[1])};
    // Lanes at or below 1e-18 (zero, negative, subnormal) compute on their
    // own bits and are zeroed at the end: the table index stays in [0, 4]
    // for any bits, the sign included.
    const auto positive = x > splat<Pair>(1e-18);
    const __m128i bits = _mm_castpd_si128(x);
    const Pair m = _mm_or_pd(_mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(0x000fffffffffffffLL))), splat<Pair>(0.5));
    const Pair u = (m - 0.75) * (4.0 / 3.0);
    // circuit_math::pow04Scale on both lanes; the two table entries are loaded one by one.
    const __m128i k = _mm_add_epi64(_mm_srli_epi64(bits, 52), _mm_set1_epi64x(3));
    const __m128i q = _mm_srli_epi64(_mm_mul_epu32(k, _mm_set1_epi64x(52429)), 18);
    const __m128i r = _mm_sub_epi64(k, _mm_add_epi64(_mm_slli_epi64(q, 2), q));
    const __m128i t = _mm_castpd_si128(_mm_set_pd(kPow04Scale[_mm_cvtsi128_si64(_mm_unpackhi_epi64(r, r))],
                                                  kPow04Scale[_mm_cvtsi128_si64(r)]));
    const __m128i twoQ = _mm_sub_epi64(_mm_add_epi64(q, q), _mm_set1_epi64x(410));
    const Pair scale = _mm_castsi128_pd(_mm_add_epi64(t, _mm_slli_epi64(twoQ, 52)));
    const Pair u2 = u * u;
    const Pair q0 = (1.0 + u * 0.4) + u2 * (-0.12 + u * 0.064);
    const Pair q1 = (-0.0416 + u * 0.029952) + u2 * (-0.0229632 + u * 0.01837056);
    const Pair poly = q0 + (u2 * u2) * q1;
    return positive ? poly * scale : Pair{};
}

// The adjugate of the row-major 3x3 matrix j and its determinant, taken
// from the adjugate's first column. j^-1 v is (adj v) / det: the products
// with the adjugate can run while the division by det is still under way.
template <class T>
struct Adjugate3 {
    T a[9];
    T det;

    VURU_CIRCUIT_INLINE static Adjugate3 of(const T* j) noexcept {
        Adjugate3 r;
        r.a[0] = j[4] * j[8] - j[5] * j[7];
        r.a[1] = j[2] * j[7] - j[1] * j[8];
        r.a[2] = j[1] * j[5] - j[2] * j[4];
        r.a[3] = j[5] * j[6] - j[3] * j[8];
        r.a[4] = j[0] * j[8] - j[2] * j[6];
        r.a[5] = j[2] * j[3] - j[0] * j[5];
        r.a[6] = j[3] * j[7] - j[4] * j[6];
        r.a[7] = j[1] * j[6] - j[0] * j[7];
        r.a[8] = j[0] * j[4] - j[1] * j[3];
        r.det = (j[0] * r.a[0] + j[1] * r.a[3]) + j[2] * r.a[6];
        return r;
    }

    // Stores the adjugate and 1 / det as a predictor's where `where` holds and
    // the determinant is usable; returns the lanes stored.
    VURU_CIRCUIT_INLINE MaskOf<T> storeWhereUsable(MaskOf<T> where, T* adjOut, T& invDetOut) const noexcept {
        const MaskOf<T> usable = where && abs(det) > 1e-24;
        const T invDet = 1.0 / det;
        for (int k = 0; k < 9; ++k) adjOut[k] = usable ? a[k] : adjOut[k];
        invDetOut = usable ? invDet : invDetOut;
        return usable;
    }

    // d = (adj f) invDet, with invDet = 1 / det.
    VURU_CIRCUIT_INLINE void solve(T f0, T f1, T f2, T invDet, T& d0, T& d1, T& d2) const noexcept {
        d0 = (a[0] * f0 + a[1] * f1 + a[2] * f2) * invDet;
        d1 = (a[3] * f0 + a[4] * f1 + a[5] * f2) * invDet;
        d2 = (a[6] * f0 + a[7] * f1 + a[8] * f2) * invDet;
    }
};

}  // namespace varnholt::dsp::lanes
