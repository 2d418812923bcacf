#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/engine/stereo_pre_delay.h"

using namespace varnholt::dsp;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Runs one sample with a fixed desired length.
void step(StereoPreDelay& d, double l, double r, double& outL, double& outR, double desired) {
    d.process(l, r, outL, outR, [desired] { return desired; });
}

}  // namespace

TEST(StereoPreDelay, DesiredLengthManualAndTempoSynced) {
    struct Case {
        double ms;
        int division;
        double bpm, rate, samples;
    };
    const Case cases[] = {
        {250.0, 0, 120.0, 48000.0, 12000.0},     // manual
        {100.4, 0, 120.0, 48000.0, 4819.2},      // fractional lengths are kept
        {250.0, 8, 120.0, 48000.0, 24000.0},     // 1/4 at 120 BPM: 500 ms, beyond the manual range
        {0.0, 8, 120.0, 44100.0, 22050.0},
        {0.0, 6, 90.0, 48000.0, 16000.0},        // 1/8 at 90 BPM: 333.3 ms
        {0.0, 8, 20.0, 384000.0, 262140.0},      // longest line length
        {-5.0, 0, 120.0, 48000.0, 0.0},
        {NAN, 0, 120.0, 48000.0, 0.0},
        {1e12, 0, 120.0, 48000.0, 262140.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(StereoPreDelay::desiredSamples(c.ms, c.division, c.bpm, c.rate), c.samples, 1e-9)
            << c.ms << " ms, division " << c.division;
}

TEST(StereoPreDelay, FractionalTapReadsAfterWrite) {
    struct Case {
        double delay;
        double lag;  // expected lag of a ramp
    };
    for (const Case c : {Case{0.0, 0.0}, Case{0.5, 0.0}, Case{0.75, 0.75}, Case{1.0, 1.0}, Case{2.25, 2.25},
                         Case{1000.5, 1000.5}}) {
        StereoPreDelay d;
        d.prepare(48000.0, c.delay);
        double l = 0.0, r = 0.0;
        for (int n = 0; n < 3000; ++n) {
            step(d, n, -2.0 * n, l, r, c.delay);
            if (n > 1100) {
                ASSERT_NEAR(l, n - c.lag, 1e-9) << c.delay;
                ASSERT_NEAR(r, -2.0 * (n - c.lag), 1e-9) << c.delay;
            }
        }
    }
}

TEST(StereoPreDelay, ReadsAcrossTheWrapOfTheLine) {
    StereoPreDelay d;
    d.prepare(48000.0, 1000.5);
    double l = 0.0, r = 0.0;
    auto x = [](int n) { return static_cast<double>(n % 4099); };  // exact in float
    for (int n = 0; n < StereoPreDelay::kLength + 5000; ++n) {
        step(d, x(n), x(n), l, r, 1000.5);
        if (n > StereoPreDelay::kLength - 2000) {
            ASSERT_NEAR(l, 0.5 * (x(n - 1000) + x(n - 1001)), 1e-9) << n;
        }
    }
    EXPECT_EQ(d.preDelayWriteIndex, 5000);
}

// Counts the samples a crossfade lasts after a jump from 0 to 250 ms. Adding
// the step until the sum reaches 1 may take one more sample when 1/step is not
// exactly representable.
TEST(StereoPreDelay, CrossfadeLengthFollowsRate) {
    struct Case {
        double rate;
        int samples;
    };
    for (const Case c : {Case{48000.0, 960}, Case{44100.0, 882}, Case{96000.0, 1920}, Case{192000.0, 3840},
                         Case{8000.0, 160}, Case{2000.0, 64}}) {
        StereoPreDelay d;
        d.prepare(c.rate, 0.0);
        const double target = 0.25 * c.rate;
        d.retarget(target);
        ASSERT_TRUE(d.crossfading());
        int n = 0;
        double l = 0.0, r = 0.0;
        while (d.crossfading() && n < 10000) {
            step(d, 1.0, 1.0, l, r, target);
            ++n;
        }
        EXPECT_GE(n, c.samples) << c.rate;
        EXPECT_LE(n, c.samples + 1) << c.rate;
        if (c.rate == 48000.0) {
            EXPECT_EQ(n, 960);
        }
        EXPECT_EQ(d.preDelayCurrent, target);
    }
}

// A constant input with an empty line: the undelayed 1 fades into the delayed
// silence along a raised cosine.
TEST(StereoPreDelay, CrossfadeIsRaisedCosineFromOldToNewTap) {
    StereoPreDelay d;
    d.prepare(48000.0, 0.0);
    d.retarget(12000.0);
    double l = 0.0, r = 0.0;
    for (int j = 0; j < 1200; ++j) {
        step(d, 1.0, 0.5, l, r, 12000.0);
        const double expected = j < 960 ? 0.5 * (1.0 + std::cos(kPi * j / 960.0)) : 0.0;
        ASSERT_NEAR(l, expected, 1e-9) << j;
        ASSERT_NEAR(r, 0.5 * expected, 1e-9) << j;
    }
}

TEST(StereoPreDelay, SmallChangesJumpWithoutCrossfade) {
    struct Case {
        double fromMs, toMs;
        bool crossfade;
    };
    for (const Case c : {Case{100.0, 100.4, false}, Case{100.0, 100.5, false}, Case{100.0, 100.6, true},
                         Case{100.0, 99.0, true}, Case{0.0, 250.0, true}}) {
        StereoPreDelay d;
        const double from = StereoPreDelay::desiredSamples(c.fromMs, 0, 120.0, 48000.0);
        const double to = StereoPreDelay::desiredSamples(c.toMs, 0, 120.0, 48000.0);
        d.prepare(48000.0, from);
        d.retarget(to);
        EXPECT_EQ(d.crossfading(), c.crossfade) << c.toMs;
        EXPECT_EQ(d.preDelayTarget, to);
        EXPECT_EQ(d.preDelayCurrent, c.crossfade ? from : to);
    }
}

TEST(StereoPreDelay, RetargetWaitsForRunningCrossfadeThenCatchesUp) {
    StereoPreDelay d;
    d.prepare(48000.0, 0.0);
    d.retarget(4800.0);
    d.retarget(9600.0);  // ignored while the first crossfade runs
    EXPECT_EQ(d.preDelayTarget, 4800.0);
    double wanted = 9600.0;  // the setting moved meanwhile
    int asked = 0;
    auto desired = [&] {
        ++asked;
        return wanted;
    };
    double l = 0.0, r = 0.0;
    for (int i = 0; i < 960; ++i) d.process(0.0, 0.0, l, r, desired);
    EXPECT_EQ(asked, 1);  // asked once, at the end of the crossfade
    EXPECT_EQ(d.preDelayCurrent, 4800.0);
    EXPECT_EQ(d.preDelayTarget, 9600.0);
    EXPECT_EQ(d.preDelayXfade, 0.0);  // the next crossfade starts on the next sample
    wanted = 9610.0;                  // within 24 samples of the new length: no third crossfade
    for (int i = 0; i < 960; ++i) d.process(0.0, 0.0, l, r, desired);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(d.crossfading());
    EXPECT_EQ(d.preDelayCurrent, 9600.0);
}

TEST(StereoPreDelay, ResetClearsLinesWithoutReallocating) {
    StereoPreDelay d;
    d.prepare(48000.0, 10.0);
    const float* before = d.preDelayL.data();
    double l = 0.0, r = 0.0;
    for (int i = 0; i < 500; ++i) step(d, 1.0, 1.0, l, r, 10.0);
    d.retarget(5000.0);
    d.reset(20.0);
    EXPECT_EQ(d.preDelayL.data(), before);
    EXPECT_EQ(d.preDelayWriteIndex, 0);
    EXPECT_FALSE(d.crossfading());
    EXPECT_EQ(d.preDelayCurrent, 20.0);
    for (int i = 0; i < 20; ++i) {
        step(d, 0.0, 0.0, l, r, 20.0);
        EXPECT_EQ(l, 0.0);
        EXPECT_EQ(r, 0.0);
    }
}

TEST(StereoPreDelay, UnpreparedPassesInputThrough) {
    StereoPreDelay d;
    d.jumpTo(100.0);
    double l = 0.0, r = 0.0;
    step(d, 0.3, -0.7, l, r, 100.0);
    EXPECT_EQ(l, 0.3);
    EXPECT_EQ(r, -0.7);
}
