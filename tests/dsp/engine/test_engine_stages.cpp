// The engine's small stages: parameter smoother, anti-aliased soft clipper,
// low cut, width and output limiter.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/engine/adaa_soft_clipper.h"
#include "dsp/engine/param_smoother.h"
#include "dsp/engine/wet_path_stages.h"

namespace varnholt::dsp {
namespace {

// Drives the smoother, clipper, low cut, width and limiter sample by sample and compares them with
// closed-form values, exact bypass results or a second instance run in parallel. The stages keep
// their state in public fields, so the tests read coefficients and previous inputs directly. The
// filtering stages take their low-pass objects from the caller, who prepares them first and keeps
// them for the whole signal. The last part, built only for x86 targets with SSE, changes the
// thread's floating-point control register and has to put it back before it ends.
TEST(ParamSmoother, CoefficientFollowsTheTimeConstantWithAOneSampleFloor) {
    struct Case {
        double seconds;
        double rate;
        double expected;
    };
    // The exponent is minus one over the time constant in samples: 0.010 s at 48 kHz is 480
    // samples, 0.018 s at 44.1 kHz is 793.8. The last case is only 0.008 samples long and is
    // raised to one, which gives about 0.632.
    const Case cases[] = {
        {0.010, 48000.0, 1.0 - std::exp(-1.0 / 480.0)},
        {0.018, 44100.0, 1.0 - std::exp(-1.0 / 793.8)},
        {0.0, 48000.0, 1.0 - std::exp(-1.0)},     // shorter than a sample: one sample
        {1e-6, 8000.0, 1.0 - std::exp(-1.0)},
    };
    for (const Case c : cases) {
        ParamSmoother s;
        s.setTime(c.seconds, c.rate);
        EXPECT_DOUBLE_EQ(s.coeff, c.expected) << c.seconds;
    }
}

TEST(ParamSmoother, RetargetActivatesOnlyBeyondTenToTheMinusSeven) {
    ParamSmoother s;
    s.snap(0.5);
    // A move of 5e-8 starts no ramp, yet it is not lost: the next step() already returns the new
    // target.
    s.retarget(0.5 + 5e-8);
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.step(), 0.5 + 5e-8);  // an idle smoother works with its target
    // Measured from 0.5 or from the previous target, the distance is 2e-7 or 1.5e-7, so it passes
    // the limit either way.
    s.retarget(0.5 + 2e-7);
    EXPECT_TRUE(s.active);
}

TEST(ParamSmoother, RampSnapsExactlyOntoTheTargetWithinRelativeTolerance) {
    struct Case {
        double from;
        double to;
    };
    for (const Case c : {Case{1.0, 0.0}, Case{0.0, 1.0}, Case{20000.0, 80.0}, Case{-3.0, 250.0}}) {
        ParamSmoother s;
        s.setTime(0.018, 48000.0);
        s.snap(c.from);
        s.retarget(c.to);
        // The tolerance scales with the target but never drops below 1e-6, so a ramp to 0 can
        // still finish. For a target of 80 it is 8e-5.
        const double tol = std::fmax(std::fabs(c.to), 1.0) * 1e-6;
        double prevDistance = std::fabs(c.to - c.from);
        int steps = 0;
        // The step cap turns a ramp that never settles into a failed check below instead of a
        // hang.
        while (s.active && steps < 1000000) {
            const double v = s.step();
            const double d = std::fabs(c.to - v);
            ASSERT_LE(d, prevDistance);  // monotone approach, no overshoot
            prevDistance = d;
            // Still being active means the value is outside the tolerance, so the snap has to come
            // on the first step that gets inside it.
            if (s.active) {
                ASSERT_GT(d, tol);
            }
            ++steps;
        }
        EXPECT_FALSE(s.active);
        EXPECT_EQ(s.current, c.to) << c.from << " -> " << c.to;
        // About ln(range / tolerance) time constants, 18 ms each.
        const double expectedSteps = 864.0 * std::log(std::fabs(c.to - c.from) / tol);
        EXPECT_NEAR(steps, expectedSteps, 0.01 * expectedSteps + 2.0);
    }
}

TEST(ParamSmoother, StepReturnsTheAdvancedValueWhileActive) {
    ParamSmoother s;
    s.setTime(0.010, 48000.0);
    s.snap(0.0);
    s.retarget(1.0);
    const double first = s.step();
    // Each step covers the fraction coeff of the remaining distance: about 0.00208 after the first
    // and 0.00416 after the second. A step() that returned the value before advancing would give 0
    // here.
    EXPECT_DOUBLE_EQ(first, s.coeff);
    EXPECT_DOUBLE_EQ(s.step(), s.coeff + (1.0 - s.coeff) * s.coeff);
}

TEST(AdaaSoftClipper, ShapeAndAntiderivativeAgree) {
    EXPECT_NEAR(AdaaSoftClipper::shape(1e6), 1.8, 1e-6);
    EXPECT_NEAR(AdaaSoftClipper::shape(-1e6), -1.8, 1e-6);
    EXPECT_NEAR(AdaaSoftClipper::shape(1e-4), 1e-4, 1e-12);  // unity slope at rest
    for (double x : {-7.0, -1.3, -0.2, 0.0, 0.4, 2.5, 11.0}) {
        const double h = 1e-5;
        // The central difference has an error of order h squared, 1e-10, and rounding divided by
        // 2h is about as small, so 1e-8 leaves room for both.
        const double derivative =
            (AdaaSoftClipper::antiderivative(x + h) - AdaaSoftClipper::antiderivative(x - h)) / (2 * h);
        EXPECT_NEAR(derivative, AdaaSoftClipper::shape(x), 1e-8) << x;
    }
    EXPECT_EQ(AdaaSoftClipper::antiderivative(0.0), 0.0);
}

TEST(AdaaSoftClipper, StepUsesTheDifferenceQuotientOrTheMidpoint) {
    struct Case {
        double prev;
        double x;
        bool quotient;
    };
    // The switch lies between a move of 5e-6 and one of 2e-5. For closer inputs the quotient would
    // divide a difference made mostly of rounding error, and for equal inputs zero by zero.
    const Case cases[] = {
        {0.0, 1.0, true},
        {2.0, -3.0, true},
        {0.5, 0.5 + 2e-5, true},
        {0.5, 0.5 + 5e-6, false},  // too close: the midpoint value
        {3.0, 3.0, false},
    };
    for (const Case c : cases) {
        AdaaSoftClipper clip;
        // This call only loads the previous input and its antiderivative; its output does not
        // matter.
        clip.process(c.prev);
        const double y = clip.process(c.x);
        const double expected =
            c.quotient ? (AdaaSoftClipper::antiderivative(c.x) - AdaaSoftClipper::antiderivative(c.prev)) /
                             (c.x - c.prev)
                       : AdaaSoftClipper::shape(0.5 * (c.x + c.prev));
        EXPECT_DOUBLE_EQ(y, expected) << c.prev << " -> " << c.x;
        // Both branches must store the new state. If a midpoint step skipped it, the next quotient
        // would start from an outdated point.
        EXPECT_EQ(clip.prevInput, c.x);
        EXPECT_DOUBLE_EQ(clip.prevAntiderivative, AdaaSoftClipper::antiderivative(c.x));
    }
}

// The stereo form must match two scalar clippers bit for bit whichever lanes
// take the difference quotient and which the midpoint value.
TEST(AdaaSoftClipper, PairFormIsTwoScalarClippersBitForBit) {
    struct Case {
        double prevL, xL, prevR, xR;
    };
    const Case cases[] = {
        {0.0, 1.0, 2.0, -3.0},            // both quotients
        {0.5, 0.5 + 5e-6, 3.0, 3.0},      // both midpoints
        {0.5, 0.5 + 5e-6, -1.0, 4.0},     // left midpoint, right quotient
        {-7.0, 11.0, 0.25, 0.25 + 1e-6},  // left quotient, right midpoint
        {0.0, NAN, 1.0, 1.5},             // a non-finite lane stays in its lane
    };
    for (const Case& c : cases) {
        // The reference clippers get the same first input, so all state is equal before the pair
        // call.
        AdaaSoftClipper l, r, lRef, rRef;
        l.process(c.prevL);
        lRef.process(c.prevL);
        r.process(c.prevR);
        rRef.process(c.prevR);
        const lanes::Pair y = AdaaSoftClipper::processPair(l, r, lanes::Pair{c.xL, c.xR});
        const double yL = lRef.process(c.xL), yR = rRef.process(c.xR);
        // NaN never equals itself, so the left lane needs the extra test. The right lane's inputs
        // are finite in every case and compare directly.
        EXPECT_TRUE(y[0] == yL || (std::isnan(y[0]) && std::isnan(yL))) << c.prevL << " -> " << c.xL;
        EXPECT_EQ(y[1], yR) << c.prevR << " -> " << c.xR;
        EXPECT_EQ(r.prevInput, rRef.prevInput);
        EXPECT_EQ(r.prevAntiderivative, rRef.prevAntiderivative);
    }
    // A long run through slow and fast stretches.
    AdaaSoftClipper l, r, lRef, rRef;
    for (int i = 0; i < 20000; ++i) {
        const double xl = 6.0 * std::sin(0.0007 * i) * std::sin(0.031 * i);
        // The right channel alternates 150 constant samples, which take the midpoint, with 150
        // samples of a fast sine. State carries over through the whole run, so an error in it
        // shows up in a later output.
        const double xr = i % 300 < 150 ? 0.8 : 4.0 * std::sin(0.2 * i);
        const lanes::Pair y = AdaaSoftClipper::processPair(l, r, lanes::Pair{xl, xr});
        ASSERT_EQ(y[0], lRef.process(xl)) << i;
        ASSERT_EQ(y[1], rRef.process(xr)) << i;
    }
}

TEST(AdaaSoftClipper, ASlowSignalFollowsTheStaticCurveAndNeverPassesTheCeiling) {
    AdaaSoftClipper clip;
    double worst = 0.0;
    for (int i = 1; i < 20000; ++i) {
        const double x = 6.0 * std::sin(2.0 * M_PI * 50.0 * i / 48000.0);
        const double y = clip.process(x);
        // The quotient is the mean of the shape between two inputs, and a mean cannot exceed the
        // ceiling of 1.8.
        ASSERT_LE(std::fabs(y), 1.8);
        const double xPrev = 6.0 * std::sin(2.0 * M_PI * 50.0 * (i - 1) / 48000.0);
        // The largest input step is about 0.039. Mean and midpoint value then differ by roughly
        // step squared over 24, or 6e-5, times the curvature of the shape.
        worst = std::fmax(worst, std::fabs(y - AdaaSoftClipper::shape(0.5 * (x + xPrev))));
    }
    EXPECT_LT(worst, 2e-4);
}

OnePoleTrapezoidalLowpass preparedLowpass(double rate) {
    OnePoleTrapezoidalLowpass lp;
    lp.prepare(rate);
    // No real cutoff is near -1, so the first update has to compute the coefficient. A value still
    // at -1 later shows that the filter was not touched.
    lp.cutoffHz = -1.0;
    return lp;
}

// Gain of the low cut for a sine after settling.
double lowCutGain(double cutoff, double freq, double rate = 48000.0) {
    auto a = preparedLowpass(rate), b = preparedLowpass(rate);
    double peak = 0.0;
    const int n = static_cast<int>(rate);
    for (int i = 0; i < n; ++i) {
        double l = std::sin(2.0 * M_PI * freq * i / rate), r = l;
        applyWetLowCut(l, r, cutoff, a, b);
        // The first half second is left out for settling, over 60 time constants even at 20.3 Hz.
        // The input has amplitude 1, so the remaining peak is the gain.
        if (i > n / 2) peak = std::fmax(peak, std::fabs(l));
    }
    return peak;
}

TEST(WetLowCut, BypassedAtTheMinimumAndAFirstOrderHighPassAbove) {
    auto a = preparedLowpass(48000.0), b = preparedLowpass(48000.0);
    double l = 0.3, r = -0.7;
    applyWetLowCut(l, r, 20.0, a, b);
    EXPECT_EQ(l, 0.3);
    EXPECT_EQ(r, -0.7);
    EXPECT_EQ(a.cutoffHz, -1.0);
    applyWetLowCut(l, r, 20.2, a, b);
    EXPECT_EQ(l, 0.3);
    // Both earlier calls were bypassed, so l and r still hold their first values. The switch lies
    // between 20.2 and 20.3 Hz.
    applyWetLowCut(l, r, 20.3, a, b);
    EXPECT_NE(l, 0.3);
    EXPECT_DOUBLE_EQ(a.cutoffHz, 20.3);

    struct Case {
        double cutoff;
        double freq;
        double gain;
        double tol;
    };
    // With r = freq / cutoff the expected gain is r / sqrt(1 + r * r): r = 1 gives 0.7071 and r =
    // 0.1 gives 0.0995.
    const Case cases[] = {
        {100.0, 100.0, std::sqrt(0.5), 0.01},  // -3 dB at the corner
        {100.0, 10.0, 0.0995, 0.005},         // 20 dB per decade below
        {600.0, 12000.0, 1.0, 0.01},
        {20.3, 1000.0, 1.0, 0.005},
    };
    for (const Case c : cases) EXPECT_NEAR(lowCutGain(c.cutoff, c.freq), c.gain, c.tol) << c.cutoff << "/" << c.freq;
}

TEST(WetLowCut, CoefficientIsCachedAgainstSmallMoves) {
    auto lp = preparedLowpass(48000.0);
    updateCachedCutoff(lp, 100.0);
    const double g = lp.g;
    updateCachedCutoff(lp, 100.0005);  // below a relative 1e-5
    EXPECT_EQ(lp.g, g);
    // The cache keeps the cutoff that g was computed for, not the one last requested. Many tiny
    // moves therefore add up against 100.0 and trigger an update in the end.
    EXPECT_EQ(lp.cutoffHz, 100.0);
    updateCachedCutoff(lp, 100.01);
    EXPECT_NE(lp.g, g);
    EXPECT_EQ(lp.cutoffHz, 100.01);
}

TEST(StereoWidth, UnityIsBitIdenticalAndZeroIsMono) {
    auto lp = preparedLowpass(48000.0);
    // Values for which (l + r)/2 +- (l - r)/2 would not reproduce l and r exactly.
    const double pairs[][2] = {{0.1, 0.7}, {1e-17, 0.3}, {-0.333333333, 0.9999999}, {1.5, -1e-9}};
    for (const auto& pr : pairs) {
        for (double w : {1.0, 1.00005, 0.99995}) {
            double l = pr[0], r = pr[1];
            applyStereoWidth(l, r, w, lp);
            EXPECT_EQ(l, pr[0]);
            EXPECT_EQ(r, pr[1]);
        }
        double l = pr[0], r = pr[1];
        // Width 0 removes the side and leaves the mean in both channels: 0.1 and 0.7 both become
        // 0.4. Width 0.5 below halves their difference from -0.6 to -0.3.
        applyStereoWidth(l, r, 0.0, lp);
        EXPECT_EQ(l, r);
        EXPECT_DOUBLE_EQ(l, 0.5 * (pr[0] + pr[1]));
        l = pr[0];
        r = pr[1];
        applyStereoWidth(l, r, 0.5, lp);
        EXPECT_DOUBLE_EQ(l - r, 0.5 * (pr[0] - pr[1]));
    }
    EXPECT_EQ(lp.state, 0.0);  // the side low-pass advances only above unity
}

TEST(StereoWidth, WideningRaisesOnlyTheSideAboveTheCorner) {
    // Side gain of a pure side signal at a frequency, width 1.6.
    auto sideGain = [](double freq) {
        auto lp = preparedLowpass(48000.0);
        double in = 0.0, out = 0.0;
        for (int i = 0; i < 96000; ++i) {
            const double s = std::sin(2.0 * M_PI * freq * i / 48000.0);
            double l = s, r = -s;
            applyStereoWidth(l, r, 1.6, lp);
            EXPECT_NEAR(l + r, 0.0, 1e-12);  // the mid stays
            // The first second lets the filter settle. The second one holds whole periods of each
            // tested frequency, so the ratio of the sums is not skewed by a cut-off cycle.
            if (i >= 48000) {
                in += s * s;
                // The side is (l - r) / 2, hence the factor 0.25 on the square.
                out += 0.25 * (l - r) * (l - r);
            }
        }
        return std::sqrt(out / in);
    };
    EXPECT_NEAR(sideGain(8000.0), 1.6, 0.01);
    EXPECT_NEAR(sideGain(15.0), 1.0, 0.02);
    // If the extra 0.6 of side passes a first-order high-pass, the gain at its corner is |1.3 +
    // 0.3i|, about 1.33, inside the limits below.
    const double corner = sideGain(135.0);
    EXPECT_GT(corner, 1.2);
    EXPECT_LT(corner, 1.5);
}

TEST(OutputLimiter, KneeIsContinuousWithUnitSlopeAndBounded) {
    EXPECT_EQ(limitOutput(1.25), 1.25);
    EXPECT_EQ(limitOutput(-0.4), -0.4);
    const double h = 1e-7;
    EXPECT_NEAR((limitOutput(1.25 + h) - limitOutput(1.25)) / h, 1.0, 1e-5);
    for (double x : {1.26, 1.3, 1.6, 2.0, 3.5}) {
        // The part above the knee at 1.25 is squeezed into 0.7, which sets the ceiling of 1.95. An
        // input of 2.0 gives about 1.803.
        EXPECT_NEAR(limitOutput(x), 1.25 + 0.7 * std::tanh((x - 1.25) / 0.7), 1e-8) << x;
    }
    EXPECT_DOUBLE_EQ(limitOutput(-2.0), -limitOutput(2.0));
    double prev = 0.0;
    // Steps start at 0.001 and grow by one percent, so some 1160 points cover the range and still
    // lie densely around the knee.
    for (double x = 0.0; x < 1e4; x = x * 1.01 + 1e-3) {
        const double y = limitOutput(x);
        ASSERT_LE(y, 1.95);
        ASSERT_GE(y, prev);
        prev = y;
    }
    EXPECT_GT(limitOutput(1e9), 1.9499);
}

}  // namespace
}  // namespace varnholt::dsp

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>

#include "dsp/engine/denormal_flush_scope.h"
#include "tests/dsp/engine/test_engine_support.h"

namespace varnholt::dsp {
namespace {

TEST(DenormalFlushScope, FlushesInsideAndRestoresTheCallersRegister) {
    const unsigned saved = _mm_getcsr();
    // 0x8000 is flush-to-zero and 0x0040 denormals-are-zero. With both cleared first, the scope
    // has something to change and its restoring can be seen.
    _mm_setcsr(saved & ~0x8040u);  // caller without FTZ/DAZ
    // Compare the control bits only: the low six bits are sticky exception flags.
    auto control = [] { return _mm_getcsr() & ~0x3Fu; };
    const unsigned caller = control();
    // volatile keeps the product from being folded at compile time, where the control register has
    // no effect. The result, 1e-41, is below the smallest normal float but still representable as
    // a denormal.
    volatile float tiny = 1e-38f;
    volatile float scale = 1e-3f;
    {
        DenormalFlushScope scope;
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
        const float r = tiny * scale;
        EXPECT_EQ(r, 0.0f);
    }
    EXPECT_EQ(control(), caller);
    const float r = tiny * scale;
    EXPECT_GT(r, 0.0f);  // a denormal again outside the scope

    // processBlock leaves the caller's register as it found it.
    auto e = test::makeEngine();
    std::vector<float> buf(256, 0.25f), out(256);
    e->processBlock(buf.data(), buf.data(), out.data(), out.data(), 256);
    EXPECT_EQ(control(), caller);
    // The register belongs to the thread, so later tests on it would otherwise inherit the cleared
    // bits.
    _mm_setcsr(saved);
}

}  // namespace
}  // namespace varnholt::dsp
#endif
