/*
 * Drives a MultiTopologyDriveChannel one sample at a time and checks its gain, routing, kept state
 * and recovery. Circuit 0 runs the pentode, 1 the triode and 2 the diode bridge, around a shared
 * transformer core, filters and DC blocker. preparedChannel builds the channels, then the tests
 * feed sines and compare either the output or the channel's public fields. Processing advances the
 * state, so tests that need a clean start build another channel instead of reusing one. Where
 * state must be kept or restored the comparison is exact, since a tolerance could hide a small
 * leak between circuits.
 */
#include "dsp/models/circuit/multi_topology_drive_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "dsp/models/circuit/magnetic_core_alloy_spec.h"
#include "tests/dsp/models/circuit/circuit_test_signals.h"

namespace varnholt::dsp {
namespace {

// Finite second argument for processOversampledSample in tests that do not vary it; the loud tests
// pass 1410 instead.
constexpr double kIron = 260.0;

// The circuit is written straight to the field, so prepare must come after it: prepare reads the
// number to choose the transformer alloy.
MultiTopologyDriveChannel preparedChannel(int32_t circuit, double rate) {
    MultiTopologyDriveChannel ch;
    ch.circuit = circuit;
    ch.prepare(rate);
    return ch;
}

// Takes the channel by reference and leaves it driven, so a second measurement on the same channel
// would not start from rest. The 0.01 input stays far below clipping; an output amplitude of
// 0.0061 gives a gain of 0.61.
double smallSignalGain(MultiTopologyDriveChannel& ch, double hz, double seconds = 0.5) {
    const auto peaks = test::sinePeaks([&](double x) { return ch.processOversampledSample(x, kIron); }, 0.01, hz,
                                       ch.sampleRate, seconds);
    return peaks.amplitude() / 0.01;
}

// Covers a channel on which prepare was never called. The stages already sit at their operating
// points and the sections pass the signal unchanged (b0 is 1, the rest 0), while the filter
// cutoffs and the circuit's alloy wait for prepare.
TEST(MultiTopologyDriveChannel, ConstructionState) {
    const MultiTopologyDriveChannel ch;
    EXPECT_EQ(ch.sampleRate, 192000.0);
    EXPECT_EQ(ch.circuit, 1);
    EXPECT_EQ(ch.dcBlockR, 0.9997);
    EXPECT_EQ(ch.inputLowpass.cutoffHz, -1.0);
    EXPECT_EQ(ch.inputLowpass.g, 0.5);
    for (const FirstOrderSection* s : {&ch.ultrasonicLift1, &ch.ultrasonicLift2, &ch.ultrasonicLift3, &ch.lowShelf,
                                       &ch.preEmphasis, &ch.deEmphasis}) {
        EXPECT_EQ(s->b0, 1.0);
        EXPECT_EQ(s->b1, 0.0);
        EXPECT_EQ(s->a1, 0.0);
        EXPECT_EQ(s->z, 0.0);
    }
    EXPECT_EQ(ch.transformer.alloy.saturation, kAlloyDefault.saturation);
    EXPECT_NEAR(ch.pentode.plateVolts, 105.0, 1.0);
    EXPECT_NEAR(ch.triode.plateVolts, 176.0, 1.0);
}

struct GainCase {
    double rate;
    int32_t circuit;
    double gain;
};

class DriveChannelGain : public ::testing::TestWithParam<GainCase> {};

// The 100 Hz measurement gets its own channel and a full second of signal. The 0.01 tolerance is
// absolute, so for the bridge's gain of 0.10 it allows a tenth of the value.
TEST_P(DriveChannelGain, SmallSignalGainOfEachCircuit) {
    const GainCase c = GetParam();
    MultiTopologyDriveChannel ch = preparedChannel(c.circuit, c.rate);
    EXPECT_NEAR(smallSignalGain(ch, 1000.0), c.gain, 0.01);
    MultiTopologyDriveChannel low = preparedChannel(c.circuit, c.rate);
    EXPECT_NEAR(smallSignalGain(low, 100.0, 1.0), c.gain, 0.01);
}

// A circuit keeps the same expected gain at each rate listed for it, for example 0.36 for the
// triode at 96, 176.4 and 192 kHz.
INSTANTIATE_TEST_SUITE_P(Rates, DriveChannelGain,
                         ::testing::Values(GainCase{192000.0, 0, 0.61}, GainCase{192000.0, 1, 0.36},
                                           GainCase{192000.0, 2, 0.10}, GainCase{96000.0, 0, 0.61},
                                           GainCase{96000.0, 1, 0.36}, GainCase{48000.0, 2, 0.10},
                                           GainCase{176400.0, 1, 0.36}));

TEST(MultiTopologyDriveChannel, PrepareAppliesTheCircuitsAlloy) {
    struct Case {
        int32_t circuit;
        double saturation;
    };
    // Circuit 9 is unknown, and an unknown number leaves the alloy as it was. On a new channel
    // that is the construction default.
    for (const Case c : {Case{0, kAlloyNickel78.saturation}, Case{1, kAlloySiliconSteelM6.saturation},
                         Case{2, kAlloyMnZnFerrite.saturation}, Case{9, kAlloyDefault.saturation}}) {
        const MultiTopologyDriveChannel ch = preparedChannel(c.circuit, 192000.0);
        EXPECT_EQ(ch.transformer.alloy.saturation, c.saturation) << c.circuit;
        EXPECT_EQ(ch.transformer.sampleRate, 192000.0);
        EXPECT_EQ(ch.inputLowpass.cutoffHz, 21500.0);
        EXPECT_EQ(ch.postStageLowpass.cutoffHz, 22000.0);
        // At 192 kHz this is exp(-0.0001636), about 0.999836, which replaces the 0.9997 set at
        // construction.
        EXPECT_NEAR(ch.dcBlockR, std::exp(-2.0 * 3.141592653589793 * 5.0 / 192000.0), 1e-15);
    }
}

enum class Section { Lift1, Lift2, Lift3, LowShelf, PreEmphasis, DeEmphasis };

// Returns a reference into the channel, so changing the coefficients through it changes the
// channel under test.
FirstOrderSection& sectionOf(MultiTopologyDriveChannel& ch, Section s) {
    switch (s) {
        case Section::Lift1: return ch.ultrasonicLift1;
        case Section::Lift2: return ch.ultrasonicLift2;
        case Section::Lift3: return ch.ultrasonicLift3;
        case Section::LowShelf: return ch.lowShelf;
        case Section::PreEmphasis: return ch.preEmphasis;
        case Section::DeEmphasis: return ch.deEmphasis;
    }
    // Reached only by a value outside the enumerators; it gives the function a result on every
    // path.
    return ch.lowShelf;
}

struct RouteCase {
    double rate;
    int32_t circuit;
    Section section;
    bool inPath;
};

class DriveChannelRouting : public ::testing::TestWithParam<RouteCase> {};

// A section whose coefficients are zeroed silences the channel exactly when
// the path runs through it.
TEST_P(DriveChannelRouting, SectionIsUsedOnlyWhereItBelongs) {
    const RouteCase c = GetParam();
    MultiTopologyDriveChannel ch = preparedChannel(c.circuit, c.rate);
    // Must follow prepare, which sets coefficients itself. The states are still at rest here, so a
    // muted section in the path gives exact zeros rather than a decaying tail.
    sectionOf(ch, c.section).setCoefficients(0.0, 0.0, 0.0);
    double energy = 0.0;
    for (long i = 0; i < 4000; ++i) {
        const double y = ch.processOversampledSample(test::sineAt(0.2, 1000.0, c.rate, i), kIron);
        // Squares cannot cancel, so a sum of 0 means each sample was 0. An unmuted bridge path
        // gives about 0.2 * 0.10 = 0.02 peak, or roughly 0.8 over 4000 samples, far above the 1e-6
        // limit.
        energy += y * y;
    }
    if (c.inPath) {
        EXPECT_EQ(energy, 0.0);
    } else {
        EXPECT_GT(energy, 1e-6);
    }
}

// The pair at 87999 and 88000 Hz for the triode's third lift pins the threshold: 88000 itself
// already uses the lifts.
INSTANTIATE_TEST_SUITE_P(
    Paths, DriveChannelRouting,
    ::testing::Values(
        // Lifts: skipped below 88 kHz, lifts 1 and 2 for every circuit above, lift 3 for the triode only.
        RouteCase{64000.0, 0, Section::Lift1, false}, RouteCase{64000.0, 1, Section::Lift2, false},
        RouteCase{87999.0, 1, Section::Lift3, false}, RouteCase{88000.0, 0, Section::Lift1, true},
        RouteCase{88000.0, 2, Section::Lift2, true}, RouteCase{88000.0, 1, Section::Lift3, true},
        RouteCase{192000.0, 0, Section::Lift3, false}, RouteCase{192000.0, 2, Section::Lift3, false},
        RouteCase{192000.0, 1, Section::Lift1, true}, RouteCase{192000.0, 2, Section::Lift1, true},
        // The diode bridge skips the emphasis pair and the low shelf.
        RouteCase{192000.0, 0, Section::PreEmphasis, true}, RouteCase{192000.0, 1, Section::PreEmphasis, true},
        RouteCase{192000.0, 2, Section::PreEmphasis, false}, RouteCase{48000.0, 0, Section::DeEmphasis, true},
        RouteCase{48000.0, 1, Section::DeEmphasis, true}, RouteCase{48000.0, 2, Section::DeEmphasis, false},
        RouteCase{96000.0, 0, Section::LowShelf, true}, RouteCase{96000.0, 1, Section::LowShelf, true},
        RouteCase{96000.0, 2, Section::LowShelf, false}));

TEST(MultiTopologyDriveChannel, LiftsKeepTheTopOctaveAtHighRates) {
    // At 192 kHz the lifts undo the two 22 kHz one-poles in the triode path.
    MultiTopologyDriveChannel ch = preparedChannel(1, 192000.0);
    const double reference = smallSignalGain(ch, 1000.0);
    MultiTopologyDriveChannel top = preparedChannel(1, 192000.0);
    EXPECT_NEAR(smallSignalGain(top, 20000.0) / reference, 1.0, 0.05);

    MultiTopologyDriveChannel bypassed = preparedChannel(1, 192000.0);
    for (FirstOrderSection* s : {&bypassed.ultrasonicLift1, &bypassed.ultrasonicLift2, &bypassed.ultrasonicLift3})
        s->setCoefficients(1.0, 0.0, 0.0);
    // Two analog one-poles at 22 kHz each pass about 0.74 at 20 kHz, 0.55 together, so 0.8 clearly
    // separates the bypassed channel from the lifted one.
    EXPECT_LT(smallSignalGain(bypassed, 20000.0) / reference, 0.8);
}

// Both circuits run through the same emphasis coefficients but keep separate states: the pentode's
// in the sections' own z, the triode's in the two TriodeZ fields. Sharing one state would carry
// one circuit's signal into the other after a switch.
TEST(MultiTopologyDriveChannel, EmphasisStatesAreKeptPerCircuit) {
    MultiTopologyDriveChannel ch = preparedChannel(0, 192000.0);
    for (long i = 0; i < 500; ++i) ch.processOversampledSample(test::sineAt(0.5, 3000.0, 192000.0, i), kIron);
    const double pentodePre = ch.preEmphasis.z;
    const double pentodeDe = ch.deEmphasis.z;
    // Without a nonzero state here, the equality checks after the switch would prove little.
    ASSERT_NE(pentodePre, 0.0);
    ch.selectCircuit(1);
    for (long i = 0; i < 500; ++i) ch.processOversampledSample(test::sineAt(0.5, 3000.0, 192000.0, i), kIron);
    EXPECT_EQ(ch.preEmphasis.z, pentodePre);
    EXPECT_EQ(ch.deEmphasis.z, pentodeDe);
    EXPECT_NE(ch.preEmphasisTriodeZ, 0.0);
    EXPECT_NE(ch.deEmphasisTriodeZ, 0.0);
}

TEST(MultiTopologyDriveChannel, CircuitSwitchResumesTheLeftStage) {
    MultiTopologyDriveChannel ch = preparedChannel(0, 192000.0);
    for (long i = 0; i < 20000; ++i) ch.processOversampledSample(test::sineAt(6.0, 440.0, 192000.0, i), kIron);
    // A copy, not a reference, so it keeps the values from the moment of the switch.
    const PentodeStageEF86 pentodeLeft = ch.pentode;
    const TubeStage12AX7 triodeIdle = ch.triode;

    ch.selectCircuit(1);
    EXPECT_EQ(ch.circuit, 1);
    EXPECT_EQ(ch.transformer.alloy.saturation, kAlloySiliconSteelM6.saturation);
    for (long i = 0; i < 5000; ++i) ch.processOversampledSample(test::sineAt(6.0, 440.0, 192000.0, i), kIron);
    EXPECT_NE(ch.triode.plateVolts, triodeIdle.plateVolts);
    // The pentode did not move while the triode ran.
    EXPECT_EQ(ch.pentode.plateVolts, pentodeLeft.plateVolts);
    EXPECT_EQ(ch.pentode.screenVolts, pentodeLeft.screenVolts);
    EXPECT_EQ(ch.pentode.couplingY, pentodeLeft.couplingY);
    const TubeStage12AX7 triodeLeft = ch.triode;

    ch.selectCircuit(0);
    EXPECT_EQ(ch.transformer.alloy.saturation, kAlloyNickel78.saturation);
    // The magnetization was built up under the other alloy, so it has to lie within the limit of
    // the one now in use.
    EXPECT_LE(std::fabs(ch.transformer.core.magnetization), kAlloyNickel78.saturation);
    // One sample is needed because it moves the voltages from before the step into the prev
    // fields, where the resumed state can be compared exactly.
    ch.processOversampledSample(0.3, kIron);
    // The first sample after the switch starts from the state it was left in.
    EXPECT_EQ(ch.pentode.prevPlateVolts, pentodeLeft.plateVolts);
    EXPECT_EQ(ch.pentode.prevScreenVolts, pentodeLeft.screenVolts);
    EXPECT_EQ(ch.triode.plateVolts, triodeLeft.plateVolts);
    // The screen is still sagged from the earlier drive, not re-solved.
    EXPECT_LT(ch.pentode.screenVolts, preparedChannel(0, 192000.0).pentode.screenVolts - 5.0);
}

TEST(MultiTopologyDriveChannel, UnknownCircuitGivesNoStageOutputAndDecaysToZero) {
    MultiTopologyDriveChannel ch = preparedChannel(2, 192000.0);
    for (long i = 0; i < 20000; ++i) ch.processOversampledSample(test::sineAt(40.0, 60.0, 192000.0, i), 1410.0);
    ch.selectCircuit(5);
    // Selecting an unknown circuit keeps the alloy of the circuit before it, here the bridge's
    // ferrite.
    EXPECT_EQ(ch.transformer.alloy.saturation, kAlloyMnZnFerrite.saturation);
    const DiodeBridgeStage1975 bridge = ch.diodeBridge;
    double y = 1.0;
    // The loud input continues, so the decay also shows that none of it reaches the output. Over
    // these 192000 samples dcBlockR shrinks a leftover offset by about exp(-31).
    for (long i = 0; i < 192000; ++i) y = ch.processOversampledSample(test::sineAt(40.0, 60.0, 192000.0, i), 1410.0);
    EXPECT_LT(std::fabs(y), 1e-6);
    EXPECT_EQ(ch.diodeBridge.nodeVolts, bridge.nodeVolts);
}

class DriveChannelCircuit : public ::testing::TestWithParam<int32_t> {};

TEST_P(DriveChannelCircuit, SettlesToZeroAfterALoudPassage) {
    MultiTopologyDriveChannel ch = preparedChannel(GetParam(), 192000.0);
    for (long i = 0; i < 96000; ++i) ch.processOversampledSample(test::sineAt(30.0, 80.0, 192000.0, i), 1410.0);
    ASSERT_NE(ch.transformer.core.magnetization, 0.0);
    double y = 1.0;
    // Two seconds is about 63 time constants of the 5 Hz DC blocker, each about 32 ms.
    const long n = static_cast<long>(2.0 * 192000.0);
    for (long i = 0; i < n; ++i) y = ch.processOversampledSample(0.0, 1410.0);
    // The core keeps its remanence; the DC blocker removes it from the output.
    EXPECT_NE(ch.transformer.core.magnetization, 0.0);
    EXPECT_LT(std::fabs(y), 1e-4);
}

TEST_P(DriveChannelCircuit, PrepareAndResetReturnToTheFreshState) {
    const int32_t circuit = GetParam();
    MultiTopologyDriveChannel fresh = preparedChannel(circuit, 96000.0);
    MultiTopologyDriveChannel prepared = preparedChannel(circuit, 96000.0);
    MultiTopologyDriveChannel resetOne = preparedChannel(circuit, 96000.0);
    for (MultiTopologyDriveChannel* ch : {&prepared, &resetOne})
        for (long i = 0; i < 30000; ++i) ch->processOversampledSample(test::sineAt(25.0, 70.0, 96000.0, i), 1410.0);
    // Preparing again at the same rate must still clear the state, and reset must do so while
    // keeping the rate and circuit.
    prepared.prepare(96000.0);
    resetOne.reset();
    for (long i = 0; i < 5000; ++i) {
        const double x = test::sineAt(2.0, 700.0, 96000.0, i);
        // Stored once per step because the call advances the fresh channel; calling it in both
        // assertions would put it a sample ahead.
        const double expected = fresh.processOversampledSample(x, 700.0);
        ASSERT_EQ(prepared.processOversampledSample(x, 700.0), expected) << i;
        ASSERT_EQ(resetOne.processOversampledSample(x, 700.0), expected) << i;
    }
}

TEST_P(DriveChannelCircuit, NonFiniteInputIsTreatedAsSilence) {
    const int32_t circuit = GetParam();
    MultiTopologyDriveChannel ch = preparedChannel(circuit, 192000.0);
    MultiTopologyDriveChannel ref = preparedChannel(circuit, 192000.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (long i = 0; i < 3000; ++i) {
        const double x = test::sineAt(1.0, 500.0, 192000.0, i);
        const bool bad = i % 97 == 0;
        // Sample 0 gets minus infinity, 97 NaN, 194 minus infinity and so on. The second argument
        // turns NaN on multiples of 89, so both are bad together only at sample 0.
        const double badValue = i % 2 ? nan : -inf;
        const double y = ch.processOversampledSample(bad ? badValue : x, i % 89 == 0 ? nan : kIron);
        const double r = ref.processOversampledSample(bad ? 0.0 : x, i % 89 == 0 ? 0.0 : kIron);
        // Exact equality also catches a NaN stored in the state, since NaN compares unequal to
        // everything.
        ASSERT_EQ(y, r) << i;
    }
}

TEST_P(DriveChannelCircuit, UnusableRatesAreRepaired) {
    struct Case {
        double rate;
        double used;
    };
    // Rates that are not finite or not positive become 192000, while a positive rate that is too
    // low is raised to 8000. The last case shows that 8000 itself is accepted unchanged.
    for (const Case c : {Case{std::numeric_limits<double>::quiet_NaN(), 192000.0},
                         Case{std::numeric_limits<double>::infinity(), 192000.0}, Case{0.0, 192000.0},
                         Case{-48000.0, 192000.0}, Case{100.0, 8000.0}, Case{8000.0, 8000.0}}) {
        MultiTopologyDriveChannel ch = preparedChannel(GetParam(), c.rate);
        EXPECT_EQ(ch.sampleRate, c.used) << c.rate;
        EXPECT_EQ(ch.pentode.timeStep, 1.0 / c.used) << c.rate;
        double peak = 0.0;
        for (long i = 0; i < 20000; ++i) {
            // The sine uses the repaired rate, because a NaN or zero rate would spoil the test
            // signal itself.
            const double y = ch.processOversampledSample(test::sineAt(1.0, 300.0, c.used, i), kIron);
            ASSERT_TRUE(std::isfinite(y)) << c.rate;
            peak = std::max(peak, std::fabs(y));
        }
        EXPECT_LT(peak, 10.0) << c.rate;
        // The lower bound rules out a channel that stays finite only by going silent; even the
        // bridge should reach about 0.1.
        EXPECT_GT(peak, 0.01) << c.rate;
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so a negative circuit
// number would need a different naming function.
INSTANTIATE_TEST_SUITE_P(Circuits, DriveChannelCircuit, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "Circuit" + std::to_string(info.param); });

}  // namespace
}  // namespace varnholt::dsp
