/*
 * Feeds synthetic stereo tones, sample by sample, to a loudness tracker and to a gain matcher that
 * owns two such trackers, one for the dry signal and one for the output. The tracker filters the
 * pair and smooths its power into a mean square; the matcher derives a target gain from both
 * estimates and lets the applied gain glide towards it. Tests that process samples call prepare
 * first, then read the objects' public state directly. Run lengths are multiples of the 400 ms and
 * 80 ms time constants, so shortening one can break a tight tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/engine/auto_gain_matcher.h"
#include "dsp/engine/k_weighted_loudness_tracker.h"

using namespace varnholt::dsp;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A sine on the left and its cosine on the right keep the stereo power constant,
// so the mean square settles without ripple.
double weightedGainDb(double rate, double hz) {
    KWeightedLoudnessTracker t;
    t.prepare(rate);
    const double amp = 0.5;
    // Six seconds is 15 time constants of 400 ms, so the starting value keeps a weight of about
    // 3e-7 and does not show in the dB figure.
    for (int i = 0; i < static_cast<int>(rate * 6.0); ++i) {
        const double ph = 2.0 * kPi * hz * i / rate;
        t.pushStereo(amp * std::sin(ph), amp * std::cos(ph));
    }
    // The divisor is the unfiltered power averaged over both channels, 0.125 for an amplitude of
    // 0.5. What remains is the filters' power gain, hence the factor 10 and not 20.
    return 10.0 * std::log10(t.meanSquare / (0.5 * amp * amp));
}

struct Signal {
    double amp;
    double hz;
    double at(int i, double rate, int channel) const {
        const double ph = 2.0 * kPi * hz * i / rate;
        return amp * (channel == 0 ? std::sin(ph) : std::cos(ph));
    }
};

// Runs the matcher on a dry signal and an output signal for the given time.
void runMatcher(AutoGainMatcher& m, double rate, Signal dry, Signal out, double seconds) {
    // The index restarts at 0 on each call, so back-to-back calls can jump in phase while the
    // matcher carries its estimates and gain over.
    for (int i = 0; i < static_cast<int>(rate * seconds); ++i) {
        double oL = out.at(i, rate, 0), oR = out.at(i, rate, 1);
        m.process(dry.at(i, rate, 0), dry.at(i, rate, 1), oL, oR);
    }
}

}  // namespace

TEST(KWeightedLoudnessTracker, CoefficientsAt48kMatchPublishedWeighting) {
    const LoudnessBiquad shelf = KWeightedLoudnessTracker::designShelf(48000.0);
    EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-9);
    const LoudnessBiquad hp = KWeightedLoudnessTracker::designHighPass(48000.0);
    EXPECT_NEAR(hp.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR(hp.a2, 0.99007225036621, 1e-9);
    // Numerator 1, -2, 1 scaled by one common factor.
    EXPECT_DOUBLE_EQ(hp.b1, -2.0 * hp.b0);
    // With 1, -2, 1 the numerator sums to zero, so a constant offset in the signal adds no
    // loudness once the filter has settled.
    EXPECT_DOUBLE_EQ(hp.b2, hp.b0);
    EXPECT_NEAR(hp.b0, 1.0, 0.01);
}

TEST(KWeightedLoudnessTracker, WeightingReadsSinesAtKnownLevels) {
    struct Case {
        double rate, hz, db, tol;
    };
    const Case cases[] = {
        {48000.0, 1000.0, 0.65, 0.05},  {48000.0, 10000.0, 4.0, 0.05}, {48000.0, 100.0, -1.2, 0.05},
        {48000.0, 20.0, -14.0, 1.0},    {44100.0, 1000.0, 0.65, 0.05}, {96000.0, 1000.0, 0.65, 0.05},
        {96000.0, 100.0, -1.2, 0.05},   {44100.0, 10000.0, 4.0, 0.1},  {192000.0, 10000.0, 4.0, 0.1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(weightedGainDb(c.rate, c.hz), c.db, c.tol) << c.rate << " Hz rate, " << c.hz << " Hz";
}

TEST(KWeightedLoudnessTracker, MeanSquareHas400msTimeConstantAndResets) {
    KWeightedLoudnessTracker t;
    t.prepare(48000.0);
    EXPECT_EQ(t.meanSquare, 1e-8);
    const int tau = static_cast<int>(0.4 * 48000.0);
    const Signal s{0.5, 1000.0};
    for (int i = 0; i < tau; ++i) t.pushStereo(s.at(i, 48000.0, 0), s.at(i, 48000.0, 1));
    const double after = t.meanSquare;
    // Continuing from tau keeps the sine's phase unbroken. At 12 time constants the estimate is
    // within about 6e-6 of its end value and can stand in for it.
    for (int i = tau; i < 12 * tau; ++i) t.pushStereo(s.at(i, 48000.0, 0), s.at(i, 48000.0, 1));
    EXPECT_NEAR(after / t.meanSquare, 1.0 - std::exp(-1.0), 0.01);
    t.reset();
    EXPECT_EQ(t.meanSquare, 1e-8);
    EXPECT_EQ(t.shelfL.z1, 0.0);
    EXPECT_EQ(t.highPassR.z2, 0.0);
    t.pushStereo(0.0, 0.0);  // nothing left ringing in the filters
    EXPECT_LT(t.meanSquare, 1e-8);
}

TEST(AutoGainMatcher, IdenticalSignalsConvergeToUnity) {
    AutoGainMatcher fresh;
    fresh.prepare(48000.0);
    // Both trackers see the same samples and so hold the same value at each step, which is why
    // exact equality with 1.0 can be asked for here.
    runMatcher(fresh, 48000.0, {0.3, 440.0}, {0.3, 440.0}, 1.0);
    EXPECT_EQ(fresh.gainTarget, 1.0);
    EXPECT_EQ(fresh.gainCurrent, 1.0);

    AutoGainMatcher m;
    m.prepare(48000.0);
    runMatcher(m, 48000.0, {0.3, 440.0}, {0.6, 440.0}, 2.0);  // pull the gain away first
    ASSERT_LT(m.gainCurrent, 0.6);
    runMatcher(m, 48000.0, {0.3, 440.0}, {0.3, 440.0}, 8.0);  // the output estimate needs ~20 time constants
    EXPECT_NEAR(m.gainTarget, 1.0, 1e-6);
    EXPECT_NEAR(m.gainCurrent, 1.0, 1e-6);
}

TEST(AutoGainMatcher, TwiceAsLoudOutputHalvesTheGain) {
    struct Case {
        double dryAmp;
        double hz;
    };
    for (const Case c : {Case{0.5, 1000.0}, Case{0.1, 250.0}, Case{0.02, 3000.0}}) {
        AutoGainMatcher m;
        m.prepare(48000.0);
        runMatcher(m, 48000.0, {c.dryAmp, c.hz}, {2.0 * c.dryAmp, c.hz}, 5.0);
        const double d = m.dryTracker.meanSquare;
        // A power ratio of 4 also proves that the output is measured before the gain is applied;
        // measured afterwards, the halved signal would read close to 1.
        EXPECT_NEAR(m.outTracker.meanSquare / d, 4.0, 1e-6);
        // The constant added to both powers matters only for quiet input. Leaving the weighting
        // aside, amplitude 0.02 gives d = 2e-4 and sqrt(2.35e-4 / 8.35e-4), about 0.53, while
        // amplitude 0.5 gives 0.50005.
        const double expected = std::sqrt((d + 3.5e-5) / (4.0 * d + 3.5e-5));
        EXPECT_NEAR(m.gainTarget, expected, 1e-6) << c.dryAmp;
        EXPECT_GT(m.gainTarget, 0.5) << c.dryAmp;  // the bias pulls quiet material towards unity
        EXPECT_LT(m.gainTarget, 0.55) << c.dryAmp;
        EXPECT_NEAR(m.gainCurrent, m.gainTarget, 1e-6);
    }
}

TEST(AutoGainMatcher, TargetStaysWithinClamp) {
    struct Case {
        double dryAmp, outAmp, target;
    };
    // The limits are about -12 dB and +9 dB. Amplitudes 0.05 and 1.0 would ask for a gain near
    // 0.05 and land on 0.25; 0.3 and 0.03 would ask for almost 10 and land on 2.818.
    for (const Case c : {Case{0.05, 1.0, 0.25}, Case{0.5, 0.01, 2.81838293}, Case{0.3, 0.3 * 0.1, 2.81838293},
                         Case{0.01, 1.5, 0.25}}) {
        AutoGainMatcher m;
        m.prepare(44100.0);
        // The extremes are collected over the whole run, so a target that leaves the range only
        // while the estimates settle fails as well.
        double lo = 1.0, hi = 1.0;
        for (int i = 0; i < 44100 * 4; ++i) {
            double oL = c.outAmp * std::sin(0.1 * i), oR = c.outAmp * std::cos(0.1 * i);
            m.process(c.dryAmp * std::sin(0.07 * i), c.dryAmp * std::cos(0.07 * i), oL, oR);
            lo = std::min(lo, m.gainTarget);
            hi = std::max(hi, m.gainTarget);
        }
        EXPECT_DOUBLE_EQ(m.gainTarget, c.target) << c.dryAmp << " vs " << c.outAmp;
        EXPECT_GE(lo, 0.25);
        EXPECT_LE(hi, 2.81838293);
    }
}

TEST(AutoGainMatcher, UpdatesTargetEveryEighthSampleAndScalesOutput) {
    AutoGainMatcher m;
    m.prepare(48000.0);
    runMatcher(m, 48000.0, {0.2, 700.0}, {0.1, 700.0}, 0.5);
    const uint32_t counter0 = m.updateCounter;
    for (int i = 0; i < 400; ++i) {
        const double before = m.gainTarget;
        const double gainBefore = m.gainCurrent;
        // The counter is read before process advances it, so updates fall on the samples that
        // start with 0, 8, 16 and so on.
        const bool due = (m.updateCounter % 8u) == 0u;
        double oL = 0.1 * std::sin(0.3 * i), oR = 0.1 * std::cos(0.3 * i);
        const double inL = oL, inR = oR;
        m.process(0.2 * std::sin(0.3 * i), 0.2 * std::cos(0.3 * i), oL, oR);
        if (due) {
            EXPECT_NE(m.gainTarget, before) << i;  // still rising towards its final value
        } else {
            EXPECT_EQ(m.gainTarget, before) << i;
        }
        // These three checks fix the order inside process: a new target first, then one smoothing
        // step towards it, then scaling with the gain just smoothed.
        EXPECT_DOUBLE_EQ(m.gainCurrent, gainBefore + (m.gainTarget - gainBefore) * m.gainCoeff);
        EXPECT_DOUBLE_EQ(oL, inL * m.gainCurrent);
        EXPECT_DOUBLE_EQ(oR, inR * m.gainCurrent);
    }
    EXPECT_EQ(m.updateCounter, counter0 + 400u);
    EXPECT_DOUBLE_EQ(m.gainCoeff, 1.0 - std::exp(-1.0 / (0.08 * 48000.0)));
}

TEST(AutoGainMatcher, SilenceReturnsSlowlyToUnityAndQuietInputHolds) {
    AutoGainMatcher m;
    m.prepare(48000.0);
    runMatcher(m, 48000.0, {0.3, 500.0}, {0.6, 500.0}, 3.0);
    const double loudTarget = m.gainTarget;
    ASSERT_LT(loudTarget, 0.6);

    // Between the silence and activity thresholds the target holds.
    AutoGainMatcher held = m;
    runMatcher(held, 48000.0, {0.004, 500.0}, {0.008, 500.0}, 4.0);  // dry mean square about 1e-5
    ASSERT_GT(held.dryTracker.meanSquare, 3.16e-6);
    ASSERT_LT(held.dryTracker.meanSquare, 3.16e-5);
    const double quietTarget = held.gainTarget;
    // The first four seconds let the loud estimate decay below the activity threshold, during
    // which the target may still move. Only this second stretch must leave it untouched.
    runMatcher(held, 48000.0, {0.004, 500.0}, {0.008, 500.0}, 2.0);
    EXPECT_EQ(held.gainTarget, quietTarget);

    // Silence: once the dry estimate falls below -55 dB each update closes 0.25 % of the gap.
    int updatesSeen = 0;
    double prevDistance = -1.0;
    for (int i = 0; i < 48000 * 8; ++i) {
        const bool due = (m.updateCounter % 8u) == 0u;
        const bool silent = m.dryTracker.meanSquare < 3.16e-6;  // estimate before this sample's push
        double oL = 0.0, oR = 0.0;
        m.process(0.0, 0.0, oL, oR);
        // The estimate is checked on both sides of the push, so the update where it crosses the
        // threshold does not enter the ratio check.
        if (due && m.dryTracker.meanSquare < 3.16e-6 && silent) {
            const double distance = 1.0 - m.gainTarget;
            if (prevDistance > 0.0) {
                EXPECT_NEAR(distance, prevDistance * 0.9975, 1e-14);
            }
            prevDistance = distance;
            ++updatesSeen;
        }
    }
    // The dry estimate needs about 3.8 s to fall from 0.045 below 3.16e-6. The rest of the 8 s
    // leaves roughly 25000 updates, one per 8 samples.
    EXPECT_GT(updatesSeen, 10000);
    EXPECT_GT(m.gainTarget, 0.99);
    EXPECT_LT(m.gainTarget, 1.0);
}

TEST(AutoGainMatcher, PrepareKeepsTargetResetRestoresUnity) {
    AutoGainMatcher m;
    m.prepare(48000.0);
    runMatcher(m, 48000.0, {0.3, 500.0}, {0.6, 500.0}, 2.0);
    const double target = m.gainTarget;
    const uint32_t counter = m.updateCounter;
    // A change of rate restarts the estimates and the applied gain but keeps the target and the
    // counter, so the gain glides from 1 back to the level already found.
    m.prepare(96000.0);
    EXPECT_EQ(m.gainTarget, target);
    EXPECT_EQ(m.updateCounter, counter);
    EXPECT_EQ(m.gainCurrent, 1.0);
    EXPECT_EQ(m.dryTracker.meanSquare, 1e-8);
    EXPECT_EQ(m.outTracker.sampleRate, 96000.0);
    m.reset();
    EXPECT_EQ(m.gainTarget, 1.0);
    EXPECT_EQ(m.updateCounter, 0u);
    EXPECT_EQ(m.gainCurrent, 1.0);
    EXPECT_EQ(m.outTracker.meanSquare, 1e-8);
}
