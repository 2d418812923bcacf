/*
 * Checks a two-pole resonant filter that morphs from low-pass through band-pass to high-pass and
 * whose states saturate. The helpers prepare a filter, measure its small-signal gain by
 * correlating the output with a sine and cosine, and compute the ideal response to compare
 * against. Control runs from prepare, which sets the rate and clears the coefficient cache,
 * through updateCoefficients to one processing call per sample. The later tests cover
 * self-oscillation, limits on the cutoff, cache hits, copying between filters, and equality of the
 * stereo form with two scalar filters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "dsp/common/numeric.h"
#include "dsp/engine/non_linear_zdf_filter.h"

using namespace varnholt::dsp;

namespace {

constexpr double kPi = 3.14159265358979323846;

NonLinearZdfFilter makeFilter(double rate, double fc, double r) {
    NonLinearZdfFilter f;
    // The rate has to be set first, because the coefficients are computed from it and prepare also
    // drops the cached cutoff and resonance.
    f.prepare(rate);
    f.updateCoefficients(fc, r);
    return f;
}

// Small-signal gain (dB) of a sine at hz through the filter with the given morph.
double measuredGainDb(NonLinearZdfFilter f, double rate, double hz, double morph) {
    const double amp = 1e-3;  // far below the state saturation
    // The first half second lets the start-up transient die out, and only the second half is
    // correlated. At 48 kHz a 50 Hz tone then spans 25 whole cycles, so the products average out
    // without leakage.
    const int warm = static_cast<int>(rate * 0.5), n = static_cast<int>(rate * 0.5);
    double re = 0.0, im = 0.0;
    for (int i = 0; i < warm + n; ++i) {
        const double y = f.processSamplePrecomputed(amp * std::sin(2.0 * kPi * hz * i / rate), morph);
        if (i >= warm) {
            re += y * std::cos(2.0 * kPi * hz * i / rate);
            im += y * std::sin(2.0 * kPi * hz * i / rate);
        }
    }
    // For an output A*sin(wt + p), the sums approach A*n/2 times sin p and cos p, so 2*hypot/n
    // recovers A whatever the phase. With n = 24000 and unity gain, hypot is 12, which gives
    // 2*12/24000/0.001 = 1, or 0 dB.
    return 20.0 * std::log10(2.0 * std::hypot(re, im) / n / amp);
}

// The bilinear-transformed analog prototype 1 / (s^2 + k s + 1) and its band-pass and high-pass siblings.
double analogGainDb(double rate, double fc, double k, double hz, int output) {
    // The tangent ratio applies the bilinear frequency warping with the cutoff pinned at w = 1.
    // There the low-pass gain is exactly 1/k.
    const double w = std::tan(kPi * hz / rate) / std::tan(kPi * fc / rate);
    const std::complex<double> s(0.0, w);
    const std::complex<double> d = s * s + k * s + 1.0;
    const std::complex<double> num = output == 0 ? 1.0 : (output == 1 ? s : s * s);
    return 20.0 * std::log10(std::abs(num / d));
}

}  // namespace

TEST(NonLinearZdfFilter, MorphEndpointsArePureLowBandAndHighPass) {
    struct Case {
        double morph;
        int output;  // 0 LP, 1 BP, 2 HP
    };
    for (const Case c : {Case{0.0, 0}, Case{0.5, 1}, Case{1.0, 2}}) {
        for (double r : {0.0, 0.6}) {
            // Resonance lowers the damping linearly: r = 0 gives the Butterworth value, and r =
            // 0.6 gives about 0.646.
            const double k = 1.41421356 - 1.28 * r;
            // One const filter can serve each frequency, since measuredGainDb takes its argument
            // by value and every run starts from zero states.
            const NonLinearZdfFilter f = makeFilter(48000.0, 1000.0, r);
            for (double hz : {50.0, 300.0, 1000.0, 3000.0, 12000.0}) {
                EXPECT_NEAR(measuredGainDb(f, 48000.0, hz, c.morph), analogGainDb(48000.0, 1000.0, k, hz, c.output),
                            0.02)
                    << "morph " << c.morph << " r " << r << " " << hz << " Hz";
            }
        }
    }
}

TEST(NonLinearZdfFilter, IntermediateMorphsAverageNeighbouringOutputs) {
    NonLinearZdfFilter lp = makeFilter(48000.0, 2000.0, 0.3);
    // The copies share coefficients and zero states. As morph affects only the output mix and not
    // the states, the five filters stay in step on the same input, and the averages hold even
    // under saturation.
    NonLinearZdfFilter bp = lp, hp = lp, lowMid = lp, highMid = lp;
    for (int i = 0; i < 5000; ++i) {
        const double x = 0.8 * std::sin(0.01 * i) + 0.5 * std::sin(0.37 * i);  // loud: the states saturate
        const double yl = lp.processSamplePrecomputed(x, 0.0);
        const double yb = bp.processSamplePrecomputed(x, 0.5);
        const double yh = hp.processSamplePrecomputed(x, 1.0);
        ASSERT_NEAR(lowMid.processSamplePrecomputed(x, 0.25), 0.5 * (yl + yb), 1e-12) << i;
        ASSERT_NEAR(highMid.processSamplePrecomputed(x, 0.75), 0.5 * (yb + yh), 1e-12) << i;
    }
}

TEST(NonLinearZdfFilter, ButterworthIsThreeDbDownAtCutoff) {
    struct Case {
        double rate, fc;
    };
    for (const Case c : {Case{48000.0, 100.0}, Case{48000.0, 1000.0}, Case{48000.0, 8000.0}, Case{44100.0, 15000.0},
                         Case{96000.0, 5000.0}, Case{192000.0, 12000.0}}) {
        const NonLinearZdfFilter f = makeFilter(c.rate, c.fc, 0.0);
        // With k = sqrt(2) the gain at the cutoff is 1/sqrt(2), which is -3.0103 dB. A decade
        // lower the loss is far below the tolerance.
        EXPECT_NEAR(measuredGainDb(f, c.rate, c.fc, 0.0), -3.0103, 0.01) << c.rate << " " << c.fc;
        EXPECT_NEAR(measuredGainDb(f, c.rate, c.fc * 0.1, 0.0), 0.0, 0.01) << c.rate << " " << c.fc;
    }
}

TEST(NonLinearZdfFilter, DampingFromResonance) {
    struct Case {
        double r, k;
    };
    // Resonance is clamped to 0..1.15 before use: -0.5 yields the same k as 0, and 3.0 the same as
    // 1.15. Damping reaches zero near r = 1.105, so 1.12 already makes it slightly negative.
    for (const Case c : {Case{0.0, 1.41421356}, Case{-0.5, 1.41421356}, Case{0.5, 1.41421356 - 0.64},
                         Case{1.12, 1.41421356 - 1.28 * 1.12}, Case{3.0, 1.41421356 - 1.28 * 1.15}}) {
        const NonLinearZdfFilter f = makeFilter(48000.0, 1000.0, c.r);
        // The filter holds g + k as one coefficient, so subtracting g recovers the damping.
        EXPECT_NEAR(f.gPlusK - f.g, c.k, 1e-12) << c.r;
        EXPECT_NEAR(f.h, 1.0 / (1.0 + f.g * f.gPlusK), 1e-15);
    }
    EXPECT_NEAR(1.41421356 - 1.28 * 1.12, -0.0194, 1e-4);
}

// Past the damping zero the filter rings on by itself; the saturating states bound it.
TEST(NonLinearZdfFilter, SelfOscillationIsBoundedAndDoesNotDecay) {
    struct Case {
        double rate, fc;
    };
    for (const Case c : {Case{48000.0, 200.0}, Case{48000.0, 1000.0}, Case{96000.0, 3000.0}}) {
        NonLinearZdfFilter f = makeFilter(c.rate, c.fc, 1.12);
        const int second = static_cast<int>(c.rate);
        // Captures the filter by reference, so successive windows continue the same oscillation,
        // while the peak and crossing count start afresh on each call.
        auto window = [&](int samples, int& crossings) {
            double peak = 0.0, prev = 0.0;
            crossings = 0;
            for (int i = 0; i < samples; ++i) {
                const double y = f.processSamplePrecomputed(0.0, 0.0);
                peak = std::max(peak, std::fabs(y));
                // Zero counts as positive, so an exact zero between two positive samples adds no
                // crossing.
                if ((y >= 0.0) != (prev >= 0.0)) ++crossings;
                prev = y;
                EXPECT_LE(std::fabs(f.s1), 4.0);
                EXPECT_LE(std::fabs(f.s2), 4.0);
            }
            return peak;
        };
        // From zero states a silent input would give nothing to amplify, so one nonzero sample
        // starts the ringing.
        f.processSamplePrecomputed(0.5, 0.0);  // a short kick
        int crossings = 0;
        for (int s = 0; s < 8; ++s) window(second, crossings);  // settle
        // Early is the ninth second and late the twentieth, far enough apart for slow decay or
        // growth to show in their ratio.
        const double early = window(second, crossings);
        for (int s = 0; s < 10; ++s) window(second, crossings);
        const double late = window(second, crossings);
        EXPECT_GT(late, 0.01) << c.fc;
        EXPECT_LT(late, 1.6) << c.fc;
        EXPECT_NEAR(late / early, 1.0, 0.05) << c.fc;                     // steady, not decaying
        // Each cycle crosses zero twice and the window lasts one second, so half the count is the
        // frequency in Hz.
        EXPECT_NEAR(crossings / 2.0, c.fc, 0.05 * c.fc) << c.fc;          // rings near the cutoff
    }
    // Just below the damping zero the same kick dies away.
    NonLinearZdfFilter damped = makeFilter(48000.0, 1000.0, 1.0);
    damped.processSamplePrecomputed(0.5, 0.0);
    // At r = 1.0 the damping is still about +0.134, so three seconds at 1 kHz leave practically
    // nothing of the kick.
    for (int i = 0; i < 48000 * 3; ++i) damped.processSamplePrecomputed(0.0, 0.0);
    double tail = 0.0;
    for (int i = 0; i < 4800; ++i) tail = std::max(tail, std::fabs(damped.processSamplePrecomputed(0.0, 0.0)));
    EXPECT_LT(tail, 1e-6);
}

TEST(NonLinearZdfFilter, EffectiveCutoffLiftFloorAndCeiling) {
    struct Case {
        double rate, fc, effective;
    };
    // At rates from 120 kHz, each Hz above 18500 adds another 14.5 Hz: 19000 is 500 over, giving
    // 19000 + 7250. The result is then held between 25 Hz and 0.44 times the rate, which is 21120
    // at 48 kHz. Negative and NaN cutoffs land on the floor.
    const Case cases[] = {
        {192000.0, 19000.0, 19000.0 + 14.5 * 500.0},  // 26250 Hz
        {192000.0, 18500.0, 18500.0},
        {120000.0, 20000.0, 20000.0 + 14.5 * 1500.0},
        {96000.0, 20000.0, 20000.0},                   // no lift below 120 kHz
        {192000.0, 40000.0, 0.44 * 192000.0},          // lift then limit
        {48000.0, 20000.0, 20000.0},
        {48000.0, 25000.0, 21120.0},
        {48000.0, 10.0, 25.0},
        {48000.0, -100.0, 25.0},
        {48000.0, NAN, 25.0},
    };
    for (const Case& c : cases) {
        NonLinearZdfFilter f;
        f.prepare(c.rate);
        EXPECT_DOUBLE_EQ(f.effectiveCutoffHz(c.fc), c.effective) << c.rate << " " << c.fc;
        f.updateCoefficients(c.fc, 0.2);
        // Ties the coefficient to the limited cutoff rather than the requested one. It uses the
        // same tanPade approximation as the filter, because std::tan could differ by more than
        // this comparison allows.
        EXPECT_DOUBLE_EQ(f.g, tanPade(kPi / c.rate * c.effective)) << c.rate << " " << c.fc;
    }
    // 10 Hz really filters as 25 Hz.
    EXPECT_NEAR(measuredGainDb(makeFilter(48000.0, 10.0, 0.0), 48000.0, 25.0, 0.0), -3.0103, 0.02);
}

TEST(NonLinearZdfFilter, CoefficientCacheSkipsTinyMoves) {
    NonLinearZdfFilter f;
    f.prepare(48000.0);
    EXPECT_EQ(f.keyCutoffHz, -1.0);
    EXPECT_EQ(f.keyResonance, -1.0);
    EXPECT_TRUE(f.updateCoefficients(5800.0, 0.5));  // the first call always computes
    const double g = f.g;
    struct Step {
        double fc, r;
        bool recompute;
    };
    // Moves of 0.05 Hz or 5e-7 in resonance reuse the coefficients, while 0.1 Hz or 2e-6 recompute
    // them. The last step changes only the resonance, from 0.500002 back to 0.5, and restores the
    // initial settings.
    for (const Step s : {Step{5800.05, 0.5, false}, Step{5799.95, 0.5, false}, Step{5800.0, 0.5000005, false},
                         Step{5800.1, 0.5, true}, Step{5800.0, 0.500002, true}, Step{5800.0, 0.5, true}}) {
        const double keyBefore = f.keyCutoffHz;
        EXPECT_EQ(f.updateCoefficients(s.fc, s.r), s.recompute) << s.fc << " " << s.r;
        if (!s.recompute) {
            // A hit must leave the key at the last computed value, or a slow sweep of tiny steps
            // would never trigger a recompute. Had the key followed to 5800.05, the next step to
            // 5799.95 would be 0.1 Hz away and miss.
            EXPECT_EQ(f.keyCutoffHz, keyBefore);
        } else {
            EXPECT_EQ(f.keyCutoffHz, s.fc);
            EXPECT_EQ(f.keyResonance, s.r);
        }
    }
    // Back at 5800 Hz and 0.5, the recomputed g must match the first one exactly, with no drift
    // from the steps between.
    EXPECT_EQ(f.g, g);
    f.prepare(48000.0);  // prepare forgets the keys
    EXPECT_TRUE(f.updateCoefficients(5800.0, 0.5));
}

TEST(NonLinearZdfFilter, CopiedCoefficientsWithSeparateStates) {
    NonLinearZdfFilter left = makeFilter(48000.0, 3000.0, 0.7);
    NonLinearZdfFilter right;
    // Preparing after the copy would discard the copied key and turn the next update into a miss.
    right.prepare(48000.0);
    right.copyCoefficientsFrom(left);
    EXPECT_FALSE(right.updateCoefficients(3000.0, 0.7));  // the copied key is a hit
    // Runs only the left filter, so any state shared with the right one would show up in its s1
    // and s2.
    for (int i = 0; i < 100; ++i) left.processSamplePrecomputed(std::sin(0.1 * i), 0.3);
    EXPECT_EQ(right.s1, 0.0);
    EXPECT_EQ(right.s2, 0.0);
    left.reset();
    EXPECT_EQ(left.s1, 0.0);
    EXPECT_EQ(left.s2, 0.0);
    EXPECT_EQ(left.keyCutoffHz, 3000.0);  // reset keeps the coefficients
    // Both filters now have equal coefficients and zero states, so their outputs must agree
    // exactly, not just closely.
    for (int i = 0; i < 500; ++i) {
        const double x = std::sin(0.05 * i);
        ASSERT_EQ(left.processSamplePrecomputed(x, 0.4), right.processSamplePrecomputed(x, 0.4)) << i;
    }
}

TEST(NonLinearZdfFilter, LoudInputStaysBounded) {
    NonLinearZdfFilter f = makeFilter(48000.0, 800.0, 1.12);
    double peak = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const double y = f.processSamplePrecomputed(20.0 * std::sin(2.0 * kPi * 60.0 * i / 48000.0), 0.0);
        ASSERT_TRUE(std::isfinite(y)) << i;
        peak = std::max(peak, std::fabs(y));
    }
    // A linear low-pass at 800 Hz would pass the 60 Hz tone at nearly its full peak of 20, so
    // staying below 10 shows the saturation at work even with negative damping.
    EXPECT_LT(peak, 10.0);
}

// The stereo form must give each channel exactly what its own scalar filter
// gives, including in the saturated range where tanh leaves its Pade span.
TEST(NonLinearZdfFilter, PairFormIsTwoScalarFiltersBitForBit) {
    struct Case {
        double fcL, rL, fcR, rR, ampL, ampR, morph;
    };
    const Case cases[] = {
        {3000.0, 0.7, 3000.0, 0.7, 0.5, 0.4, 0.0},    // shared coefficients, low-pass
        {800.0, 1.12, 9000.0, 0.1, 20.0, 0.3, 0.3},   // one channel deep in saturation
        {12000.0, 0.9, 150.0, 1.0, 6.0, 12.0, 0.5},   // both saturating, band-pass
        {5000.0, 0.0, 2500.0, 0.45, 1.0, 1.0, 0.85},  // high-pass side of the morph
        {20000.0, 1.15, 40.0, 0.2, 3.0, 0.05, 1.0},
    };
    for (const Case& c : cases) {
        NonLinearZdfFilter l = makeFilter(48000.0, c.fcL, c.rL), r = makeFilter(48000.0, c.fcR, c.rR);
        // The references are copied before any sample runs, so they start with the same
        // coefficients and states as the pair.
        NonLinearZdfFilter lRef = l, rRef = r;
        for (int i = 0; i < 4000; ++i) {
            const double xl = c.ampL * std::sin(2.0 * kPi * 110.0 * i / 48000.0);
            // A different frequency and phase from the left channel makes swapped or mixed lanes
            // visible even where both filters have the same coefficients.
            const double xr = c.ampR * std::sin(2.0 * kPi * 1730.0 * i / 48000.0 + 0.4);
            const lanes::Pair y = processZdfPairPrecomputed(l, r, lanes::Pair{xl, xr}, c.morph);
            ASSERT_EQ(y[0], lRef.processSamplePrecomputed(xl, c.morph)) << c.fcL << " sample " << i;
            ASSERT_EQ(y[1], rRef.processSamplePrecomputed(xr, c.morph)) << c.fcR << " sample " << i;
            // The pair call writes the new states back into l and r. Comparing them after each
            // sample catches a divergence where it begins, even if the current morph hides it from
            // the output.
            ASSERT_EQ(l.s1, lRef.s1);
            ASSERT_EQ(l.s2, lRef.s2);
            ASSERT_EQ(r.s1, rRef.s1);
            ASSERT_EQ(r.s2, rRef.s2);
        }
    }
}
