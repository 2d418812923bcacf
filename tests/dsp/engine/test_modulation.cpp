/*
 * Checks the modulation path in its parts: an envelope follower, an LFO with several shapes, a
 * fast power of two, and the matrix that applies two source values to six sound parameters. The
 * follower and the LFO are stateful and need prepare before the first sample; the matrix is a
 * plain function that changes its working values in place and reports the net amount per target.
 * Many checks count samples against a time constant or phase step, so the loop lengths belong to
 * the expected numbers. Exact equality is used where two runs must go through the same arithmetic,
 * and tolerances where rounding or approximation enters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/engine/envelope_follower.h"
#include "dsp/engine/fast_exp2.h"
#include "dsp/engine/modulation_matrix.h"
#include "dsp/engine/multi_shape_mod_lfo.h"

using namespace varnholt::dsp;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// ---------------------------------------------------------------- envelope

TEST(EnvelopeFollower, ConstantFullScaleReachesCompressedCeiling) {
    EnvelopeFollower env;
    env.prepare(48000.0);
    double v = 0.0;
    // One second is about 83 of the default 12 ms attack constants, so the level is at 1 to within
    // rounding. The output curve 2.25 x / (1 + 1.35 x) then gives 2.25 / 2.35, about 0.957.
    for (int i = 0; i < 48000; ++i) v = env.process(1.0, 1.0);
    EXPECT_NEAR(env.envLevel, 1.0, 1e-12);
    EXPECT_NEAR(v, 2.25 / 2.35, 1e-12);
    EXPECT_EQ(v, env.envValue);
}

TEST(EnvelopeFollower, LevelWeighsPeakAndMean) {
    struct Case {
        double l, r, level;
    };
    // 0.65 * max + 0.35 * mean of the absolute values
    for (const Case c : {Case{1.0, 0.0, 0.825}, Case{0.0, -1.0, 0.825}, Case{0.5, -0.5, 0.5},
                         Case{0.2, 0.6, 0.65 * 0.6 + 0.35 * 0.4}}) {
        EnvelopeFollower env;
        env.prepare(48000.0);
        // The shortest times make 20000 samples more than 800 attack constants, so the weighting
        // can be checked to 1e-12 without a trace of the attack.
        env.setTimes(0.5, 5.0);
        for (int i = 0; i < 20000; ++i) env.process(c.l, c.r);
        EXPECT_NEAR(env.envLevel, c.level, 1e-12) << c.l << "," << c.r;
        EXPECT_NEAR(env.envValue, 2.25 * c.level / (1.0 + 1.35 * c.level), 1e-12);
    }
}

// Attack and release follow one-pole time constants: 63 % of a step after one time constant.
TEST(EnvelopeFollower, AttackAndReleaseTimeConstants) {
    struct Case {
        double rate, attackMs, releaseMs;
    };
    for (const Case c : {Case{48000.0, 12.0, 220.0}, Case{44100.0, 0.5, 5.0}, Case{96000.0, 500.0, 4000.0}}) {
        EnvelopeFollower env;
        env.prepare(c.rate);
        env.setTimes(c.attackMs, c.releaseMs);
        // 12 ms at 48 kHz is 576 samples. For 0.5 ms at 44.1 kHz the exact figure is 22.05, and
        // the 0.01 tolerance absorbs the rounding to 22.
        const int attackN = static_cast<int>(std::lround(c.attackMs * 0.001 * c.rate));
        for (int i = 0; i < attackN; ++i) env.process(1.0, 1.0);
        EXPECT_NEAR(env.envLevel, 1.0 - std::exp(-1.0), 0.01) << c.attackMs;
        // Another 40 attack constants bring the level up to its ceiling, so that the release is
        // measured from a settled start.
        for (int i = 0; i < 40 * attackN + 100; ++i) env.process(1.0, 1.0);
        const int releaseN = static_cast<int>(std::lround(c.releaseMs * 0.001 * c.rate));
        const double start = env.envLevel;
        for (int i = 0; i < releaseN; ++i) env.process(0.0, 0.0);
        EXPECT_NEAR(env.envLevel / start, std::exp(-1.0), 0.01) << c.releaseMs;
    }
}

TEST(EnvelopeFollower, TimesAreClampedAndOnlyRecomputedWhenMoved) {
    struct Case {
        double attackIn, releaseIn, attackOut, releaseOut;
    };
    // Attack is held to 0.5 to 500 ms and release to 5 to 4000 ms. Non-finite times must not reach
    // the exponentials; they end up as 12 and 180 ms.
    for (const Case c : {Case{0.1, 1.0, 0.5, 5.0}, Case{900.0, 9000.0, 500.0, 4000.0},
                         Case{30.0, 300.0, 30.0, 300.0}, Case{NAN, INFINITY, 12.0, 180.0}}) {
        EnvelopeFollower env;
        env.prepare(48000.0);
        env.setTimes(c.attackIn, c.releaseIn);
        EXPECT_DOUBLE_EQ(env.envAttackMsApplied, c.attackOut);
        EXPECT_DOUBLE_EQ(env.envReleaseMsApplied, c.releaseOut);
        // The factor 48.0 is samples per millisecond at 48 kHz, so the exponent is minus one over
        // the time in samples.
        EXPECT_DOUBLE_EQ(env.envAttackCoeff, 1.0 - std::exp(-1.0 / (c.attackOut * 48.0)));
        EXPECT_DOUBLE_EQ(env.envReleaseCoeff, 1.0 - std::exp(-1.0 / (c.releaseOut * 48.0)));
    }
    EnvelopeFollower env;
    env.prepare(48000.0);
    const double a = env.envAttackCoeff;
    env.setTimes(12.00005, 180.0);  // within 1e-4 of the applied time: kept
    EXPECT_EQ(env.envAttackMsApplied, 12.0);
    EXPECT_EQ(env.envAttackCoeff, a);
    // A move of 0.001 ms exceeds the 1e-4 dead band, so both the stored time and the coefficient
    // change. Inside the band neither may change, or the two would disagree.
    env.setTimes(12.001, 180.0);
    EXPECT_EQ(env.envAttackMsApplied, 12.001);
    EXPECT_NE(env.envAttackCoeff, a);
}

TEST(EnvelopeFollower, RateFloorAndSilenceFlushesToZero) {
    EnvelopeFollower env;
    env.prepare(1000.0);
    EXPECT_EQ(env.envRate, 8000.0);
    env.setTimes(0.5, 5.0);
    for (int i = 0; i < 100; ++i) env.process(0.3, 0.3);
    // At the 8 kHz floor, 5 ms is 40 samples, so this is 500 release constants. Pure decay would
    // still leave about 1e-218, so an exact zero needs an explicit flush in the follower.
    for (int i = 0; i < 20000; ++i) env.process(0.0, 0.0);
    EXPECT_EQ(env.envLevel, 0.0);  // no denormal tail
    EXPECT_EQ(env.envValue, 0.0);
}

// ---------------------------------------------------------------- LFO

TEST(MultiShapeModLfo, InitialStateAfterPrepareAndReset) {
    MultiShapeModLfo lfo;
    lfo.prepare(48000.0);
    // The first pass looks at the state after prepare, the second at the state after reset. The
    // long drift run in between moves the phases and the smoothed values away from their start.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(lfo.phase, 0.0);
        EXPECT_EQ(lfo.driftPhase, 0.25);
        EXPECT_EQ(lfo.lastRaw, -0.16771190966659033);
        EXPECT_EQ(lfo.heldValue, -0.16771190966659033);
        EXPECT_EQ(lfo.rngState, 0x28906A88u);
        EXPECT_EQ(lfo.output, 0.0);
        // The coefficients depend on the sample rate, so reset must leave them alone while it
        // rewinds everything checked above.
        EXPECT_DOUBLE_EQ(lfo.sawSmoothCoeff, 1.0 - std::exp(-1.0 / (0.0035 * 48000.0)));
        EXPECT_DOUBLE_EQ(lfo.holdSmoothCoeff, 1.0 - std::exp(-1.0 / (0.018 * 48000.0)));
        for (int i = 0; i < 100000; ++i) lfo.processSample(7.0, LfoWaveform::OrganicDrift);
        lfo.reset();
    }
}

TEST(MultiShapeModLfo, RateIsLimitedTo002To25Hz) {
    struct Case {
        double asked, effective;
        bool limited;
    };
    for (const Case c : {Case{0.01, 0.02, true}, Case{-5.0, 0.02, true}, Case{40.0, 25.0, true},
                         Case{NAN, 0.02, true}, Case{0.03, 0.03, false}, Case{24.0, 24.0, false}}) {
        MultiShapeModLfo a, b;
        a.prepare(48000.0);
        b.prepare(48000.0);
        // The two LFOs run in lockstep, one with the asked rate and one with the rate it should be
        // limited to. NaN must behave like the lower limit and not poison the phase.
        for (int i = 0; i < 30000; ++i)
            ASSERT_EQ(a.processSample(c.asked, LfoWaveform::Sine), b.processSample(c.effective, LfoWaveform::Sine))
                << c.asked << " sample " << i;
        // At 25 Hz the phase covers 30000 * 25 / 48000 = 15.625 cycles, which leaves 0.625.
        const double expected = std::fmod(30000.0 * c.effective / 48000.0, 1.0);
        // Phase is circular, so the shorter way round counts. At 24 Hz the run is exactly 15
        // cycles, and rounding may leave the phase just below 1 instead of at 0.
        const double d = std::fabs(a.phase - expected);
        EXPECT_LT(std::min(d, 1.0 - d), 1e-9) << c.asked;
    }
}

// 16 Hz at 8192 Hz steps the phase by exactly 1/512, so the shapes are hit at exact phases.
TEST(MultiShapeModLfo, SineAndTriangleAtExactPhases) {
    MultiShapeModLfo tri, sine;
    tri.prepare(8192.0);
    sine.prepare(8192.0);
    // The phase advances before the shape is read, so the first output belongs to 1/512 and not to
    // 0; k therefore starts at 1.
    for (int k = 1; k <= 1024; ++k) {
        const double t = tri.processSample(16.0, LfoWaveform::Triangle);
        const double s = sine.processSample(16.0, LfoWaveform::Sine);
        const double phase = (k % 512) / 512.0;
        // The triangle starts a cycle at -1, crosses 0 at phase 0.25 and peaks at 0.5. Steps of
        // 1/512 add up without rounding, so the extremes can be compared exactly.
        EXPECT_DOUBLE_EQ(t, 1.0 - 4.0 * std::fabs(phase - 0.5)) << k;
        EXPECT_NEAR(s, std::sin(2.0 * kPi * phase), 1e-12) << k;
        if (k % 512 == 256) {
            EXPECT_EQ(t, 1.0) << k;
        }
        if (k % 512 == 0) {
            EXPECT_EQ(t, -1.0) << k;
        }
    }
}

TEST(MultiShapeModLfo, SawRisesAndItsResetEdgeIsSoftened) {
    for (double hz : {0.5, 5.0, 25.0}) {
        MultiShapeModLfo lfo;
        lfo.prepare(48000.0);
        double prev = lfo.processSample(hz, LfoWaveform::SawRise);
        double lo = prev, hi = prev, maxStep = 0.0;
        int rising = 0, total = 0;
        for (int i = 0; i < 4 * 48000; ++i) {
            const double v = lfo.processSample(hz, LfoWaveform::SawRise);
            maxStep = std::max(maxStep, std::fabs(v - prev));
            rising += v > prev;
            ++total;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            prev = v;
        }
        // The one-pole moves at most 2 * coeff (about 0.012 at 48 kHz) per sample.
        EXPECT_LT(maxStep, 2.0 * lfo.sawSmoothCoeff + 1e-12) << hz;
        // The fall after each wrap is smoothed and takes time. At 25 Hz it lasts about 8.5 of the
        // 40 ms in a cycle, so close to 79 % of samples rise, the tightest of the three rates.
        EXPECT_GT(static_cast<double>(rising) / total, 0.75) << hz;
        // Smoothing with 3.5 ms lags the ramp. At 25 Hz that takes 0.175 off the peak, which ends
        // near 0.83, so the faster rates cannot meet the 0.9 limits.
        if (hz < 1.0) {  // slow enough to reach nearly full swing
            EXPECT_LT(lo, -0.9) << hz;
            EXPECT_GT(hi, 0.9) << hz;
        }
    }
}

TEST(MultiShapeModLfo, SampleHoldDrawsAtWrapsAndRepeatsAfterReset) {
    MultiShapeModLfo lfo;
    lfo.prepare(48000.0);
    // The lambda works on the outer LFO and picks up wherever it stands, so the caller decides by
    // reset whether a run starts from the beginning.
    auto collect = [&lfo]() {
        std::vector<double> held;
        for (int i = 0; i < 48000 * 3; ++i) {  // 2 Hz for 3 s: 6 wraps
            const double before = lfo.phase;
            const uint32_t rngBefore = lfo.rngState;
            const double heldBefore = lfo.heldValue;
            lfo.processSample(2.0, LfoWaveform::SmoothSampleHold);
            // The phase only drops when it wraps. Comparing this with the generator state catches
            // a draw too many as well as a missing one.
            const bool wrapped = lfo.phase < before;
            EXPECT_EQ(wrapped, lfo.rngState != rngBefore) << "draws happen exactly at wraps, sample " << i;
            if (wrapped) {
                held.push_back(lfo.heldValue);
            } else {
                EXPECT_EQ(lfo.heldValue, heldBefore) << i;
            }
            EXPECT_GE(lfo.output, -1.0);
            EXPECT_LE(lfo.output, 1.0);
        }
        return held;
    };
    // Before the first wrap the target is the initial level.
    MultiShapeModLfo probe;
    probe.prepare(48000.0);
    // A 2 Hz cycle is 24000 samples, so this stops one sample before the first wrap. Half a second
    // is also about 28 constants of the 18 ms smoothing, enough to settle within 1e-12.
    for (int i = 0; i < 23999; ++i) probe.processSample(2.0, LfoWaveform::SmoothSampleHold);
    EXPECT_EQ(probe.heldValue, MultiShapeModLfo::kInitialRaw);
    EXPECT_NEAR(probe.output, MultiShapeModLfo::kInitialRaw, 1e-12);

    const std::vector<double> first = collect();
    ASSERT_EQ(first.size(), 6u);
    for (size_t i = 1; i < first.size(); ++i) EXPECT_NE(first[i], first[i - 1]);
    for (double v : first) {
        EXPECT_GE(v, -1.0);
        EXPECT_LE(v, 1.0);
    }
    lfo.reset();
    EXPECT_EQ(collect(), first);
    lfo.prepare(44100.0);  // prepare restarts the same sequence too
    std::vector<double> again;
    // One draw per wrap means that the held values depend on the number of cycles and not on the
    // sample rate, so 44.1 kHz must give the same six.
    for (int i = 0; i < 44100 * 3; ++i) {
        const double before = lfo.phase;
        lfo.processSample(2.0, LfoWaveform::SmoothSampleHold);
        if (lfo.phase < before) again.push_back(lfo.heldValue);
    }
    EXPECT_EQ(again, first);
}

TEST(MultiShapeModLfo, DriftPhaseRunsWhateverTheShape) {
    MultiShapeModLfo switched, always;
    switched.prepare(48000.0);
    always.prepare(48000.0);
    for (int i = 0; i < 50000; ++i) {
        switched.processSample(3.0, LfoWaveform::Sine);
        always.processSample(3.0, LfoWaveform::OrganicDrift);
    }
    // If the drift phase stood still during the sine, the two would part on the first sample after
    // the switch. Equality here lets a user change shape without restarting the drift.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(switched.processSample(3.0, LfoWaveform::OrganicDrift),
                  always.processSample(3.0, LfoWaveform::OrganicDrift));
    // The drift phase advances 0.618 times as fast as the main one: 3.1875 cycles become 1.96998,
    // plus the start of 0.25, which leaves about 0.21998.
    EXPECT_NEAR(always.driftPhase, std::fmod(0.25 + 51000.0 * 3.0 / 48000.0 * 0.61803398875, 1.0), 1e-9);
}

TEST(MultiShapeModLfo, EveryShapeStaysInRange) {
    for (int s = 0; s <= 5; ++s) {  // 5 is out of range and falls back to the drift shape
        MultiShapeModLfo lfo;
        lfo.prepare(48000.0);
        double lo = 0.0, hi = 0.0;
        for (int i = 0; i < 200000; ++i) {
            const double v = lfo.processSample(11.0, static_cast<LfoWaveform>(s));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GE(lo, -1.0) << s;
        EXPECT_LE(hi, 1.0) << s;
        EXPECT_LT(lo, -0.3) << s;  // and it does move
        EXPECT_GT(hi, 0.3) << s;
    }
}

// ---------------------------------------------------------------- fastExp2

TEST(FastExp2, AccuracyExactIntegersAndMonotonic) {
    double worst = 0.0;
    double prev = 0.0;
    for (double x = -4.5; x <= 4.5; x += 1e-4) {
        const double v = fastExp2(x);
        worst = std::max(worst, std::fabs(v / std::exp2(x) - 1.0));
        // Pieces of an approximation can meet with a small step back. Walking in steps of 1e-4 and
        // asking for growth each time would reveal one inside the tested range.
        EXPECT_GT(v, prev) << x;
        prev = v;
    }
    EXPECT_LT(worst, 5e-5);
    // Integers must come out exactly, so a modulation of whole octaves has no error. The lowest
    // one, 2^-1023, is already a subnormal number.
    for (int n = -1023; n <= 1023; ++n) ASSERT_EQ(fastExp2(n), std::ldexp(1.0, n)) << n;
    EXPECT_EQ(fastExp2(1024.5), HUGE_VAL);
    // NaN turns into 0 instead of passing through, so callers cannot use the result to detect a
    // bad input.
    EXPECT_EQ(fastExp2(NAN), 0.0);
    EXPECT_EQ(fastExp2(-2000.0), 0.0);
}

// ---------------------------------------------------------------- modulation matrix

namespace {

// One row of the rule table. The sources hold depth, value and target index for the first source,
// then the same for the second. The targets 0 to 5 are cutoff, drive, tension, feedback, morph and
// mix, which is also the order of the net amounts.
struct MatrixCase {
    const char* name;
    ModulationSources src;
    int topology;
    double maxCutoff;
    ModulationWorkingValues in;
    ModulationWorkingValues out;
    ModulationNetAmounts net;
};

ModulationWorkingValues wv(double fc, double g, double t, double fb, double morph, double wet) {
    return ModulationWorkingValues{fc, g, t, fb, morph, wet};
}

}  // namespace

TEST(ModulationMatrix, RulesPerTarget) {
    const auto base = wv(1000.0, 1.0, 18.0, 0.25, 0.2, 0.45);
    // Each net amount is the sum of depth times value for its target, limited to -1..1. A full
    // amount means 2.6 octaves of cutoff, 15 dB of drive, 85 of tension, 0.7 of feedback or 0.85
    // of morph. Mix moves towards 1 when positive and towards 0 when negative: 0.45 becomes 0.725
    // at +0.5 and 0.225 at -0.5. In topology 0 the feedback stays as it was, though its net amount
    // is still reported.
    const MatrixCase cases[] = {
        {"cutoff up half depth", {0.5, 1.0, 0, 0.0, 0.0, 0}, 1, 20500.0, base,
         wv(1000.0 * std::exp2(1.3), 1.0, 18.0, 0.25, 0.2, 0.45), {0.5, 0, 0, 0, 0, 0}},
        {"cutoff limited at 48k", {1.0, 1.0, 0, 0.0, 0.0, 0}, 1, 20500.0, wv(15000.0, 1, 18, 0.25, 0.2, 0.45),
         wv(20500.0, 1, 18, 0.25, 0.2, 0.45), {1, 0, 0, 0, 0, 0}},
        {"cutoff limited at 44.1k", {0.0, 0.0, 0, 1.0, 1.0, 0}, 1, 19404.0, wv(15000.0, 1, 18, 0.25, 0.2, 0.45),
         wv(19404.0, 1, 18, 0.25, 0.2, 0.45), {1, 0, 0, 0, 0, 0}},
        {"cutoff floor 40 Hz", {0.0, 0.0, 0, 1.0, -1.0, 0}, 1, 20500.0, wv(100.0, 1, 18, 0.25, 0.2, 0.45),
         wv(40.0, 1, 18, 0.25, 0.2, 0.45), {-1, 0, 0, 0, 0, 0}},
        {"drive +15 dB", {1.0, 1.0, 1, 0.0, 0.0, 0}, 1, 20500.0, base,
         wv(1000.0, std::pow(10.0, 0.75), 18.0, 0.25, 0.2, 0.45), {0, 1, 0, 0, 0, 0}},
        {"drive ceiling", {1.0, 1.0, 1, 0.0, 0.0, 0}, 1, 20500.0, wv(1000, 20.0, 18, 0.25, 0.2, 0.45),
         wv(1000, 45.0, 18, 0.25, 0.2, 0.45), {0, 1, 0, 0, 0, 0}},
        {"drive floor", {0.0, 0.0, 0, -1.0, 1.0, 1}, 1, 20500.0, wv(1000, 0.5, 18, 0.25, 0.2, 0.45),
         wv(1000, 0.15, 18, 0.25, 0.2, 0.45), {0, -1, 0, 0, 0, 0}},
        {"tension", {0.5, 0.8, 2, 0.0, 0.0, 0}, 1, 20500.0, base, wv(1000, 1, 18.0 + 34.0, 0.25, 0.2, 0.45),
         {0, 0, 0.4, 0, 0, 0}},
        {"tension ceiling", {1.0, 1.0, 2, 0.0, 0.0, 0}, 1, 20500.0, wv(1000, 1, 100.0, 0.25, 0.2, 0.45),
         wv(1000, 1, 120.0, 0.25, 0.2, 0.45), {0, 0, 1, 0, 0, 0}},
        {"feedback in tank mode", {0.5, 1.0, 3, 0.0, 0.0, 0}, 2, 20500.0, base,
         wv(1000, 1, 18, 0.25 + 0.35, 0.2, 0.45), {0, 0, 0, 0.5, 0, 0}},
        {"feedback ceiling", {1.0, 1.0, 3, 1.0, 1.0, 3}, 1, 20500.0, wv(1000, 1, 18, 1.2, 0.2, 0.45),
         wv(1000, 1, 18, 1.5, 0.2, 0.45), {0, 0, 0, 1, 0, 0}},
        {"no feedback in circuit mode", {1.0, 1.0, 3, 0.0, 0.0, 0}, 0, 20500.0, wv(1000, 1, 18, 0.0, 0.2, 0.45),
         wv(1000, 1, 18, 0.0, 0.2, 0.45), {0, 0, 0, 1, 0, 0}},
        {"morph, both sources add", {0.5, 1.0, 4, 0.5, 1.0, 4}, 1, 20500.0, wv(1000, 1, 18, 0.25, 0.0, 0.45),
         wv(1000, 1, 18, 0.25, 0.85, 0.45), {0, 0, 0, 0, 1, 0}},
        {"morph limited", {0.0, 0.0, 0, -1.0, 1.0, 4}, 1, 20500.0, base, wv(1000, 1, 18, 0.25, 0.0, 0.45),
         {0, 0, 0, 0, -1, 0}},
        {"mix ducked to zero", {-1.0, 1.0, 5, 0.0, 0.0, 0}, 1, 20500.0, base, wv(1000, 1, 18, 0.25, 0.2, 0.0),
         {0, 0, 0, 0, 0, -1}},
        {"mix half ducked", {-0.5, 1.0, 5, 0.0, 0.0, 0}, 1, 20500.0, base, wv(1000, 1, 18, 0.25, 0.2, 0.225),
         {0, 0, 0, 0, 0, -0.5}},
        {"mix pushed up", {0.0, 0.0, 0, 0.5, 1.0, 5}, 1, 20500.0, base,
         wv(1000, 1, 18, 0.25, 0.2, 0.45 + 0.55 * 0.5), {0, 0, 0, 0, 0, 0.5}},
        {"sum beyond 1 is limited", {1.0, 1.0, 5, 1.0, 1.0, 5}, 1, 20500.0, base, wv(1000, 1, 18, 0.25, 0.2, 1.0),
         {0, 0, 0, 0, 0, 1}},
        {"two targets at once", {1.0, 0.5, 4, -0.4, -0.5, 2}, 1, 20500.0, base,
         wv(1000, 1, 18.0 + 17.0, 0.25, 0.2 + 0.425, 0.45), {0, 0, 0.2, 0, 0.5, 0}},
        {"targets outside 0..5 are clamped", {1.0, 0.5, 9, 1.0, 0.5, -3}, 1, 20500.0, base,
         wv(1000.0 * std::exp2(1.3), 1, 18, 0.25, 0.2, 0.45 + 0.55 * 0.5), {0.5, 0, 0, 0, 0, 0.5}},
    };
    for (const MatrixCase& c : cases) {
        // The matrix overwrites the values it is given, so each row works on a copy and the table
        // stays constant.
        ModulationWorkingValues v = c.in;
        ModulationNetAmounts net{};
        ASSERT_TRUE(applyModulationMatrix(c.src, c.topology, c.maxCutoff, v, net)) << c.name;
        const double rel = 5e-5;  // fastExp2 accuracy
        // Cutoff and drive are scaled by a power of two and get a relative tolerance. The other
        // four are simple sums and products, hence 1e-12.
        EXPECT_NEAR(v.cutoffHz, c.out.cutoffHz, rel * c.out.cutoffHz) << c.name;
        EXPECT_NEAR(v.driveGain, c.out.driveGain, rel * c.out.driveGain) << c.name;
        EXPECT_NEAR(v.tension, c.out.tension, 1e-12) << c.name;
        EXPECT_NEAR(v.feedback, c.out.feedback, 1e-12) << c.name;
        EXPECT_NEAR(v.morph, c.out.morph, 1e-12) << c.name;
        EXPECT_NEAR(v.wetGain, c.out.wetGain, 1e-12) << c.name;
        for (size_t t = 0; t < 6; ++t) EXPECT_NEAR(net[t], c.net[t], 1e-12) << c.name << " target " << t;
    }
}

TEST(ModulationMatrix, InactiveBelowDepthThreshold) {
    ModulationWorkingValues v = wv(1000.0, 1.0, 18.0, 0.25, 0.2, 0.45);
    // Seven lies outside the possible range of -1 to 1, so any write to the amounts would be
    // noticed.
    ModulationNetAmounts net{7, 7, 7, 7, 7, 7};
    // A depth of exactly 1e-6 still counts as off, whatever its sign, and both sources have to be
    // off for the matrix to return false.
    const ModulationSources src{1e-6, 1.0, 0, -1e-6, 1.0, 5};
    EXPECT_FALSE(applyModulationMatrix(src, 1, 20500.0, v, net));
    EXPECT_EQ(v.cutoffHz, 1000.0);
    EXPECT_EQ(v.wetGain, 0.45);
    for (double n : net) EXPECT_EQ(n, 7.0);  // the previous amounts stay
    // Just above the threshold the matrix runs; a zero source value still changes nothing.
    const ModulationSources zero{2e-6, 0.0, 0, 0.0, 0.0, 0};
    EXPECT_TRUE(applyModulationMatrix(zero, 1, 20500.0, v, net));
    EXPECT_EQ(v.cutoffHz, 1000.0);
    for (double n : net) EXPECT_EQ(n, 0.0);
}
