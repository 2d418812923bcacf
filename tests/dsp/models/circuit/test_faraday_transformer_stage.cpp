/*
 * Checks the transformer stage as a chain around the hysteresis core: a shelf that cuts the highs,
 * the core, a gain step, and a second shelf that undoes the first. The alloy-parameterized tests
 * build a fresh stage per case and check gain, flatness and shelf end points; the single tests
 * cover an alloy change with live state, weak iron fields and default construction. Small sines
 * keep the core nearly linear, which is why a gain of one can be expected.
 */
#include "dsp/models/circuit/faraday_transformer_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "dsp/models/circuit/magnetic_core_alloy_spec.h"
#include "tests/dsp/models/circuit/circuit_test_signals.h"

namespace varnholt::dsp {
namespace {

constexpr double kRate = 192000.0;

// The rate goes in before configureAlloy because the tests read the shelf coefficients straight
// after that call, with no further step that could fit them to the rate.
FaradayTransformerStage transformerFor(const MagneticCoreAlloySpec& alloy, double rate = kRate) {
    FaradayTransformerStage t;
    t.sampleRate = rate;
    t.configureAlloy(alloy);
    return t;
}

struct AlloyGain {
    MagneticCoreAlloySpec alloy;
    double outputGain;
};

class TransformerAlloys : public ::testing::TestWithParam<AlloyGain> {};

// The core puts out (M + 4H) / Ms, so its small-signal gain is (chi + 4) / Ms and the output gain
// is the inverse. For kAlloyNickel78, 0.52 * 285000 / (3 * 118) = 418.64, the mean-field term
// raises it to chi = 418.64 / (1 - 1.2e-4 * 418.64) = 440.79, and 285000 / 444.79 = 640.75.
TEST_P(TransformerAlloys, OutputGainInvertsTheInitialSusceptibility) {
    const auto [alloy, gain] = GetParam();
    EXPECT_NEAR(transformerFor(alloy).outputGain, gain, 0.01);
}

TEST_P(TransformerAlloys, CoreAndGainStepHaveUnitySmallSignalGain) {
    const MagneticCoreAlloySpec alloy = GetParam().alloy;
    FaradayTransformerStage t = transformerFor(alloy);
    const double ironField = 260.0;
    // The field peaks at only 0.01 * 260 = 2.6, where the loop hardly opens; a larger drive would
    // bring in hysteresis and bend the gain away from one.
    const auto peaks = test::sinePeaks(
        [&](double x) { return t.core.processSample(x * ironField) * t.outputGain / ironField; }, 0.01, 100.0,
        kRate, 0.1);
    EXPECT_NEAR(peaks.amplitude(), 0.01, 0.0001);
}

TEST_P(TransformerAlloys, WholeChainIsFlatForSmallSignals) {
    for (double hz : {30.0, 100.0, 1000.0, 10000.0}) {
        FaradayTransformerStage t = transformerFor(GetParam().alloy);
        const auto peaks =
            test::sinePeaks([&](double x) { return t.processSample(x, 260.0); }, 0.01, hz, kRate, 0.4);
        EXPECT_NEAR(peaks.amplitude(), 0.01, 0.0002) << hz;
    }
}

// A first-order section has gain (b0 + b1) / (1 + a1) at z = 1 and (b0 - b1) / (1 - a1) at z = -1.
// With a depth of 18 the pre shelf falls to 1/18 at Nyquist and the post shelf rises to 18.
TEST_P(TransformerAlloys, ShelvesAreGainOneAtDcAndOneOverDepthAtNyquist) {
    const MagneticCoreAlloySpec alloy = GetParam().alloy;
    const FaradayTransformerStage t = transformerFor(alloy);
    EXPECT_NEAR((t.preB0 + t.preB1) / (1.0 + t.preA1), 1.0, 1e-12);
    EXPECT_NEAR((t.preB0 - t.preB1) / (1.0 - t.preA1), 1.0 / alloy.shelfDepth, 1e-12);
    EXPECT_NEAR((t.postB0 + t.postB1) / (1.0 + t.postA1), 1.0, 1e-12);
    EXPECT_NEAR((t.postB0 - t.postB1) / (1.0 - t.postA1), alloy.shelfDepth, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Alloys, TransformerAlloys,
                         ::testing::Values(AlloyGain{kAlloyNickel78, 640.75}, AlloyGain{kAlloySiliconSteelM6, 2112.61},
                                           AlloyGain{kAlloyMnZnFerrite, 936.69}, AlloyGain{kAlloyDefault, 1136.06}));

TEST(FaradayTransformerStage, ShelvesAreExactInverses) {
    FaradayTransformerStage t = transformerFor(kAlloyMnZnFerrite, 96000.0);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const double x = noise(rng);
        // Both shelves start from zero state and keep separate memories, preZ and postZ, so the
        // cancellation holds from the first sample on.
        ASSERT_NEAR(t.processPostShelf(t.processPreShelf(x)), x, 1e-9);
    }
}

struct ShelfClamp {
    double corner, depth, sameCorner, sameDepth;
};

class TransformerShelfLimits : public ::testing::TestWithParam<ShelfClamp> {};

// The corner is held to 40..600 Hz and the depth to at least 2, so a corner of 20 must give
// exactly the coefficients of 40, and a depth of -4 those of 2.
TEST_P(TransformerShelfLimits, OutOfRangeShelfSettingsAreClamped) {
    const ShelfClamp c = GetParam();
    MagneticCoreAlloySpec a = kAlloyDefault;
    a.shelfCornerHz = c.corner;
    a.shelfDepth = c.depth;
    MagneticCoreAlloySpec b = kAlloyDefault;
    b.shelfCornerHz = c.sameCorner;
    b.shelfDepth = c.sameDepth;
    const FaradayTransformerStage ta = transformerFor(a);
    const FaradayTransformerStage tb = transformerFor(b);
    EXPECT_EQ(ta.preB0, tb.preB0);
    EXPECT_EQ(ta.preB1, tb.preB1);
    EXPECT_EQ(ta.preA1, tb.preA1);
    EXPECT_EQ(ta.postB0, tb.postB0);
    EXPECT_EQ(ta.postB1, tb.postB1);
    EXPECT_EQ(ta.postA1, tb.postA1);
    EXPECT_EQ(ta.alloy.shelfCornerHz, c.corner);  // the copy keeps the value as given
}

INSTANTIATE_TEST_SUITE_P(Limits, TransformerShelfLimits,
                         ::testing::Values(ShelfClamp{20.0, 18.0, 40.0, 18.0}, ShelfClamp{1000.0, 18.0, 600.0, 18.0},
                                           ShelfClamp{155.0, 1.0, 155.0, 2.0}, ShelfClamp{155.0, -4.0, 155.0, 2.0}));

TEST(FaradayTransformerStage, AlloyChangeKeepsStateAndClampsMagnetization) {
    FaradayTransformerStage t = transformerFor(kAlloySiliconSteelM6);
    // The offset keeps the input between 1 and 3, so the steel core is magnetized in one
    // direction, past the nickel alloy's saturation. Without that the clamp below would have
    // nothing to do.
    for (long i = 0; i < 4000; ++i) t.processSample(test::sineAt(1.0, 50.0, kRate, i) + 2.0, 1410.0);
    ASSERT_GT(t.core.magnetization, kAlloyNickel78.saturation);
    const double field = t.core.lastField;
    const double preZ = t.preZ;
    const double postZ = t.postZ;
    t.configureAlloy(kAlloyNickel78);
    EXPECT_EQ(t.core.magnetization, kAlloyNickel78.saturation);
    EXPECT_EQ(t.core.lastField, field);
    EXPECT_EQ(t.preZ, preZ);
    EXPECT_EQ(t.postZ, postZ);
    EXPECT_EQ(t.alloy.saturation, kAlloyNickel78.saturation);
    EXPECT_EQ(t.core.ms, kAlloyNickel78.saturation);
    t.clearState();
    EXPECT_EQ(t.core.magnetization, 0.0);
    EXPECT_EQ(t.preZ, 0.0);
    EXPECT_EQ(t.postZ, 0.0);
}

TEST(FaradayTransformerStage, IronFieldBelowOneIsNotADivisor) {
    for (double iron : {0.25, 0.5, 1.0, 10.0, 260.0}) {
        FaradayTransformerStage t = transformerFor(kAlloyNickel78);
        const auto peaks =
            test::sinePeaks([&](double x) { return t.processSample(x, iron); }, 0.01, 1000.0, kRate, 0.1);
        EXPECT_NEAR(peaks.amplitude() / 0.01, std::min(iron, 1.0), 0.01) << iron;
    }
}

TEST(FaradayTransformerStage, ConstructionHoldsTheDefaultAlloy) {
    const FaradayTransformerStage t;
    EXPECT_EQ(t.alloy.saturation, kAlloyDefault.saturation);
    EXPECT_EQ(t.core.ms, kAlloyDefault.saturation);
    EXPECT_NEAR(t.outputGain, 1136.06, 0.01);
    // A pre shelf left as a plain pass-through would have b0 = 1, so this shows that construction
    // computes the shelves too.
    EXPECT_NE(t.preB0, 1.0);
}

}  // namespace
}  // namespace varnholt::dsp
