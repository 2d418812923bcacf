/*
 * Checks a triode stage by reading its node voltages and history fields directly around calls to
 * processSample. The time-domain tests start from preparedTriode, which fixes the rate and runs
 * reset, so the stage begins at rest and not at zero volts. Copying a stage takes a full snapshot,
 * which several tests compare with the state after one or many samples. The derivative tests skip
 * all this and evaluate the tube equations at given voltages.
 */
#include "dsp/models/circuit/tube_stage_12ax7.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/dsp/models/circuit/circuit_test_signals.h"

namespace varnholt::dsp {
namespace {

constexpr double kRate = 192000.0;

TubeStage12AX7 preparedTriode(double rate = kRate) {
    TubeStage12AX7 t;
    // timeStep must be the reciprocal of sampleRate, about 5.2 microseconds at 192 kHz; a test
    // that changes one by hand has to change both.
    t.sampleRate = rate;
    t.timeStep = 1.0 / rate;
    t.reset();
    return t;
}

TEST(TubeStage12AX7, ResetFindsQuiescentOperatingPoint) {
    for (double rate : {kRate, 384000.0}) {
        const TubeStage12AX7 t = preparedTriode(rate);
        EXPECT_NEAR(t.supplyNodeVolts, 242.0, 1.0);
        EXPECT_NEAR(t.plateVolts, 176.0, 1.0);
        EXPECT_NEAR(t.cathodeVolts, 1.0, 0.02);
        EXPECT_NEAR(t.plateCurrent, 0.66e-3, 0.01e-3);
        EXPECT_LT(std::fabs(t.gridVolts), 1e-3);
        // Three Ohm's law checks along the current path. At rest the capacitors carry nothing, so
        // one plate current flows through supply resistor and plate load: a drop of 242 - 176 = 66
        // V at 0.66 mA means a load near 100 k, and 1 V on the cathode means about 1.5 k. Grid
        // current joins only at the cathode.
        EXPECT_NEAR(t.supplyVolts - t.plateCurrent * t.supplyResistorOhms, t.supplyNodeVolts, 1e-6);
        EXPECT_NEAR(t.supplyNodeVolts - t.plateCurrent * t.plateLoadOhms, t.plateVolts, 1e-6);
        EXPECT_NEAR((t.plateCurrent + t.gridCurrent) * t.cathodeResistorOhms, t.cathodeVolts, 1e-6);
        // The history must equal the present state exactly, otherwise the first step would see a
        // voltage jump that never happened. couplingX starts at the plate voltage, so the DC level
        // does not appear in the output.
        EXPECT_EQ(t.prevPlateVolts, t.plateVolts);
        EXPECT_EQ(t.prevGridVolts, t.gridVolts);
        EXPECT_EQ(t.prevCathodeVolts, t.cathodeVolts);
        EXPECT_EQ(t.couplingX, t.plateVolts);
        EXPECT_EQ(t.prevInput, 0.0);
        EXPECT_FALSE(t.predictorReady);
    }
}

TEST(TubeStage12AX7, SilenceKeepsTheOperatingPoint) {
    TubeStage12AX7 t = preparedTriode();
    const TubeStage12AX7 q = t;
    // The output bound applies to every sample, while the node voltages are compared once after
    // 104 ms, where a slow drift would have added up.
    for (int i = 0; i < 20000; ++i) ASSERT_NEAR(t.processSample(0.0), 0.0, 1e-9);
    EXPECT_NEAR(t.plateVolts, q.plateVolts, 1e-6);
    EXPECT_NEAR(t.supplyNodeVolts, q.supplyNodeVolts, 1e-6);
    EXPECT_NEAR(t.cathodeVolts, q.cathodeVolts, 1e-6);
}

TEST(TubeStage12AX7, SmallSignalGainAndPolarity) {
    TubeStage12AX7 t = preparedTriode();
    const auto peaks = test::sinePeaks([&](double x) { return t.processSample(x); }, 0.05, 1000.0, kRate, 0.2);
    EXPECT_NEAR(peaks.amplitude() / 0.05, 0.93, 0.03);

    // A held positive input settles the sign: after 200 samples, about 1 ms, the output must be
    // above +0.025 V.
    TubeStage12AX7 s = preparedTriode();
    double y = 0.0;
    for (int i = 0; i < 200; ++i) y = s.processSample(0.05);
    EXPECT_GT(y, 0.5 * 0.05);
}

struct StepCase {
    double input;
    int expectedSteps;
};

class TriodeHalfSteps : public ::testing::TestWithParam<StepCase> {};

// After one full step the "previous" node voltages are those before the
// call; after two half steps they are the midpoint solution instead.
TEST_P(TriodeHalfSteps, SplitsTheSampleOnlyNearGridConduction) {
    const StepCase c = GetParam();
    TubeStage12AX7 t = preparedTriode();
    ASSERT_NEAR(t.cathodeVolts, 0.995, 0.001);  // the thresholds below assume it
    const TubeStage12AX7 before = t;
    t.processSample(c.input);
    if (c.expectedSteps == 1) {
        EXPECT_EQ(t.prevGridVolts, before.gridVolts);
        EXPECT_EQ(t.prevPlateVolts, before.plateVolts);
    } else {
        EXPECT_NE(t.prevGridVolts, before.gridVolts);
        EXPECT_NE(t.prevPlateVolts, before.plateVolts);
    }
    // Splitting must not leave the midpoint input behind. The next sample needs the full, clamped
    // input as its starting value, so 120 V is stored as 80 V.
    EXPECT_EQ(t.prevInput, std::clamp(c.input, -80.0, 80.0));
}

// With the cathode at 0.995 V, the inputs 0.73 and 0.76 lie 0.265 V and 0.235 V below it. This
// pair brackets the point where splitting begins, so a shift of the resting cathode voltage by a
// few hundredths of a volt can flip a case.
INSTANTIATE_TEST_SUITE_P(Inputs, TriodeHalfSteps,
                         ::testing::Values(StepCase{0.0, 1}, StepCase{-5.0, 1}, StepCase{0.73, 1},
                                           StepCase{0.76, 2}, StepCase{1.5, 2}, StepCase{120.0, 2}));

TEST(TubeStage12AX7, InputBeyondEightyVoltsIsClamped) {
    for (double sign : {1.0, -1.0}) {
        TubeStage12AX7 a = preparedTriode();
        TubeStage12AX7 b = preparedTriode();
        for (int i = 0; i < 2000; ++i) {
            // Blocks of 100 samples alternate between full level and zero, so recovery from
            // overload is compared too. Outputs must match bit for bit, which needs the input
            // limited before it touches any state.
            const double level = (i / 100) % 2 == 0 ? sign : 0.0;
            ASSERT_EQ(a.processSample(150.0 * level), b.processSample(80.0 * level)) << i;
        }
        EXPECT_EQ(a.plateVolts, b.plateVolts);
        EXPECT_EQ(a.gridVolts, b.gridVolts);
    }
}

TEST(TubeStage12AX7, GridConductionFlattensPositivePeaksFirst) {
    TubeStage12AX7 t = preparedTriode();
    const auto peaks = test::sinePeaks([&](double x) { return t.processSample(x); }, 2.0, 1000.0, kRate, 0.1);
    EXPECT_LT(peaks.positive, 0.9 * -peaks.negative);
    // The grid itself is held back by its 68 k resistor while conducting.
    TubeStage12AX7 g = preparedTriode();
    double maxGrid = -1e9;
    for (long i = 0; i < 19200; ++i) {
        g.processSample(test::sineAt(2.0, 1000.0, kRate, i));
        // The drive peaks at 2 V against a cathode resting near 1 V, so a grid that followed the
        // input freely would go about 1 V positive; the 0.5 V limit shows the resistor dropping
        // the rest.
        maxGrid = std::max(maxGrid, g.gridVolts - g.cathodeVolts);
    }
    EXPECT_LT(maxGrid, 0.5);
}

struct TriodePoint {
    double vpk, vgk;
};

class TriodePartials : public ::testing::TestWithParam<TriodePoint> {};

TEST_P(TriodePartials, MatchCentralDifferences) {
    const TubeStage12AX7 t;
    const TriodePoint pt = GetParam();
    double ip, gp, gm;
    t.evalPlateCurrentAndPartials(pt.vpk, pt.vgk, ip, gp, gm);
    auto current = [&](double vpk, double vgk) {
        double i, a, b;
        t.evalPlateCurrentAndPartials(vpk, vgk, i, a, b);
        return i;
    };
    const double h = 1e-4;
    // The tolerance scales with the larger of the two partials, and the floor of 1e-12 keeps it
    // above zero where both slopes nearly vanish.
    const double tol = 1e-4 * std::max({std::fabs(gp), std::fabs(gm), 1e-12});
    EXPECT_NEAR(gp, (current(pt.vpk + h, pt.vgk) - current(pt.vpk - h, pt.vgk)) / (2 * h), tol);
    EXPECT_NEAR(gm, (current(pt.vpk, pt.vgk + h) - current(pt.vpk, pt.vgk - h)) / (2 * h), tol);
    EXPECT_GE(ip, 0.0);

    // Grid current is a function of the grid voltage alone, so one difference quotient is enough;
    // the last argument receives the slope.
    double ig, z, igP, igM, unused;
    TubeStage12AX7::evalGridCurrent(pt.vgk, ig, z);
    TubeStage12AX7::evalGridCurrent(pt.vgk + h, igP, unused);
    TubeStage12AX7::evalGridCurrent(pt.vgk - h, igM, unused);
    EXPECT_NEAR(z, (igP - igM) / (2 * h), 1e-4 * std::max(z, 1e-12));
    EXPECT_GE(ig, 0.0);
}

INSTANTIATE_TEST_SUITE_P(OperatingRegions, TriodePartials,
                         ::testing::Values(TriodePoint{175.0, -1.0},  // quiescent
                                           TriodePoint{60.0, 0.0},    // grid at the cathode
                                           TriodePoint{3.0, 0.5},     // plate bottomed out
                                           TriodePoint{250.0, -3.2},  // near cut-off
                                           TriodePoint{0.2, -0.1},    // below the plate floor
                                           TriodePoint{120.0, 2.0}));  // hard grid conduction

TEST(TubeStage12AX7, SolverSatisfiesTheCircuitEquations) {
    // Below conduction every sample is one full step, so the nodal equations
    // can be checked from the state before and after it.
    TubeStage12AX7 t = preparedTriode();
    const double Rg = TubeStage12AX7::kGridResistorOhms;
    const long n = test::runningInCi() ? 20000 : 96000;
    for (long i = 0; i < n; ++i) {
        const TubeStage12AX7 b = t;
        const double x = test::sineAt(0.6, 1000.0, kRate, i);
        t.processSample(x);
        const double dt = t.timeStep;
        const double Cm = t.millerCapFarads;
        const double Rp = t.plateLoadOhms;
        const double Rs = t.supplyResistorOhms;
        const double Cs = t.supplyCapFarads;
        const double B = t.supplyVolts;
        const double vs = t.supplyNodeVolts;
        // Each residual is a sum of currents at one node under the trapezoidal rule: capacitor
        // current C/dt times the change in voltage, plus the mean of the resistive and tube
        // currents before and after the step. A converged solve brings it close to zero.
        const double rSupply = Cs / dt * (vs - b.supplyNodeVolts) +
                               0.5 * ((vs - B) / Rs + (vs - t.plateVolts) / Rp + (b.supplyNodeVolts - B) / Rs +
                                      (b.supplyNodeVolts - b.plateVolts) / Rp);
        // The Miller capacitor sits between grid and plate, so its current uses the change of
        // their difference and returns with opposite sign in rPlate. b was copied before the call,
        // so b.prevInput is the input of the previous sample, matching b.gridVolts in time.
        const double rGrid = Cm / dt * ((t.gridVolts - t.plateVolts) - (b.gridVolts - b.plateVolts)) +
                             0.5 * ((t.gridVolts - x) / Rg + t.gridCurrent + (b.gridVolts - b.prevInput) / Rg +
                                    b.gridCurrent);
        const double rPlate = Cm / dt * ((t.plateVolts - t.gridVolts) - (b.plateVolts - b.gridVolts)) +
                              0.5 * ((t.plateVolts - vs) / Rp + t.plateCurrent +
                                     (b.plateVolts - b.supplyNodeVolts) / Rp + b.plateCurrent);
        const double rCathode = t.cathodeCapFarads / dt * (t.cathodeVolts - b.cathodeVolts) +
                                0.5 * (t.cathodeVolts / t.cathodeResistorOhms - t.plateCurrent - t.gridCurrent +
                                       b.cathodeVolts / t.cathodeResistorOhms - b.plateCurrent - b.gridCurrent);
        ASSERT_NEAR(rSupply, 0.0, 1e-9) << i;
        // These are amperes: 2e-9 against a resting 0.66 mA is about three parts in a million.
        ASSERT_LT(std::max({std::fabs(rGrid), std::fabs(rPlate), std::fabs(rCathode)}), 2e-9) << i;
    }
}

TEST(TubeStage12AX7, HeavyDriveStaysWithinSolverBounds) {
    TubeStage12AX7 t = preparedTriode();
    const long n = test::runningInCi() ? 48000 : 192000;
    double lowestSupply = t.supplyNodeVolts;
    for (long i = 0; i < n; ++i) {
        const double y = t.processSample(test::sineAt(60.0, 200.0, kRate, i));
        ASSERT_TRUE(std::isfinite(y));
        ASSERT_GE(t.gridVolts, -100.0);
        ASSERT_LE(t.gridVolts, 100.0);
        ASSERT_GE(t.plateVolts, 0.2);
        ASSERT_LE(t.plateVolts, 280.0);
        ASSERT_GE(t.cathodeVolts, 0.0);
        ASSERT_LE(t.cathodeVolts, 60.0);
        ASSERT_GE(t.supplyNodeVolts, 50.0);
        ASSERT_LE(t.supplyNodeVolts, 260.0);
        ASSERT_LT(std::fabs(y), 6.0);
        lowestSupply = std::min(lowestSupply, t.supplyNodeVolts);
    }
    // Conduction peaks draw the supply node down through its series resistor.
    EXPECT_LT(lowestSupply, preparedTriode().supplyNodeVolts - 0.3);
}

// Starting each solve from the last Jacobian rather than from the linear
// extrapolation saves Newton steps but must land on the same solution, to
// within what the residual tolerance leaves open over a long run (a few
// millivolts on grid and plate under drive, far less on the bypassed cathode).
TEST(TubeStage12AX7, PredictedStartConvergesToTheSameSolution) {
    struct Case {
        double amplitude;
        double hz;
    };
    for (const Case c : {Case{0.05, 1000.0}, Case{1.0, 220.0}, Case{3.0, 110.0}, Case{0.5, 6000.0}}) {
        TubeStage12AX7 predicted = preparedTriode();
        TubeStage12AX7 extrapolated = preparedTriode();
        bool usedPredictor = false;
        for (long i = 0; i < 40000; ++i) {
            const double x = test::sineAt(c.amplitude, c.hz, kRate, i) + test::sineAt(0.1 * c.amplitude, 3.3 * c.hz, kRate, i);
            // The flag is read before the call, because it tells whether this solve can use the
            // prediction. Without one true reading the comparison would only show two identical
            // solvers agreeing.
            usedPredictor = usedPredictor || predicted.predictorReady;
            predicted.processSample(x);
            // Cleared before each sample, since a finished solve can set it again.
            extrapolated.predictorReady = false;
            extrapolated.processSample(x);
            ASSERT_NEAR(predicted.gridVolts, extrapolated.gridVolts, 1e-2) << c.amplitude << " " << i;
            ASSERT_NEAR(predicted.plateVolts, extrapolated.plateVolts, 1e-2) << c.amplitude << " " << i;
            ASSERT_NEAR(predicted.cathodeVolts, extrapolated.cathodeVolts, 1e-6) << c.amplitude << " " << i;
        }
        EXPECT_TRUE(usedPredictor) << c.amplitude;
    }
}

}  // namespace
}  // namespace varnholt::dsp
