#include "dsp/common/numeric.h"
#include "dsp/common/crc32.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace varnholt;
using namespace varnholt::dsp;

TEST(Crc32, KnownVectors) {
    EXPECT_EQ(computeCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(computeCrc32(nullptr, 10), 0u);
    EXPECT_EQ(computeCrc32("", 0), 0u);
}

TEST(RoundHalfAway, Halves) {
    struct Case { double in, out; };
    for (const Case c : {Case{0.5, 1}, {-0.5, -1}, {1.5, 2}, {-1.5, -2}, {2.4999, 2}, {-2.5, -3}, {0.0, 0}})
        EXPECT_EQ(roundHalfAway(c.in), c.out) << c.in;
    EXPECT_EQ(roundHalfAway(NAN), 0.0);
}

#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct WorstError {
    double abs = 0.0;
    double rel = 0.0;
    double absAt = 0.0;
    double relAt = 0.0;
    void add(double x, double got, double want) {
        const double e = std::fabs(got - want);
        if (e > abs) abs = e, absAt = x;
        if (want != 0.0 && e / std::fabs(want) > rel) rel = e / std::fabs(want), relAt = x;
    }
};

template <typename F>
WorstError sweep(double lo, double hi, long points, F&& compare) {
    WorstError w;
    for (long i = 0; i <= points; ++i) {
        const double x = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(points);
        compare(w, x);
    }
    return w;
}

}  // namespace

TEST(RoundHalfAway, ExactNearHalvesAndLargeValues) {
    struct Case { double in, out; };
    const Case cases[] = {
        {0.49999999999999994, 0.0},  // floor(x + 0.5) gets this one wrong
        {-0.49999999999999994, 0.0},
        {4503599627370497.0, 4503599627370497.0},  // 2^52 + 1
        {-4503599627370497.0, -4503599627370497.0},
        {2.5, 3.0},
        {1e300, 1e300},
        {kInf, 0.0},
        {-kInf, 0.0},
    };
    for (const Case c : cases) EXPECT_EQ(roundHalfAway(c.in), c.out) << c.in;
}

TEST(RoundHalfAway, ToIntSaturates) {
    struct Case { double in; int32_t out; };
    const Case cases[] = {
        {2.5, 3}, {-2.5, -3}, {2147483646.5, INT32_MAX}, {3e9, INT32_MAX}, {-2147483648.4, INT32_MIN},
        {-3e9, INT32_MIN}, {kNaN, 0}, {kInf, 0},
    };
    for (const Case c : cases) EXPECT_EQ(roundHalfAwayToInt(c.in), c.out) << c.in;
}

// Measured worst errors against the standard library (grid of 1e-5 or finer):
// whole line 3.46e-7 (at |x| = 4.8, where the rational form hands over);
// |x| <= 3: 8.2e-10; |x| <= 1: 6.5e-16 relative; beyond 4.8: 1.1e-16.
TEST(TanhPade, ErrorAgainstLibraryOverWholeLine) {
    struct Range { double lo, hi; long points; double absBound, relBound; };
    const Range ranges[] = {
        {-30.0, 30.0, 6000000, 3.5e-7, 3.5e-7},
        {-4.8, 4.8, 2000000, 3.5e-7, 3.5e-7},
        {-3.0, 3.0, 2000000, 8.5e-10, 1e-9},
        {-1.0, 1.0, 2000000, 7e-16, 8e-16},
        {4.8000001, 40.0, 1000000, 2.3e-16, 2.3e-16},
        {-40.0, -4.8000001, 1000000, 2.3e-16, 2.3e-16},
    };
    for (const Range& r : ranges) {
        const WorstError w = sweep(r.lo, r.hi, r.points, [](WorstError& e, double x) {
            e.add(x, tanhPade(x), std::tanh(x));
            ASSERT_EQ(tanhPade(-x), -tanhPade(x)) << "odd symmetry at " << x;
        });
        EXPECT_LE(w.abs, r.absBound) << "[" << r.lo << ", " << r.hi << "] worst at " << w.absAt;
        EXPECT_LE(w.rel, r.relBound) << "[" << r.lo << ", " << r.hi << "] worst at " << w.relAt;
    }
    // The hand-over point itself and saturation far out.
    EXPECT_NEAR(tanhPade(4.8), std::tanh(4.8), 3.5e-7);
    EXPECT_NEAR(tanhPade(std::nextafter(4.8, 5.0)), std::tanh(4.8), 1e-15);
    EXPECT_EQ(tanhPade(1e300), tanhPade(20.0));
    EXPECT_EQ(tanhPade(kInf), 1.0);
    EXPECT_EQ(tanhPade(-kInf), -1.0);
}

// Against std::sin of the same rounded angle over the whole turn, near the
// folds and at the quarter points, where the LFO's peaks and zero crossings sit.
TEST(SinTwoPi, ErrorAgainstLibraryOverWholeTurn) {
    constexpr double kTwoPi = 6.283185307179586;
    const WorstError w =
        sweep(0.0, 1.0, 4000000, [](WorstError& e, double t) { e.add(t, sinTwoPi(t), std::sin(kTwoPi * t)); });
    EXPECT_LE(w.abs, 1e-15) << "worst at " << w.absAt;
    const double folds[] = {0.0, 0.25, 0.5, 0.75, 1.0};
    for (double f : folds) {
        for (double t : {std::nextafter(f, -1.0), f, std::nextafter(f, 2.0)}) {
            if (t < 0.0 || t > 1.0) continue;
            EXPECT_NEAR(sinTwoPi(t), std::sin(kTwoPi * t), 1e-15) << "at " << t;
        }
    }
    EXPECT_EQ(sinTwoPi(0.25), 1.0);
    EXPECT_EQ(sinTwoPi(0.75), -1.0);
    EXPECT_EQ(sinTwoPi(0.5), 0.0);
}

// Measured: relative 2.24e-9 (absolute 1.17e-8) at 0.44 pi; below pi/4 both
// errors stay under 1.9e-13; below 0.05 pi within a few ulps (7.1e-16).
TEST(TanPade, ErrorAgainstLibraryUpTo044Pi) {
    struct Range { double hi; long points; double absBound, relBound; };
    const double pi = 3.14159265358979323846;
    const Range ranges[] = {
        {0.44 * pi, 4000000, 1.2e-8, 2.3e-9},
        {0.25 * pi, 2000000, 2e-13, 2e-13},
        {0.05 * pi, 1000000, 2e-16, 8e-16},
    };
    for (const Range& r : ranges) {
        const WorstError w =
            sweep(0.0, r.hi, r.points, [](WorstError& e, double t) { e.add(t, tanPade(t), std::tan(t)); });
        EXPECT_LE(w.abs, r.absBound) << "up to " << r.hi << " worst at " << w.absAt;
        EXPECT_LE(w.rel, r.relBound) << "up to " << r.hi << " worst at " << w.relAt;
    }
    EXPECT_EQ(tanPade(0.0), 0.0);
}

// Measured over [-40, 40]: sp absolute 1.03e-8 and relative 1.49e-8, both at
// v = 0 (where the log series converges slowest); slope absolute 6.6e-11,
// relative 2.8e-10 inside |v| <= 34 (deep in the negative range); beyond
// +-34 the form switches to the exact limits.
TEST(SoftplusWithSlope, ErrorAgainstLibraryOverWholeLine) {
    WorstError sp, slope, spInner, slopeInner;
    sweep(-40.0, 40.0, 8000000, [&](WorstError&, double v) {
        const SoftplusResult r = softplusWithSlope(v);
        const double wantSp = std::log1p(std::exp(v));
        const double wantSlope = 1.0 / (1.0 + std::exp(-v));
        sp.add(v, r.sp, wantSp);
        slope.add(v, r.sigma, wantSlope);
        if (std::fabs(v) <= 34.0) {
            spInner.add(v, r.sp, wantSp);
            slopeInner.add(v, r.sigma, wantSlope);
        }
    });
    EXPECT_LE(sp.abs, 1.05e-8) << "worst at " << sp.absAt;
    EXPECT_LE(spInner.rel, 1.5e-8) << "worst at " << spInner.relAt;
    EXPECT_LE(slope.abs, 6.7e-11) << "worst at " << slope.absAt;
    EXPECT_LE(slopeInner.rel, 2.8e-10) << "worst at " << slopeInner.relAt;

    struct Case { double v, sp, sigma; };
    const Case ends[] = {{35.0, 35.0, 1.0}, {1e300, 1e300, 1.0}, {kInf, kInf, 1.0},
                         {-35.0, 0.0, 0.0}, {-kInf, 0.0, 0.0}, {kNaN, 0.0, 0.0}};
    for (const Case c : ends) {
        const SoftplusResult r = softplusWithSlope(c.v);
        EXPECT_EQ(r.sp, c.sp) << c.v;
        EXPECT_EQ(r.sigma, c.sigma) << c.v;
    }
}

// Measured: relative 3.79e-6, at the bottom of each octave (mantissa 0.5),
// the same in every octave from 1e-18 up to the largest double.
TEST(FastPow04, ErrorAgainstLibraryOverWholeDomain) {
    WorstError w;
    // Log-spaced over the whole positive range above the cut-off.
    for (long i = 1; i <= 2000000; ++i) {
        const double x = 1e-18 * std::pow(10.0, 326.2 * static_cast<double>(i) / 2000000.0);
        if (!std::isfinite(x)) break;
        w.add(x, fast_pow_0_4(x), std::pow(x, 0.4));
    }
    // Densely inside octaves with positive and negative exponents.
    for (const double base : {1.0, 1.0 / 1024.0, 0.5, 3.0e-12, 7.0e15}) {
        sweep(base, 2.0 * base, 500000, [&](WorstError&, double x) { w.add(x, fast_pow_0_4(x), std::pow(x, 0.4)); });
    }
    w.add(std::numeric_limits<double>::max(), fast_pow_0_4(std::numeric_limits<double>::max()),
          std::pow(std::numeric_limits<double>::max(), 0.4));
    EXPECT_LE(w.rel, 3.85e-6) << "worst at " << w.relAt;

    for (int r = 0; r < 5; ++r) EXPECT_NEAR(kTwoPowR5[r], std::pow(2.0, 0.4 * r), 1e-15 * kTwoPowR5[r]);
    for (const double x : {1e-18, 1e-300, 5e-324, 0.0, -1.0, -kInf, kNaN}) EXPECT_EQ(fast_pow_0_4(x), 0.0) << x;
    EXPECT_EQ(fast_pow_0_4(kInf), kInf);
}
