/*
 * Pins the tables the tank fills at configuration time: plate and spring mode frequencies with
 * their index pairs, band injection weights, echo lengths and probe sines. Each test builds its
 * tanks with makeTank, reads their arrays directly and compares them with literals, with a second
 * tank or with a formula worked out again in the test. The mode arrays share one index that
 * follows rising frequency, so a change in sorting or tie order shifts the other per-mode values
 * with it. The last test runs a sample first and checks what a topology switch keeps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "tests/dsp/models/tank/tank_test_support.h"

namespace varnholt::dsp {
namespace {

using tank_test::makeTank;
using tank_test::Tank;

// The squared wavenumber m*m + 4*n*n in integers, so two modes either tie exactly or not at all,
// with no rounding: the pairs (2, 7) and (10, 5) both give 200. Widening to 64 bits before the
// multiplication keeps large indices from overflowing.
int64_t plateKey(const Tank& t, int i) {
    return int64_t{t.modeM[i]} * t.modeM[i] + 4 * int64_t{t.modeN[i]} * t.modeN[i];
}

class TankPlateModes : public ::testing::TestWithParam<double> {};

TEST_P(TankPlateModes, RangeDistinctPairsAndLowestMode) {
    auto t = makeTank(TankTopology::SteelPlate, GetParam());
    EXPECT_NEAR(t->modeFreqHz[0], 44.4, 0.1);
    // The top mode is the same at each rate used here: 0.415 times the lowest rate, 44100 Hz, is
    // about 18301 Hz, so the fixed 14200 Hz ceiling is the one that binds.
    EXPECT_NEAR(t->modeFreqHz[Tank::kModes - 1], 14185.0, 5.0);
    EXPECT_EQ(t->modeM[0], 11);
    EXPECT_EQ(t->modeN[0], 1);
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (int i = 0; i < Tank::kModes; ++i) {
        pairs.insert({t->modeM[i], t->modeN[i]});
        EXPECT_GE(t->modeM[i], 1);
        EXPECT_GE(t->modeN[i], 1);
        if (i > 0) {
            EXPECT_LE(t->modeFreqHz[i - 1], t->modeFreqHz[i]) << i;
        }
        EXPECT_FLOAT_EQ(t->modeOmega[i], static_cast<float>(2.0 * 3.141592653589793 * t->modeFreqHz[i]));
    }
    // The set drops repeated pairs, so the full count proves that no (m, n) occurs twice.
    EXPECT_EQ(pairs.size(), 1024u);
}

// The prefix names this suite Rates/TankPlateModes, which lets the plain TEST cases below reuse
// the name TankPlateModes without mixing two fixture classes in one suite.
INSTANTIATE_TEST_SUITE_P(Rates, TankPlateModes, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(TankPlateModes, EqualWavenumbersHaveEqualFrequencyAndFixedOrder) {
    auto t = makeTank(TankTopology::SteelPlate);
    int equalNeighbours = 0;
    for (int i = 1; i < Tank::kModes; ++i) {
        // Ties must match to the last bit and run by rising m, while different keys must give
        // strictly rising frequencies. Together these rules leave just one valid order, so the
        // table cannot depend on how a sort treats equal elements.
        if (plateKey(*t, i) == plateKey(*t, i - 1)) {
            // Counts neighbouring pairs, not groups: a run of three equal keys adds two.
            ++equalNeighbours;
            EXPECT_EQ(t->modeFreqHz[i], t->modeFreqHz[i - 1]) << i;
            EXPECT_LT(t->modeM[i - 1], t->modeM[i]) << i;  // the documented tie order
        } else {
            EXPECT_LT(t->modeFreqHz[i - 1], t->modeFreqHz[i]) << i;
        }
    }
    EXPECT_EQ(equalNeighbours, 155);
    // Rebuilding gives the very same table.
    auto u = makeTank(TankTopology::HelicalSpring);
    // Starting from a spring means that anything left over from the other table would show up
    // after the switch.
    u->configureTopology(TankTopology::SteelPlate, 2.8, false);
    for (int i = 0; i < Tank::kModes; ++i) {
        ASSERT_EQ(u->modeM[i], t->modeM[i]);
        ASSERT_EQ(u->modeN[i], t->modeN[i]);
    }
}

struct PlateLimitCase {
    double rate;
    double limitHz;
};

class TankPlateUpperLimit : public ::testing::TestWithParam<PlateLimitCase> {};

TEST_P(TankPlateUpperLimit, NoModeAboveTheLimit) {
    const PlateLimitCase c = GetParam();
    auto t = makeTank(TankTopology::SteelPlate, c.rate);
    EXPECT_LE(t->modeFreqHz[Tank::kModes - 1], c.limitHz);
    // The lower bound keeps the test from passing with a table that stops far too early: at 22050
    // Hz the limit is 9150.75 Hz and the top mode has to lie above about 8968 Hz.
    EXPECT_GT(t->modeFreqHz[Tank::kModes - 1], 0.98 * c.limitHz);
}

// The limit is the smaller of 0.415 times the rate and 14200 Hz. The two meet near 34217 Hz, so
// the first two cases test the rate and the last two the fixed ceiling.
INSTANTIATE_TEST_SUITE_P(Rates, TankPlateUpperLimit,
                         ::testing::Values(PlateLimitCase{22050.0, 0.415 * 22050.0},
                                           PlateLimitCase{32000.0, 0.415 * 32000.0},
                                           PlateLimitCase{44100.0, 14200.0},
                                           PlateLimitCase{192000.0, 14200.0}));

TEST(TankPlateModes, PureCircuitBuildsThePlate) {
    auto plate = makeTank(TankTopology::SteelPlate);
    auto none = makeTank(TankTopology::PureCircuit);
    for (int i = 0; i < Tank::kModes; ++i) {
        ASSERT_EQ(none->modeOmega[i], plate->modeOmega[i]);
        ASSERT_EQ(none->decayRate[i], plate->decayRate[i]);
    }
}

TEST(TankSpringModes, RangeAndFolding) {
    auto t = makeTank(TankTopology::HelicalSpring);
    // Follows from the coil formula in the next test with order 1 and coil 37.5: 37.5 *
    // sqrt(1.00018) / 1.0052 is about 37.31 Hz.
    EXPECT_NEAR(t->modeFreqHz[0], 37.3, 0.05);
    EXPECT_NEAR(t->modeFreqHz[Tank::kModes - 1], 11770.0, 5.0);
    EXPECT_LT(t->modeFreqHz[Tank::kModes - 1], 11800.0);
    int inFoldBand = 0;
    for (int i = 0; i < Tank::kModes; ++i) {
        // 10030 Hz is 0.85 * 11800, the lowest value folding can give. The 324 modes counted are
        // the 237 folded ones plus 87 whose raw frequency already lies in this band.
        if (t->modeFreqHz[i] >= 10030.0) ++inFoldBand;
        if (i > 0) {
            EXPECT_LE(t->modeFreqHz[i - 1], t->modeFreqHz[i]);
        }
    }
    EXPECT_EQ(inFoldBand, 324);
    // The lowest mode is the first stage of the first filament.
    EXPECT_EQ(t->modeM[0], 1);
    EXPECT_EQ(t->modeN[0], 4);  // 0 + (3 mod 5) + 1
    EXPECT_NEAR(t->tensionWeight[0], 0.014 * 1.004, 1e-7);
}

TEST(TankSpringModes, RawFrequenciesAboveTheLimitFoldBelowIt) {
    // The raw coil frequencies computed here independently: 237 of them reach
    // 11800 Hz at 48 kHz, and the compression puts those into 10030 ... 11023 Hz.
    constexpr double kCoil[4] = {37.5, 41.2, 44.8, 49.1};
    auto t = makeTank(TankTopology::HelicalSpring);
    int folded = 0;
    double lo = 1e9, hi = 0.0;
    for (int i = 0; i < 1024; ++i) {
        // Four coils are interleaved, so the order rises by one every four entries: i = 5 is order
        // 2 of the coil with 41.2.
        const int o = i / 4 + 1;
        const double f = std::sqrt(1.0 + 1.8e-4 * o * o) * o * kCoil[i % 4] / (1.0 + 0.0052 * o);
        if (f < 11800.0) continue;
        ++folded;
        // A raw frequency right at 11800 Hz lands on 10030 Hz, and higher ones approach 11800 Hz
        // without reaching it. The highest, order 256 of the last coil, is about 19288 Hz;
        // tanh(0.635) is about 0.561, which gives 11023 Hz.
        const double g = 11800.0 * (0.85 + 0.15 * std::tanh((f - 11800.0) / 11800.0));
        lo = std::min(lo, g);
        hi = std::max(hi, g);
        // The folded frequency is present in the table.
        bool found = false;
        // Sorting by frequency loses the raw index i, so the value has to be searched for in the
        // whole table.
        for (int k = 0; k < Tank::kModes && !found; ++k) found = std::fabs(t->modeFreqHz[k] - g) < 1e-9 * g;
        EXPECT_TRUE(found) << i;
    }
    EXPECT_EQ(folded, 237);
    EXPECT_NEAR(lo, 10030.0, 1.0);
    EXPECT_NEAR(hi, 11023.0, 1.0);
}

TEST(TankSpringModes, UnknownTopologyBehavesLikeSpring) {
    auto spring = makeTank(TankTopology::HelicalSpring);
    auto odd = makeTank(static_cast<TankTopology>(7));
    // The stored topology is the normalised value 1, not the 7 passed in, so later code that reads
    // the field sees a known value.
    EXPECT_EQ(odd->topology, 1);
    for (int i = 0; i < Tank::kModes; ++i) {
        ASSERT_EQ(odd->modeOmega[i], spring->modeOmega[i]);
        ASSERT_EQ(odd->pickupL[i], spring->pickupL[i]);
        ASSERT_EQ(odd->decayRate[i], spring->decayRate[i]);
    }
}

class TankBandInjection : public ::testing::TestWithParam<TankTopology> {};

TEST_P(TankBandInjection, BandZeroEmptyOthersNormalised) {
    auto t = makeTank(GetParam());
    for (int b = 0; b < Tank::kBands; ++b) {
        double sum = 0.0;
        for (int j = 0; j < Tank::kModesPerBand; ++j) {
            const double w = t->bandInjection[Tank::kModesPerBand * b + j];
            sum += w * w;
        }
        EXPECT_NEAR(sum, b == 0 ? 0.0 : 1.0, 1e-5) << b;
    }
    // The pattern is fixed by mode index, not by the topology's frequencies.
    const double raw1 = std::sin(257 * 2.399963229728653);
    const double raw2 = std::sin(258 * 2.399963229728653) / std::sqrt(1.015);
    // Dividing two neighbours of the same band cancels the band's normalisation factor and leaves
    // the raw pattern, whose sine argument uses the mode index plus one.
    EXPECT_NEAR(t->bandInjection[257] / t->bandInjection[256], raw2 / raw1, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Topologies, TankBandInjection,
                         ::testing::Values(TankTopology::HelicalSpring, TankTopology::SteelPlate));

struct EchoCase {
    double rate;
    int32_t lengths[4];
};

class TankEchoLengths : public ::testing::TestWithParam<EchoCase> {};

TEST_P(TankEchoLengths, FromTheSpringProfile) {
    const EchoCase c = GetParam();
    auto t = makeTank(TankTopology::SteelPlate, c.rate);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(t->echoLength[k], c.lengths[k], 2) << k;
    // The delay is read from this tank's own profile because the lengths do not simply scale with
    // the rate: twice 1267 is 2534, while 96 kHz expects 2545, well outside the tolerance of 2.
    const double e0 = t->springProfile.echoDelaySeconds[0];
    EXPECT_EQ(t->echoLength[2], static_cast<int32_t>(std::min(std::floor(c.rate * 1.19 * e0), 16382.0)));
}

INSTANTIATE_TEST_SUITE_P(Rates, TankEchoLengths,
                         ::testing::Values(EchoCase{48000.0, {1267, 1442, 1508, 1688}},
                                           EchoCase{96000.0, {2545, 2897, 3028, 3390}},
                                           // 1.19 * 26.5 ms at 768 kHz would pass the line.
                                           EchoCase{768000.0, {16382, 16382, 16382, 16382}}));

TEST(TankProbes, IndicesAndSineTables) {
    auto t = makeTank(TankTopology::SteelPlate);
    EXPECT_EQ(t->probeMode[0], 0);
    // These values fit a spacing of 4 for the first 32 probes (31 * 4 = 124) and of 36 from mode
    // 128 on (128 + 15 * 36 = 668).
    EXPECT_EQ(t->probeMode[31], 124);
    EXPECT_EQ(t->probeMode[32], 128);
    EXPECT_EQ(t->probeMode[33], 164);
    EXPECT_EQ(t->probeMode[47], 668);
    const int l = 40;
    const int32_t m = t->modeM[t->probeMode[l]];
    const int32_t n = t->modeN[t->probeMode[l]];
    for (int k = 0; k < 16; ++k) {
        // The sample points are the centres of 16 equal cells, from 1/32 to 31/32, so none falls
        // on an edge, where the sine would be zero for any mode.
        EXPECT_NEAR(t->probeSinX[l][k], std::sin(m * 3.141592653589793 * (2 * k + 1) / 32.0), 1e-6);
        EXPECT_NEAR(t->probeSinY[l][k], std::sin(n * 3.141592653589793 * (2 * k + 1) / 32.0), 1e-6);
    }
}

TEST(TankConfiguration, RoutingChangeKeepsStateAndLiftsFinger) {
    auto t = makeTank(TankTopology::SteelPlate);
    double l = 0.0, r = 0.0;
    // Puts real motion into the modes before the switch; with all state at zero, the comparisons
    // below would also hold for a tank that had been cleared.
    t->processSampleMidSide(1.0, 0.2, 18.0, l, r);
    tank_test::finger(*t, true, 0.4, 0.6);
    const float q5 = t->modeDisplacement[5];
    const float v9 = t->modeVelocity[9];
    const double z0 = t->cascadeZ[0];
    t->configureTopology(TankTopology::HelicalSpring, 2.8, false);
    EXPECT_EQ(t->modeDisplacement[5], q5);
    EXPECT_EQ(t->modeVelocity[9], v9);
    EXPECT_EQ(t->cascadeZ[0], z0);
    for (int i = 0; i < Tank::kModes; ++i) ASSERT_EQ(t->fingerDamping[i], 0.0f);
}

}  // namespace
}  // namespace varnholt::dsp
