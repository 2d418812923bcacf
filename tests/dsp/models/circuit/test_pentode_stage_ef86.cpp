#include "dsp/models/circuit/pentode_stage_ef86.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/dsp/models/circuit/circuit_test_signals.h"

namespace varnholt::dsp {
namespace {

constexpr double kRate = 192000.0;

PentodeStageEF86 preparedPentode(double rate = kRate) {
    PentodeStageEF86 p;
    p.sampleRate = rate;
    p.timeStep = 1.0 / rate;
    p.reset();
    return p;
}

struct Residuals {
    double plate, screen, cathode;
    double worst() const { return std::max({std::fabs(plate), std::fabs(screen), std::fabs(cathode)}); }
};

// Nodal equations of the stage between a saved state and the state after one
// sample, evaluated independently of the solver.
Residuals circuitResiduals(const PentodeStageEF86& before, const PentodeStageEF86& after) {
    const double T = after.timeStep;
    const double B = after.supplyVolts;
    Residuals r{};
    r.plate = after.plateCapFarads / T * (after.plateVolts - before.plateVolts) +
              0.5 * ((after.plateVolts - B) / after.plateLoadOhms + after.plateCurrent +
                     (before.plateVolts - B) / after.plateLoadOhms + before.plateCurrent);
    r.screen = after.screenCapFarads / T * (after.screenVolts - before.screenVolts) +
               0.5 * ((after.screenVolts - B) / after.screenResistorOhms + after.screenCurrent +
                      (before.screenVolts - B) / after.screenResistorOhms + before.screenCurrent);
    r.cathode = after.cathodeCapFarads / T * (after.cathodeVolts - before.cathodeVolts) +
                0.5 * (after.cathodeVolts / after.cathodeResistorOhms - after.plateCurrent -
                       after.screenCurrent + before.cathodeVolts / after.cathodeResistorOhms -
                       before.plateCurrent - before.screenCurrent);
    return r;
}

TEST(PentodeStageEF86, ResetFindsQuiescentOperatingPoint) {
    for (double rate : {kRate, 96000.0}) {
        const PentodeStageEF86 p = preparedPentode(rate);
        EXPECT_NEAR(p.plateVolts, 105.0, 1.0);
        EXPECT_NEAR(p.screenVolts, 119.0, 1.0);
        EXPECT_NEAR(p.cathodeVolts, 2.4, 0.05);
        EXPECT_NEAR(p.plateCurrent, 1.8e-3, 0.05e-3);
        EXPECT_NEAR(p.screenCurrent, 0.4e-3, 0.02e-3);
        // The relaxation must land on the DC solution of the circuit.
        EXPECT_NEAR(p.supplyVolts - p.plateLoadOhms * p.plateCurrent, p.plateVolts, 1e-6);
        EXPECT_NEAR(p.supplyVolts - p.screenResistorOhms * p.screenCurrent, p.screenVolts, 1e-6);
        EXPECT_NEAR((p.plateCurrent + p.screenCurrent) * p.cathodeResistorOhms, p.cathodeVolts, 1e-6);
        EXPECT_EQ(p.prevPlateVolts, p.plateVolts);
        EXPECT_EQ(p.prevScreenVolts, p.screenVolts);
        EXPECT_EQ(p.prevCathodeVolts, p.cathodeVolts);
        EXPECT_EQ(p.couplingX, p.plateVolts);
        EXPECT_EQ(p.couplingY, 0.0);
    }
}

TEST(PentodeStageEF86, SilenceKeepsTheOperatingPoint) {
    PentodeStageEF86 p = preparedPentode();
    const PentodeStageEF86 q = p;
    for (int i = 0; i < 20000; ++i) ASSERT_NEAR(p.processSample(0.0), 0.0, 1e-9);
    EXPECT_NEAR(p.plateVolts, q.plateVolts, 1e-6);
    EXPECT_NEAR(p.screenVolts, q.screenVolts, 1e-6);
    EXPECT_NEAR(p.cathodeVolts, q.cathodeVolts, 1e-6);
}

TEST(PentodeStageEF86, SmallSignalGainAndPolarity) {
    PentodeStageEF86 p = preparedPentode();
    const auto peaks = test::sinePeaks([&](double x) { return p.processSample(x); }, 0.05, 1000.0, kRate, 0.2);
    EXPECT_NEAR(peaks.amplitude() / 0.05, 0.6, 0.03);

    // The plate falls as the grid rises; the output inverts back.
    PentodeStageEF86 s = preparedPentode();
    double y = 0.0;
    for (int i = 0; i < 200; ++i) y = s.processSample(0.05);
    EXPECT_GT(y, 0.5 * 0.05);
    EXPECT_LT(s.plateVolts, preparedPentode().plateVolts);
}

TEST(PentodeStageEF86, InputBeyondEightyVoltsIsClamped) {
    for (double sign : {1.0, -1.0}) {
        PentodeStageEF86 a = preparedPentode();
        PentodeStageEF86 b = preparedPentode();
        for (int i = 0; i < 2000; ++i) {
            const double level = (i / 100) % 2 == 0 ? sign : 0.0;
            ASSERT_EQ(a.processSample(100.0 * level), b.processSample(80.0 * level)) << i;
        }
        EXPECT_EQ(a.plateVolts, b.plateVolts);
        EXPECT_EQ(a.screenVolts, b.screenVolts);
    }
}

TEST(PentodeStageEF86, GridConductionMakesClippingAsymmetric) {
    PentodeStageEF86 p = preparedPentode();
    const auto peaks = test::sinePeaks([&](double x) { return p.processSample(x); }, 5.0, 1000.0, kRate, 0.1);
    EXPECT_GT(peaks.positive, 1.05 * -peaks.negative);
    // And it is clipping: far below the small-signal gain.
    EXPECT_LT(peaks.amplitude() / 5.0, 0.3);
}

struct TubePoint {
    double vp, vg2, vk, vg1;
};

class PentodePartials : public ::testing::TestWithParam<TubePoint> {};

TEST_P(PentodePartials, MatchCentralDifferences) {
    const PentodeStageEF86 p;
    const TubePoint pt = GetParam();
    double ip, ig2, dIpDvp, dIpDvg2, dIpDvk, dIg2Dvp, dIg2Dvg2, dIg2Dvk;
    p.evalCurrentsAndPartials(pt.vp, pt.vg2, pt.vk, pt.vg1, ip, ig2, dIpDvp, dIpDvg2, dIpDvk, dIg2Dvp,
                              dIg2Dvg2, dIg2Dvk);
    auto currents = [&](double vp, double vg2, double vk) {
        double a, b, u0, u1, u2, u3, u4, u5;
        p.evalCurrentsAndPartials(vp, vg2, vk, pt.vg1, a, b, u0, u1, u2, u3, u4, u5);
        return std::pair{a, b};
    };
    const double h = 1e-4;
    const auto [ipP, ig2P] = currents(pt.vp + h, pt.vg2, pt.vk);
    const auto [ipM, ig2M] = currents(pt.vp - h, pt.vg2, pt.vk);
    const auto [ipS, ig2S] = currents(pt.vp, pt.vg2 + h, pt.vk);
    const auto [ipSm, ig2Sm] = currents(pt.vp, pt.vg2 - h, pt.vk);
    const auto [ipK, ig2K] = currents(pt.vp, pt.vg2, pt.vk + h);
    const auto [ipKm, ig2Km] = currents(pt.vp, pt.vg2, pt.vk - h);
    const double scale = std::max({std::fabs(dIpDvp), std::fabs(dIpDvg2), std::fabs(dIpDvk), 1e-9});
    const double tol = 1e-4 * scale;
    EXPECT_NEAR(dIpDvp, (ipP - ipM) / (2 * h), tol);
    EXPECT_NEAR(dIpDvg2, (ipS - ipSm) / (2 * h), tol);
    EXPECT_NEAR(dIpDvk, (ipK - ipKm) / (2 * h), tol);
    EXPECT_NEAR(dIg2Dvp, (ig2P - ig2M) / (2 * h), tol);
    EXPECT_NEAR(dIg2Dvg2, (ig2S - ig2Sm) / (2 * h), tol);
    EXPECT_NEAR(dIg2Dvk, (ig2K - ig2Km) / (2 * h), tol);
    EXPECT_GE(ip, 0.0);
    EXPECT_GE(ig2, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    OperatingRegions, PentodePartials,
    ::testing::Values(TubePoint{105.0, 119.0, 2.4, 0.0},     // quiescent
                      TubePoint{40.0, 110.0, 2.0, -1.0},     // plate near the knee
                      TubePoint{8.0, 100.0, 3.0, 1.0},       // plate bottomed out, grid conducting
                      TubePoint{200.0, 150.0, 1.0, -6.0},    // near cut-off
                      TubePoint{120.0, 6.0, 2.0, 0.0},       // collapsed screen
                      TubePoint{60.0, 90.0, 5.0, 5.5}));     // strong grid conduction

TEST(PentodeStageEF86, SolverSatisfiesTheCircuitEquationsUnderDrive) {
    // At these levels every sample converges; a wrong Jacobian or residual
    // shows up as a sample that does not.
    for (double amplitude : {0.5, 5.0, 10.0}) {
        PentodeStageEF86 p = preparedPentode();
        const long n = test::runningInCi() ? 20000 : 96000;
        for (long i = 0; i < n; ++i) {
            const PentodeStageEF86 before = p;
            p.processSample(test::sineAt(amplitude, 1000.0, kRate, i));
            ASSERT_LT(circuitResiduals(before, p).worst(), 2e-9) << "amplitude " << amplitude << " sample " << i;
        }
    }
}

// Small-signal gain around the stage's present state: the difference of two
// copies, one probed with a small sine and one left silent, cancels the
// transient of the state itself.
double incrementalGain(const PentodeStageEF86& state) {
    PentodeStageEF86 probed = state;
    PentodeStageEF86 silent = state;
    double peak = 0.0;
    for (long i = 0; i < 960; ++i) {
        const double d = probed.processSample(test::sineAt(0.05, 5000.0, kRate, i)) - silent.processSample(0.0);
        if (i >= 480) peak = std::max(peak, std::fabs(d));
    }
    return peak / 0.05;
}

TEST(PentodeStageEF86, ScreenSagsUnderSustainedDriveAndLowersGain) {
    const double freshGain = incrementalGain(preparedPentode());
    for (double amplitude : {5.0, 8.0, 10.0}) {
        PentodeStageEF86 p = preparedPentode();
        const double quiescentScreen = p.screenVolts;
        double earlyScreen = 0.0;
        // Whole cycles, so the drive ends at a zero crossing.
        const long n = static_cast<long>(0.5 * kRate);
        for (long i = 0; i < n; ++i) {
            p.processSample(test::sineAt(amplitude, 1000.0, kRate, i));
            if (i == static_cast<long>(0.02 * kRate)) earlyScreen = p.screenVolts;
        }
        // The 330 k / 2.2 uF screen supply falls over a fraction of a second.
        EXPECT_LT(earlyScreen, quiescentScreen) << amplitude;
        EXPECT_LT(p.screenVolts, earlyScreen - 10.0) << amplitude;
        EXPECT_GT(p.screenVolts, 5.0) << amplitude;
        EXPECT_LT(incrementalGain(p), 0.8 * freshGain) << amplitude;
    }
}

TEST(PentodeStageEF86, HeavyDriveStaysWithinSolverBounds) {
    // At 20 V the screen collapses to the solver floor and Newton may stop
    // early; the state must still stay inside its ranges.
    PentodeStageEF86 p = preparedPentode();
    const long n = test::runningInCi() ? 48000 : 192000;
    for (long i = 0; i < n; ++i) {
        const double y = p.processSample(test::sineAt(20.0, 1000.0, kRate, i));
        ASSERT_TRUE(std::isfinite(y));
        ASSERT_GE(p.plateVolts, 0.3);
        ASSERT_LE(p.plateVolts, 270.0);
        ASSERT_GE(p.screenVolts, 5.0);
        ASSERT_LE(p.screenVolts, 260.0);
        ASSERT_GE(p.cathodeVolts, 0.0);
        ASSERT_LE(p.cathodeVolts, 55.0);
        ASSERT_LT(std::fabs(y), 5.0);
    }
    EXPECT_LT(p.screenVolts, 20.0);
}

TEST(PentodeStageEF86, ResetRestoresTheOperatingPointAfterDrive) {
    PentodeStageEF86 p = preparedPentode();
    const PentodeStageEF86 fresh = p;
    for (long i = 0; i < 20000; ++i) p.processSample(test::sineAt(30.0, 300.0, kRate, i));
    p.reset();
    EXPECT_EQ(p.plateVolts, fresh.plateVolts);
    EXPECT_EQ(p.screenVolts, fresh.screenVolts);
    EXPECT_EQ(p.cathodeVolts, fresh.cathodeVolts);
    EXPECT_EQ(p.couplingY, 0.0);
    EXPECT_FALSE(p.predictorReady);
    EXPECT_EQ(p.prevGridVolts, 0.0);
    EXPECT_EQ(p.processSample(0.0), 0.0);
}

// Starting each solve from the last Jacobian rather than from the linear
// extrapolation saves Newton steps but must land on the same solution, to
// within what the residual tolerance leaves open (about 1e-4 V on the
// lightly loaded plate, far less on the heavily bypassed screen and cathode).
TEST(PentodeStageEF86, PredictedStartConvergesToTheSameSolution) {
    struct Case {
        double amplitude;
        double hz;
    };
    for (const Case c : {Case{0.01, 1000.0}, Case{1.0, 220.0}, Case{8.0, 110.0}, Case{3.0, 6000.0}}) {
        PentodeStageEF86 predicted = preparedPentode();
        PentodeStageEF86 extrapolated = preparedPentode();
        bool usedPredictor = false;
        for (long i = 0; i < 40000; ++i) {
            const double x = test::sineAt(c.amplitude, c.hz, kRate, i) + test::sineAt(0.1 * c.amplitude, 3.3 * c.hz, kRate, i);
            usedPredictor = usedPredictor || predicted.predictorReady;
            predicted.processSample(x);
            extrapolated.predictorReady = false;
            extrapolated.processSample(x);
            ASSERT_NEAR(predicted.plateVolts, extrapolated.plateVolts, 5e-4) << c.amplitude << " " << i;
            ASSERT_NEAR(predicted.screenVolts, extrapolated.screenVolts, 5e-5) << c.amplitude << " " << i;
            ASSERT_NEAR(predicted.cathodeVolts, extrapolated.cathodeVolts, 1e-6) << c.amplitude << " " << i;
        }
        EXPECT_TRUE(usedPredictor) << c.amplitude;
    }
}

}  // namespace
}  // namespace varnholt::dsp
