#include "dsp/models/circuit/jiles_atherton_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "dsp/models/circuit/jiles_atherton_core_kernel.h"
#include "dsp/models/circuit/magnetic_core_alloy_spec.h"
#include "tests/dsp/models/circuit/circuit_test_signals.h"

namespace varnholt::dsp {
namespace {

// Langevin function from the long-double library, as an independent reference.
void referenceLangevin(double x, long double& l, long double& dl) {
    const long double xl = x;
    const long double coth = 1.0L / std::tanh(xl);
    l = coth - 1.0L / xl;
    dl = 1.0L - coth * coth + 1.0L / (xl * xl);
}

struct Boundary {
    double x;
    double tolL;
    double tolDl;
};

class LangevinBoundary : public ::testing::TestWithParam<Boundary> {};

TEST_P(LangevinBoundary, IsContinuousAcrossTheRangeSwitch) {
    const auto [b, tolL, tolDl] = GetParam();
    for (double sign : {1.0, -1.0}) {
        const double below = sign * std::nextafter(b, 0.0);
        const double above = sign * std::nextafter(b, 1e9);
        double lBelow, dlBelow, lAbove, dlAbove;
        JilesAthertonCore::evalLangevin(below, lBelow, dlBelow);
        JilesAthertonCore::evalLangevin(above, lAbove, dlAbove);
        EXPECT_NEAR(lBelow, lAbove, tolL) << b;
        EXPECT_NEAR(dlBelow, dlAbove, tolDl) << b;
        long double lRef, dlRef;
        referenceLangevin(above, lRef, dlRef);
        EXPECT_NEAR(lAbove, static_cast<double>(lRef), tolL) << b;
        EXPECT_NEAR(dlAbove, static_cast<double>(dlRef), tolDl) << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, LangevinBoundary,
                         ::testing::Values(Boundary{0.002, 1e-12, 5e-10}, Boundary{4.8, 1e-6, 2e-6},
                                           Boundary{25.0, 1e-15, 1e-15}));

TEST(JilesAthertonCore, LangevinFollowsTheReferenceAndIsOdd) {
    // The rational form is exact to about 1e-9 below 2 and loses accuracy
    // towards its upper end at 4.8; the exponential form above is exact.
    for (double x : {0.0015, 0.01, 0.3, 1.0, 1.9, 2.5, 4.0, 4.79, 4.81, 5.5, 7.0, 12.0, 18.9, 19.1, 24.9, 25.1, 400.0}) {
        const double tol = x < 2.0 ? 1e-9 : (x <= 4.8 ? 1e-6 : 1e-12);
        double l, dl, lNeg, dlNeg;
        JilesAthertonCore::evalLangevin(x, l, dl);
        JilesAthertonCore::evalLangevin(-x, lNeg, dlNeg);
        long double lRef, dlRef;
        referenceLangevin(x, lRef, dlRef);
        EXPECT_NEAR(l, static_cast<double>(lRef), tol) << x;
        EXPECT_NEAR(dl, static_cast<double>(dlRef), tol) << x;
        EXPECT_EQ(lNeg, -l) << x;
        EXPECT_EQ(dlNeg, dl) << x;
        EXPECT_GT(dl, 0.0) << x;
    }
    double lTiny, dlTiny;
    JilesAthertonCore::evalLangevin(3e-9, lTiny, dlTiny);
    EXPECT_DOUBLE_EQ(lTiny, 1e-9);
    EXPECT_DOUBLE_EQ(dlTiny, 1.0 / 3.0);
    double l0, dl0;
    JilesAthertonCore::evalLangevin(0.0, l0, dl0);
    EXPECT_EQ(l0, 0.0);
    EXPECT_DOUBLE_EQ(dl0, 1.0 / 3.0);
}

// The slope takes L and L' as the ratios lx lp / q and dl / q^2. Past the
// rational range they come from the exponential form without a division and
// must be the Langevin function as exactly as that form is, on both sides
// of the points where e^(-2|x|) is dropped (19) and the asymptote takes over (25).
TEST(JilesAthertonCore, LangevinRatioPastTheRationalRangeFollowsTheReference) {
    for (double x : {4.81, 5.5, 7.0, 12.0, 18.9, 19.0, 19.1, 24.9, 25.0, 25.1, 400.0}) {
        for (double sx : {x, -x}) {
            const circuit_kernels::LangevinRatio<double> r = circuit_kernels::langevinRatio(sx);
            long double l, dl;
            referenceLangevin(sx, l, dl);
            EXPECT_NEAR(r.lx * r.lp / r.q, static_cast<double>(l), 1e-14) << sx;
            EXPECT_NEAR(r.dl / (r.q * r.q), static_cast<double>(dl), 1e-13 * static_cast<double>(dl)) << sx;
            EXPECT_GT(r.q, 0.0) << sx;
        }
    }
}

JilesAthertonCore coreFor(const MagneticCoreAlloySpec& alloy) {
    JilesAthertonCore c;
    c.configure(alloy);
    return c;
}

TEST(JilesAthertonCore, ConfigureDerivesConstantsAndClampsMagnetization) {
    JilesAthertonCore c = coreFor(kAlloyDefault);
    c.magnetization = 340000.0;
    c.lastField = 12.0;
    c.configure(kAlloyNickel78);
    EXPECT_EQ(c.magnetization, 285000.0);
    EXPECT_EQ(c.lastField, 12.0);
    EXPECT_DOUBLE_EQ(c.directionGain, 50.0 / 285000.0);
    EXPECT_DOUBLE_EQ(c.fieldWeight, 4.0 / 285000.0);
    EXPECT_DOUBLE_EQ(c.irreversibleGain, (1.0 - 0.52) / 105.0);
    c.magnetization = -1e9;
    c.configure(kAlloyMnZnFerrite);
    EXPECT_EQ(c.magnetization, -310000.0);
}

TEST(JilesAthertonCore, ConstantFieldLeavesMagnetizationAfterFirstSample) {
    JilesAthertonCore c = coreFor(kAlloySiliconSteelM6);
    const double first = c.processSample(800.0);
    const double m = c.magnetization;
    EXPECT_GT(m, 0.0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(c.processSample(800.0), first);
    EXPECT_EQ(c.magnetization, m);
    EXPECT_DOUBLE_EQ(first, (m + 4.0 * 800.0) / kAlloySiliconSteelM6.saturation);
}

TEST(JilesAthertonCore, TinyFieldStepsLeaveMagnetizationUnchanged) {
    JilesAthertonCore c = coreFor(kAlloyDefault);
    c.processSample(300.0);
    const double m = c.magnetization;
    c.processSample(300.0 + 5e-14);
    EXPECT_EQ(c.magnetization, m);
    c.processSample(300.0 + 1e-6);
    EXPECT_NE(c.magnetization, m);
}

class CoreHysteresis : public ::testing::TestWithParam<MagneticCoreAlloySpec> {};

TEST_P(CoreHysteresis, RisingAndFallingBranchesDiffer) {
    JilesAthertonCore c = coreFor(GetParam());
    const double rate = 48000.0;
    double risingAtZero = 0.0;
    double fallingAtZero = 0.0;
    const long period = 480;  // 100 Hz
    for (long i = 0; i < 10 * period; ++i) {
        c.processSample(test::sineAt(2000.0, 100.0, rate, i));
        if (i >= 9 * period) {
            if (i % period == 0) risingAtZero = c.magnetization;
            if (i % period == period / 2) fallingAtZero = c.magnetization;
        }
    }
    // Remanence: the falling branch crosses H = 0 above the rising one.
    EXPECT_LT(risingAtZero, 0.0);
    EXPECT_GT(fallingAtZero, 0.0);
    EXPECT_GT(fallingAtZero - risingAtZero, 0.01 * GetParam().saturation);
}

// Loop opening at H = 0 relative to the peak-to-peak magnetization.
double relativeLoopOpening(const MagneticCoreAlloySpec& alloy, double amplitude) {
    JilesAthertonCore c = coreFor(alloy);
    double rising = 0.0, falling = 0.0, peak = 0.0;
    for (long i = 0; i < 4800; ++i) {
        c.processSample(test::sineAt(amplitude, 100.0, 48000.0, i));
        if (i < 4320) continue;
        if (i % 480 == 0) rising = c.magnetization;
        if (i % 480 == 240) falling = c.magnetization;
        peak = std::max(peak, std::fabs(c.magnetization));
    }
    return (falling - rising) / (2.0 * peak);
}

TEST_P(CoreHysteresis, LoopOpensOnlyOutsideTheReversibleRegion) {
    EXPECT_LT(relativeLoopOpening(GetParam(), 5.0), 1e-3);
    EXPECT_GT(relativeLoopOpening(GetParam(), 500.0), 0.1);
}

TEST_P(CoreHysteresis, FieldIsClampedAndMagnetizationBounded) {
    const MagneticCoreAlloySpec alloy = GetParam();
    JilesAthertonCore clamped = coreFor(alloy);
    JilesAthertonCore limit = coreFor(alloy);
    for (int i = 0; i < 200; ++i) {
        const double sign = (i / 20) % 2 == 0 ? 1.0 : -1.0;
        ASSERT_EQ(clamped.processSample(60000.0 * sign), limit.processSample(50000.0 * sign));
        ASSERT_LE(std::fabs(clamped.magnetization), alloy.saturation);
        ASSERT_LE(std::fabs(clamped.displayB), 1.2f);
        ASSERT_LE(std::fabs(clamped.displayH), 1.2f);
    }
    EXPECT_EQ(clamped.lastField, limit.lastField);
    // An overflowed field saturates; NaN counts as no field.
    EXPECT_EQ(clamped.processSample(std::numeric_limits<double>::infinity()), limit.processSample(50000.0));
    EXPECT_EQ(clamped.processSample(-std::numeric_limits<double>::infinity()), limit.processSample(-50000.0));
    EXPECT_EQ(clamped.processSample(std::numeric_limits<double>::quiet_NaN()), limit.processSample(0.0));
    EXPECT_EQ(clamped.magnetization, limit.magnetization);
}

INSTANTIATE_TEST_SUITE_P(Alloys, CoreHysteresis,
                         ::testing::Values(kAlloyNickel78, kAlloySiliconSteelM6, kAlloyMnZnFerrite, kAlloyDefault));

TEST(JilesAthertonCore, SusceptibilityIsNeverNegative) {
    const JilesAthertonCore c = coreFor(kAlloyNickel78);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> field(-50000.0, 50000.0);
    std::uniform_real_distribution<double> mag(-285000.0, 285000.0);
    std::uniform_real_distribution<double> dir(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const double chi = c.susceptibilityPrecompDh(field(rng), mag(rng), dir(rng));
        ASSERT_TRUE(std::isfinite(chi));
        ASSERT_GE(chi, 0.0);
    }
    // Field rising from the demagnetized state: the initial slope c Ms/(3a)
    // plus the irreversible part, so more than the reversible slope alone.
    EXPECT_GT(c.susceptibilityPrecompDh(0.0, 0.0, 1.0), 0.0);
    EXPECT_NEAR(c.susceptibilityPrecompDh(0.0, 0.0, 0.5),
                0.52 * 285000.0 / (3.0 * 118.0) / (1.0 - 1.2e-4 * 0.52 * 285000.0 / (3.0 * 118.0)), 1e-9);
}

// dM/dH written out directly in long double with the library's tanh, over
// fields that reach every branch of the Langevin and pull forms (|x| up to
// 30, pulls far into saturation) for every alloy.
long double referenceLangevinValue(double x) {
    if (std::fabs(x) < 1e-6) return x / 3.0L;
    long double l = 0.0L;
    long double dl = 0.0L;
    referenceLangevin(x, l, dl);
    return l;
}

long double referenceSusceptibility(const JilesAthertonCore& c, double h, double m, double direction) {
    const long double he = static_cast<long double>(h) + static_cast<long double>(c.alpha) * m;
    long double l = 0.0L;
    long double dl = 0.0L;
    const long double x = he / c.a;
    if (std::fabs(static_cast<double>(x)) < 1e-6) {
        l = x / 3.0L;
        dl = 1.0L / 3.0L;
    } else {
        referenceLangevin(static_cast<double>(x), l, dl);
    }
    const long double d = static_cast<long double>(c.ms) * l - m;
    const long double s = 0.5L * (1.0L + std::tanh(d / (0.02L * c.ms)));
    const long double n = d * (s + direction - 1.0L) * (1.0L - c.c) / c.k + c.c * c.ms / c.a * dl;
    const long double den = 1.0L - c.alpha * n;
    if (std::fabs(static_cast<double>(den)) < 1e-9) return 0.0L;
    const long double chi = n / den;
    return chi > 0.0L ? chi : 0.0L;
}

TEST(JilesAthertonCore, SusceptibilityFollowsTheDirectForm) {
    for (const MagneticCoreAlloySpec& alloy : {kAlloyNickel78, kAlloySiliconSteelM6, kAlloyMnZnFerrite}) {
        const JilesAthertonCore c = coreFor(alloy);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> xs(-30.0, 30.0);
        std::uniform_real_distribution<double> mag(-1.0, 1.0);
        std::uniform_real_distribution<double> dir(0.0, 1.0);
        // The slope at the demagnetized state sets the scale: the irreversible
        // part can be much smaller and the Pade tanh's error is absolute.
        const double scale = c.c * c.ms / (3.0 * c.a);
        double worst = 0.0;
        double worstInner = 0.0;
        for (int i = 0; i < 200000; ++i) {
            // Small arguments often, where the series and rational forms meet.
            const double x = i % 4 == 0 ? xs(rng) * 1e-3 : xs(rng);
            const double m = mag(rng) * c.ms;
            const double h = x * c.a - c.alpha * m;
            const double direction = i % 5 == 0 ? (i % 2 == 0 ? 1.0 : 0.0) : dir(rng);
            const double chi = c.susceptibilityPrecompDh(h, m, direction);
            const long double want = referenceSusceptibility(c, h, m, direction);
            const double err = std::fabs(static_cast<double>(chi - want)) / (std::fabs(static_cast<double>(want)) + scale);
            worst = std::max(worst, err);
            // Where both rational forms are exact to far below the tolerance.
            const double pull = (c.ms * static_cast<double>(referenceLangevinValue(x)) - m) / (0.02 * c.ms);
            if (std::fabs(x) < 2.0 && std::fabs(pull) < 2.0) worstInner = std::max(worstInner, err);
        }
        // Measured: 2.6e-6 to 3.5e-6 overall, from the Pade tanh near 4.8, and
        // below 4e-9 inside.
        EXPECT_LT(worst, 6e-6) << alloy.saturation;
        EXPECT_LT(worstInner, 1e-8) << alloy.saturation;
    }
}

TEST(JilesAthertonCore, DisplayPointFollowsFieldAndFlux) {
    JilesAthertonCore c = coreFor(kAlloyDefault);
    const double out = c.processSample(600.0);
    EXPECT_FLOAT_EQ(c.displayH, 0.5f);
    EXPECT_FLOAT_EQ(c.displayB, static_cast<float>(out));
    c.processSample(-5000.0);
    EXPECT_FLOAT_EQ(c.displayH, -1.2f);
    c.clearState();
    EXPECT_EQ(c.magnetization, 0.0);
    EXPECT_EQ(c.lastField, 0.0);
    EXPECT_EQ(c.displayH, 0.0f);
    EXPECT_EQ(c.displayB, 0.0f);
}

}  // namespace
}  // namespace varnholt::dsp
