/*
 * Checks the two small filters against closed-form results: the trapezoidal lowpass by its corner,
 * DC gain and cutoff limit, and the first-order section by its impulse response. The section can
 * keep its memory in its own z or in a variable the caller passes in, and both ways must agree.
 */
#include "dsp/common/first_order_filters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/dsp/models/circuit/circuit_test_signals.h"

namespace varnholt::dsp {
namespace {

TEST(OnePoleTrapezoidalLowpass, StartsUnsetWithHalfCoefficient) {
    OnePoleTrapezoidalLowpass lp;
    EXPECT_EQ(lp.cutoffHz, -1.0);
    EXPECT_EQ(lp.g, 0.5);
    EXPECT_EQ(lp.state, 0.0);
}

struct CornerCase {
    double rate;
    double cutoff;
};

class LowpassCorner : public ::testing::TestWithParam<CornerCase> {};

// The trapezoidal one-pole is the bilinear image of an analog pole with the
// corner prewarped, so it is 3 dB down exactly at the cutoff.
TEST_P(LowpassCorner, IsThreeDbDownAtCutoffAndUnityAtDc) {
    const auto [rate, cutoff] = GetParam();
    OnePoleTrapezoidalLowpass lp;
    lp.prepare(rate);
    lp.setCutoff(cutoff);
    const auto peaks = test::sinePeaks([&](double x) { return lp.process(x); }, 1.0, cutoff, rate, 0.2);
    EXPECT_NEAR(peaks.amplitude(), std::sqrt(0.5), 2e-3);

    double y = 0.0;
    // The filter still holds the sine's last state here. Even the slowest case, 20 Hz at 44100,
    // runs for hundreds of time constants, so that remainder dies out well below the tolerance.
    for (int i = 0; i < 200000; ++i) y = lp.process(1.0);
    EXPECT_NEAR(y, 1.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rates, LowpassCorner,
                         ::testing::Values(CornerCase{48000.0, 1000.0}, CornerCase{192000.0, 21500.0},
                                           CornerCase{96000.0, 22000.0}, CornerCase{44100.0, 20.0}));

// The limit is 0.48 of the rate, 23040 Hz here. The prewarping tangent tan(pi fc / rate) turns
// negative past Nyquist, about -0.58 for 1e6 Hz, hence the bounds on g. cutoffHz still keeps the
// value as requested.
TEST(OnePoleTrapezoidalLowpass, CutoffIsLimitedBelowNyquist) {
    OnePoleTrapezoidalLowpass capped;
    capped.prepare(48000.0);
    capped.setCutoff(1e6);
    OnePoleTrapezoidalLowpass atLimit;
    atLimit.prepare(48000.0);
    atLimit.setCutoff(0.48 * 48000.0);
    EXPECT_EQ(capped.cutoffHz, 1e6);
    EXPECT_DOUBLE_EQ(capped.g, atLimit.g);
    EXPECT_GT(capped.g, 0.0);
    EXPECT_LT(capped.g, 1.0);
}

TEST(FirstOrderSection, PassesInputUnchangedAfterConstruction) {
    FirstOrderSection s;
    for (double x : {1.0, -3.5, 0.0, 1e-300, 7e5}) EXPECT_EQ(s.process(x), x);
}

TEST(FirstOrderSection, ExternalStateKeepsTwoSignalsApart) {
    // One coefficient set, two signals: each must see only its own history.
    FirstOrderSection shared;
    shared.setCoefficients(0.3, 0.2, -0.5);
    // Copied after the coefficients are set and before any sample runs, so both references share
    // the coefficients and start from zero state.
    FirstOrderSection a = shared;
    FirstOrderSection b = shared;
    double zb = 0.0;
    for (int i = 0; i < 50; ++i) {
        const double xa = std::sin(0.1 * i);
        const double xb = i % 7 == 0 ? 1.0 : 0.0;
        EXPECT_DOUBLE_EQ(shared.process(xa), a.process(xa));
        EXPECT_DOUBLE_EQ(shared.processWith(xb, zb), b.process(xb));
    }
    EXPECT_DOUBLE_EQ(zb, b.z);
}

TEST(FirstOrderSection, DifferenceEquationMatchesTransferFunction) {
    // H(z) = (b0 + b1 z^-1) / (1 + a1 z^-1): impulse response b0, then
    // (b1 - a1 b0)(-a1)^(n-1).
    FirstOrderSection s;
    s.setCoefficients(0.8, -0.3, -0.6);
    EXPECT_DOUBLE_EQ(s.process(1.0), 0.8);
    // With a1 = -0.6 the first value after the impulse is b1 - a1 b0 = -0.3 + 0.48 = 0.18; each
    // further zero input multiplies it by 0.6, giving 0.108 next.
    double expected = -0.3 + 0.6 * 0.8;
    for (int n = 1; n < 20; ++n) {
        EXPECT_NEAR(s.process(0.0), expected, 1e-15);
        expected *= 0.6;
    }
}

}  // namespace
}  // namespace varnholt::dsp
