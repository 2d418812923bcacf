/*
 * Pins the parameter record and its helper functions to literal expected values: the defaults,
 * equality, the display-name lookups and the conversion from tempo and note division to a
 * pre-delay in milliseconds. The tests share no state and can run in any order. The pre-delay is
 * approached from two sides, through the milliseconds returned for ordinary and extreme input and
 * through the multiplier table itself. Changing a default, a display name, an enum value or a
 * clamp limit therefore means changing the matching expectation here.
 */
#include "dsp/engine/engine_params.h"

#include <gtest/gtest.h>

using namespace varnholt::dsp;

// A quarter note lasts 60000 / bpm ms, so 500 ms at 120 BPM, and division 7 is three quarters of
// that, 375 ms. At 400 BPM a quarter would be 150 ms; the expected 200 ms is the quarter at 300
// BPM, the upper tempo limit. Division 12 lies past the last entry and acts as division 8.
TEST(SyncedPreDelay, Divisions) {
    EXPECT_DOUBLE_EQ(computeSyncedPreDelayMs(8, 120), 500.0);
    EXPECT_DOUBLE_EQ(computeSyncedPreDelayMs(7, 120), 375.0);
    EXPECT_DOUBLE_EQ(computeSyncedPreDelayMs(8, 20), 1000.0);
    EXPECT_DOUBLE_EQ(computeSyncedPreDelayMs(8, 400), 200.0);
    EXPECT_DOUBLE_EQ(computeSyncedPreDelayMs(12, 120), 500.0);
}

#include <cmath>
#include <limits>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<VarnholtParams>, "records are copied as plain values");
// An aggregate has no constructors of its own, so the defaults checked below have to come from the
// member initializers.
static_assert(std::is_aggregate_v<VarnholtParams>);

TEST(VarnholtParamsRecord, DefaultsFieldByField) {
    const VarnholtParams p;
    EXPECT_EQ(p.topology, 2);
    // Ties the stored integer to the enum, so renumbering TankTopology fails here even if the
    // default stays 2.
    EXPECT_EQ(static_cast<TankTopology>(p.topology), TankTopology::SteelPlate);
    EXPECT_EQ(p.driveCircuit, 0);
    EXPECT_EQ(p.tubeDriveDb, 9.0);
    EXPECT_EQ(p.ironSaturation, 0.55);
    EXPECT_EQ(p.nonLinearTension, 18.0);
    EXPECT_EQ(p.decaySeconds, 2.8);
    EXPECT_EQ(p.filterCutoffHz, 3600.0);
    EXPECT_EQ(p.filterResonance, 0.35);
    EXPECT_EQ(p.filterMorph, 0.0);
    EXPECT_EQ(p.feedbackAmount, 0.25);
    EXPECT_EQ(p.lowCutHz, 85.0);
    EXPECT_EQ(p.dryWetMix, 0.45);
    EXPECT_TRUE(p.autoGainEnabled);
    EXPECT_FALSE(p.zeroLatencyLiveMode);
    EXPECT_EQ(p.envAttackMs, 12.0);
    EXPECT_EQ(p.envReleaseMs, 220.0);
    EXPECT_EQ(p.envDepth, 0.0);
    EXPECT_EQ(p.envTarget, 0);
    EXPECT_EQ(p.lfoRateHz, 0.65);
    EXPECT_EQ(p.lfoShape, 0);
    EXPECT_EQ(p.lfoDepth, 0.0);
    EXPECT_EQ(p.lfoTarget, 0);
    EXPECT_EQ(p.preDelayMs, 0.0);
    EXPECT_EQ(p.preDelaySyncDiv, 0);
    EXPECT_EQ(p.stereoWidth, 1.0);
    EXPECT_FALSE(p.magneticFreeze);
    EXPECT_EQ(p.hfDampingTilt, 0.0);
    EXPECT_EQ(p.outputTrimDb, 0.0);
}

TEST(VarnholtParamsRecord, ComparesEveryField) {
    const VarnholtParams base;
    VarnholtParams other = base;
    EXPECT_EQ(other, base);
    other.outputTrimDb = 0.5;  // the last field
    EXPECT_NE(other, base);
    // Starting again from base leaves one differing field, so the inequality below can come from
    // magneticFreeze alone.
    other = base;
    other.magneticFreeze = true;
    EXPECT_NE(other, base);
}

// An index out of range yields the nearest end of its list: topology 3 gives the name of 2, and
// sync division 9 the name of 8. The smallest and largest int are included because index
// arithmetic done before the clamp could overflow on them.
TEST(EngineParamNames, LookupsClampTheirIndex) {
    struct Case { const char* got; const char* want; };
    const Case cases[] = {
        {modTargetName(static_cast<ModTarget>(7)), "Dry / Wet Mix"},
        {modTargetName(static_cast<ModTarget>(-1)), "ZDF Cutoff"},
        {modTargetName(ModTarget::FourBandShimmer), "4-Band Shimmer"},
        {modTargetName(ModTarget::MagFeedback), "Mag Feedback"},
        {lfoWaveformName(static_cast<LfoWaveform>(-1)), "Sine"},
        {lfoWaveformName(LfoWaveform::SmoothSampleHold), "Smooth S&H"},
        {lfoWaveformName(static_cast<LfoWaveform>(99)), "Organic Drift"},
        {preDelaySyncName(-5), "Manual ms"},
        {preDelaySyncName(3), "1/16T"},
        {preDelaySyncName(7), "1/8D"},
        {preDelaySyncName(9), "1/4"},
        {preDelaySyncName(std::numeric_limits<int>::min()), "Manual ms"},
        {tankTopologyName(TankTopology::PureCircuit), "Mode B: Pure Circuit"},
        {tankTopologyName(TankTopology::HelicalSpring), "Mode A1: 160-Stage Helical Spring"},
        {tankTopologyName(static_cast<TankTopology>(3)), "Mode A2: 1024-Mode Steel Plate"},
        {driveCircuitName(-1), "1957 Broadcast Pentode + Nickel"},
        {driveCircuitName(1), "1964 American Dual-Triode + Steel"},
        {driveCircuitName(std::numeric_limits<int>::max()), "1975 Diode-Bridge Chaos + Ferrite"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.got, c.want);
    for (int d = 0; d < 9; ++d) EXPECT_STREQ(preDelaySyncName(d), kDivNames[d]);
}

// The 29.99 BPM row shows the tempo floor apart from the 1000 ms cap: a quarter of the 2000 ms
// beat at 30 BPM is exactly 500, while the raw tempo would give about 500.17, far outside the
// tolerance.
TEST(SyncedPreDelay, TempoAndDivisionCases) {
    struct Case { int division; double bpm; double ms; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {3, 120, 500.0 / 6.0},
        {1, 120, 31.25},
        {5, 90, 60000.0 / 90.0 / 3.0},
        {6, 20, 1000.0},   // 2000 ms quarter below 30 BPM, clamped
        {8, 20, 1000.0},
        {4, 29.99, 500.0},
        {8, 30, 1000.0},   // exactly 30 is a real tempo: 2000 ms quarter, clamped
        {8, 300, 200.0},
        {8, 1e9, 200.0},
        {8, inf, 200.0},
        {8, nan, 1000.0},  // no tempo behaves like a very slow one
        {8, -120, 1000.0},
        {100, 120, 500.0},
        {0, 120, 0.0},
        {-4, 120, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(computeSyncedPreDelayMs(c.division, c.bpm), c.ms, 1e-9) << "d " << c.division << " bpm " << c.bpm;
}

TEST(SyncedPreDelay, QuarterMultipliersMatchTheirNames) {
    // "1/64" is a sixteenth of a quarter, "T" two thirds of the straight value, "D" one and a half.
    const double expected[9] = {0.0, 1.0 / 16, 1.0 / 8, (1.0 / 4) * 2 / 3, 1.0 / 4, (1.0 / 2) * 2 / 3, 1.0 / 2, 3.0 / 4, 1.0};
    // The tolerance admits little more than a last-bit difference at 1/3, where neighbouring
    // doubles are about 5.6e-17 apart.
    for (int d = 0; d < 9; ++d) EXPECT_NEAR(kQuarterMult[d], expected[d], 1e-16) << kDivNames[d];
}
