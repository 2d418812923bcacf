/*
 * Tests the diode bridge stage on two sides: the per-sample solver, which finds the node voltage
 * that balances charge and current, and the chaos oscillator, which modulates a signal from its
 * own position. Solver tests copy the whole stage before a sample, process it, and put old and new
 * state back into the balance equation, so they need copies that run independently. Oscillator
 * tests call only the feedback step, from rest or a state set by hand, and watch position and
 * velocity. Tests that need a stage start from a freshly prepared one.
 */
#include "dsp/models/circuit/diode_bridge_stage_1975.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "tests/dsp/models/circuit/circuit_test_signals.h"

namespace varnholt::dsp {
namespace {

constexpr double kRate = 192000.0;

DiodeBridgeStage1975 preparedBridge(double rate = kRate) {
    DiodeBridgeStage1975 d;
    d.prepare(rate);
    return d;
}

TEST(DiodeBridgeStage1975, PrepareZeroesEverythingButTheRate) {
    DiodeBridgeStage1975 d = preparedBridge();
    // The solver and the oscillator both run first, so that the second prepare() has state to
    // clear; on a fresh stage the zero checks would prove little.
    for (long i = 0; i < 1000; ++i) d.processSample(test::sineAt(40.0, 500.0, kRate, i));
    d.stepChaosFeedback(0.7, 1.0, 1.0 / 48000.0);
    d.prepare(96000.0);
    EXPECT_EQ(d.sampleRate, 96000.0);
    EXPECT_EQ(d.timeStep, 1.0 / 96000.0);
    for (double field : {d.nodeVolts, d.prevNodeVolts, d.prevDrive, d.prevCharge, d.prevCurrent, d.chaosPosition,
                         d.chaosVelocity})
        EXPECT_EQ(field, 0.0);
    EXPECT_FALSE(d.predictorReady);
}

// Residual of the trapezoidal charge balance after a sample from state b on input x.
double chargeBalance(const DiodeBridgeStage1975& b, const DiodeBridgeStage1975& d, double x) {
    // b is the stage before the sample, d after it. The charge change per second plus the mean of
    // the new and old currents is zero at an exact solution. prevDrive already holds the scaled
    // input, like 0.22 x here. x goes in unclamped, so the residual is meaningful only for |x| up
    // to 80.
    const double G = 1.0 / 2200.0;
    const double v = d.nodeVolts;
    return d.sampleRate * (DiodeBridgeStage1975::junctionCharge(v) - b.prevCharge) +
           0.5 * (G * (v - 0.22 * x) + DiodeBridgeStage1975::shuntCurrent(v) + G * (b.nodeVolts - b.prevDrive) +
                  b.prevCurrent);
}

// The chord-step start only changes where Newton begins: wherever the solve
// from the extrapolation converges, the predicted one converges too and the
// node voltage lands at the same place, to within the residual tolerance, on
// quiet, clipping and stepped input.
TEST(DiodeBridgeStage1975, PredictedStartReachesTheSameSolution) {
    for (double amplitude : {0.3, 12.0, 80.0}) {
        DiodeBridgeStage1975 predicted = preparedBridge();
        long used = 0;
        for (long i = 0; i < 20000; ++i) {
            const double x = i < 15000 ? test::sineAt(amplitude, 700.0, kRate, i) +
                                             test::sineAt(0.2 * amplitude, 5100.0, kRate, i)
                                       : ((i / 400) % 2 == 0 ? amplitude : -amplitude);
            // Both solves start each sample from the same history, differing only in the predictor
            // flag. Only `predicted` is carried to the next sample, so differences between the two
            // cannot build up.
            const DiodeBridgeStage1975 before = predicted;
            DiodeBridgeStage1975 extrapolated = predicted;
            extrapolated.predictorReady = false;
            // Counted before processing, since the flag then tells how this sample's solve will
            // begin.
            used += predicted.predictorReady ? 1 : 0;
            predicted.processSample(x);
            extrapolated.processSample(x);
            if (std::fabs(chargeBalance(before, extrapolated, x)) < 1e-11) {
                ASSERT_LT(std::fabs(chargeBalance(before, predicted, x)), 1e-11) << amplitude << " " << i;
                ASSERT_NEAR(predicted.nodeVolts, extrapolated.nodeVolts, 1e-7) << amplitude << " " << i;
            }
        }
        // Without enough predicted starts the comparison would be empty, as both copies would be
        // taking the same path.
        EXPECT_GT(used, 15000) << amplitude;
    }
}

// Each solve starts from the last solution's slope and bend of the charge
// balance. A wrong term still converges, only in more steps, so check the
// stored terms against the element functions at settled operating points:
// near zero, where the junction's bend dominates, and clipping either way.
TEST(DiodeBridgeStage1975, PredictorTermsAreTheBalancesSlopeAndBend) {
    const double G = 1.0 / 2200.0;
    for (double level : {0.05, 3.0, -3.0, 9.0, 80.0, -80.0}) {
        DiodeBridgeStage1975 d = preparedBridge();
        // A constant input lets the node settle, so that the terms stored by the last solve belong
        // to the voltage read below.
        for (int i = 0; i < 400; ++i) d.processSample(level);
        ASSERT_TRUE(d.predictorReady) << level;
        // The derivative of the charge balance by node voltage; the terms from the previous sample
        // are constant and drop out.
        const auto slope = [&](double v) {
            return d.sampleRate * DiodeBridgeStage1975::junctionCapacitance(v) +
                   0.5 * (G + DiodeBridgeStage1975::shuntConductance(v));
        };
        const double v = d.nodeVolts;
        const double h = 1e-5;
        // The difference over 2h is the second derivative; the other factor of 2 halves it, and
        // dividing by the slope normalizes it. For a slope of 1 + 0.2 v at v = 0 this gives 0.1.
        const double halfBend = (slope(v + h) - slope(v - h)) / (4.0 * h * slope(v));
        EXPECT_NEAR(d.predictorInverseSlope * slope(v), 1.0, 1e-12) << level;
        // The absolute part keeps the tolerance from shrinking to nothing where the bend itself is
        // close to zero.
        EXPECT_NEAR(d.predictorCurvature, halfBend, 1e-6 * std::fabs(halfBend) + 1e-8) << level << " at " << v;
    }
}

TEST(DiodeBridgeStage1975, SmallSignalGain) {
    for (double hz : {100.0, 1000.0}) {
        DiodeBridgeStage1975 d = preparedBridge();
        const auto peaks = test::sinePeaks([&](double x) { return d.processSample(x); }, 0.01, hz, kRate, 0.1);
        // The expected gain is 0.1, below the 0.22 input scaling, because the shunt elements load
        // the node: 0.01 V in is a drive of 0.0022 V, of which 0.001 V remains.
        EXPECT_NEAR(peaks.amplitude(), 0.001, 0.00005) << hz;
    }
}

TEST(DiodeBridgeStage1975, LargeSineClipsSoftlyAndAsymmetrically) {
    DiodeBridgeStage1975 d = preparedBridge();
    const auto peaks = test::sinePeaks([&](double x) { return d.processSample(x); }, 80.0, 100.0, kRate, 0.2);
    // The scaled drive peaks at 0.22 * 80 = 17.6 V, yet the output stops near 2.5 V, a little
    // further out on the negative side.
    EXPECT_NEAR(peaks.positive, 2.44, 0.02);
    EXPECT_NEAR(peaks.negative, -2.57, 0.02);
}

TEST(DiodeBridgeStage1975, InputBeyondEightyIsClamped) {
    for (double sign : {1.0, -1.0}) {
        DiodeBridgeStage1975 a = preparedBridge();
        DiodeBridgeStage1975 b = preparedBridge();
        for (int i = 0; i < 2000; ++i) {
            // Returning to zero every 50 samples exposes leftovers: had the unclamped value
            // reached the stored drive, the following samples would differ.
            const double level = (i / 50) % 2 == 0 ? sign : 0.0;
            ASSERT_EQ(a.processSample(1e5 * level), b.processSample(80.0 * level)) << i;
        }
    }
}

TEST(DiodeBridgeStage1975, SolverSatisfiesTheChargeBalance) {
    for (double amplitude : {0.5, 10.0, 80.0}) {
        DiodeBridgeStage1975 d = preparedBridge();
        const double G = 1.0 / 2200.0;
        for (long i = 0; i < 20000; ++i) {
            const DiodeBridgeStage1975 b = d;
            const double x = test::sineAt(amplitude, 1000.0, kRate, i);
            d.processSample(x);
            const double v = d.nodeVolts;
            const double r = d.sampleRate * (DiodeBridgeStage1975::junctionCharge(v) - b.prevCharge) +
                             0.5 * (G * (v - 0.22 * x) + DiodeBridgeStage1975::shuntCurrent(v) +
                                    G * (b.nodeVolts - b.prevDrive) + b.prevCurrent);
            // No sample is skipped here, unlike in the predicted-start test, and the bound is 1e-9
            // rather than 1e-11.
            ASSERT_LT(std::fabs(r), 1e-9) << amplitude << " " << i;
            // The stored charge and current must belong to the final voltage, not an earlier
            // iterate, since the next sample's balance starts from them.
            ASSERT_EQ(d.prevCharge, DiodeBridgeStage1975::junctionCharge(v));
            ASSERT_EQ(d.prevCurrent, DiodeBridgeStage1975::shuntCurrent(v));
        }
    }
}

// Central differences check the two derivatives that the predictor test above builds its slope
// from.
TEST(DiodeBridgeStage1975, ElementSlopesMatchTheirFunctions) {
    const double h = 1e-6;
    for (double v : {-3.0, -0.5, 0.0, 0.2, 1.1, 3.4}) {
        const double di = (DiodeBridgeStage1975::shuntCurrent(v + h) - DiodeBridgeStage1975::shuntCurrent(v - h)) / (2 * h);
        const double dq = (DiodeBridgeStage1975::junctionCharge(v + h) - DiodeBridgeStage1975::junctionCharge(v - h)) / (2 * h);
        EXPECT_NEAR(DiodeBridgeStage1975::shuntConductance(v), di, 1e-6 * std::fabs(di)) << v;
        EXPECT_NEAR(DiodeBridgeStage1975::junctionCapacitance(v), dq, 1e-6 * std::fabs(dq)) << v;
    }
}

TEST(DiodeBridgeChaos, SmallAmountPassesSignalAndDecaysState) {
    // 0.05 is the threshold itself, where the depth (amount - 0.05) * 0.32 reaches zero. Up to
    // there the signal must return unchanged and each step shrinks the state by 0.995, so 1.2
    // becomes 1.194.
    for (double amount : {0.05, 0.0, -2.0}) {
        DiodeBridgeStage1975 d = preparedBridge();
        d.chaosPosition = 1.2;
        d.chaosVelocity = -3.0;
        EXPECT_EQ(d.stepChaosFeedback(0.37, amount, 1.0 / 48000.0), 0.37);
        EXPECT_DOUBLE_EQ(d.chaosPosition, 1.2 * 0.995);
        EXPECT_DOUBLE_EQ(d.chaosVelocity, -3.0 * 0.995);
    }
}

TEST(DiodeBridgeChaos, SilentInputAndRestingStateStayAtZero) {
    DiodeBridgeStage1975 d = preparedBridge();
    // Zero is the barrier between the wells, an unstable rest point, so the checks are exact: any
    // small offset would grow and roll into a well.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(d.stepChaosFeedback(0.0, 1.0, 1.0 / 48000.0), 0.0);
    EXPECT_EQ(d.chaosPosition, 0.0);
    EXPECT_EQ(d.chaosVelocity, 0.0);
}

TEST(DiodeBridgeChaos, DriveMovesTheOscillatorBetweenBothWells) {
    DiodeBridgeStage1975 d = preparedBridge();
    double lowest = 0.0;
    double highest = 0.0;
    bool modulated = false;
    for (long i = 0; i < 48000; ++i) {
        // One second of a 4 Hz sine gives four full swings. The wells lie near +-0.75, so passing
        // 0.5 on both sides means the barrier was crossed.
        const double s = test::sineAt(2.0, 4.0, 48000.0, i);
        const double y = d.stepChaosFeedback(s, 1.0, 1.0 / 48000.0);
        modulated = modulated || std::fabs(y - s) > 1e-3;
        lowest = std::min(lowest, d.chaosPosition);
        highest = std::max(highest, d.chaosPosition);
    }
    EXPECT_TRUE(modulated);
    EXPECT_LT(lowest, -0.5);
    EXPECT_GT(highest, 0.5);
}

struct ChaosKick {
    double signal;  // one sample of drive, then silence
    double rate;
};

class DiodeBridgeChaosKick : public ::testing::TestWithParam<ChaosKick> {};

// The oscillator's two wells sit at x = +-sqrt(0.65 / 1.15); the barrier
// between them is at 0. One kick from rest tips it into the well on the
// kick's side, where damping brings it to rest: the position settles there
// and the returned signal (silence in, so only the position's saturated
// copy) carries the same sign.
TEST_P(DiodeBridgeChaosKick, ComesToRestInTheWellOnTheKicksSide) {
    const ChaosKick c = GetParam();
    DiodeBridgeStage1975 d = preparedBridge();
    const double dt = 1.0 / c.rate;
    d.stepChaosFeedback(c.signal, 1.0, dt);
    double y = 0.0;
    // One second of silence at the case's rate, whatever its step size, gives the damping time to
    // finish.
    for (long i = 0; i < static_cast<long>(c.rate); ++i) y = d.stepChaosFeedback(0.0, 1.0, dt);
    const double well = std::copysign(std::sqrt(0.65 / 1.15), c.signal);
    EXPECT_NEAR(d.chaosPosition, well, 1e-3);
    EXPECT_NEAR(d.chaosVelocity, 0.0, 1e-3);
    // Amount 1 gives m = 0.304. With the well at 0.752 the expected output is 0.18 * 0.304 *
    // tanh(1.278), about 0.047, with the kick's sign.
    const double m = (1.0 - 0.05) * 0.32;
    EXPECT_NEAR(y, 0.18 * m * std::tanh(1.7 * well), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Kicks, DiodeBridgeChaosKick,
                         ::testing::Values(ChaosKick{0.3, 48000.0}, ChaosKick{-0.3, 48000.0},
                                           ChaosKick{2.0, 44100.0}, ChaosKick{-2.0, 44100.0},
                                           ChaosKick{0.05, 96000.0}, ChaosKick{-0.05, 96000.0}));

struct ChaosStress {
    double amount;
    double dt;
};

class DiodeBridgeChaosBounds : public ::testing::TestWithParam<ChaosStress> {};

TEST_P(DiodeBridgeChaosBounds, PositionAndVelocityStayBounded) {
    const auto [amount, dt] = GetParam();
    DiodeBridgeStage1975 d = preparedBridge();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1e4, 1e4);
    const long n = test::runningInCi() ? 20000 : 400000;
    // Repeats the depth formula with its cap: amount 1.25 gives 0.384, while 50 would give about
    // 16 and is held at 0.4.
    const double m = std::clamp((amount - 0.05) * 0.32, 0.0, 0.4);
    for (long i = 0; i < n; ++i) {
        // Every third sample is random up to 1e4 either way, the others +-50 by parity, so the
        // drive keeps jumping.
        const double s = i % 3 == 0 ? dist(rng) : (i % 2 ? 50.0 : -50.0);
        const double y = d.stepChaosFeedback(s, amount, dt);
        ASSERT_LE(std::fabs(d.chaosPosition), 1.8);
        ASSERT_LE(std::fabs(d.chaosVelocity), 18.0);
        // |s (1 + m x) + 0.18 m tanh(.)| with |x| <= 1.8 and m <= 0.4.
        ASSERT_LE(std::fabs(y), std::fabs(s) * (1.0 + m * 1.8) + 0.18 * m + 1e-12);
    }
}

// The last two cases use steps of 0.01 s and 1 s, far longer than an audio sample, where the
// limits must hold even though the integration is coarse.
INSTANTIATE_TEST_SUITE_P(Steps, DiodeBridgeChaosBounds,
                         ::testing::Values(ChaosStress{1.0, 1.0 / 48000.0}, ChaosStress{1.25, 1.0 / 44100.0},
                                           ChaosStress{50.0, 1.0 / 192000.0}, ChaosStress{1.0, 0.01},
                                           ChaosStress{3.0, 1.0}));

TEST(DiodeBridgeStage1975, NonFiniteInputIsTreatedAsSilence) {
    DiodeBridgeStage1975 d = preparedBridge();
    DiodeBridgeStage1975 ref = preparedBridge();
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        // Both stages run on through all three values, so state left by one bad input would show
        // at the next comparison. The next check gives the oscillator a NaN time step as well.
        EXPECT_EQ(d.processSample(bad), ref.processSample(0.0));
        EXPECT_TRUE(std::isfinite(d.stepChaosFeedback(1.0, 1.0, std::numeric_limits<double>::quiet_NaN())));
        EXPECT_TRUE(std::isfinite(d.chaosPosition));
    }
}

}  // namespace
}  // namespace varnholt::dsp
