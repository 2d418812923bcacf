/*
 * Checks the fits that turn reference decay and delay measurements into an acoustic profile, for
 * the plate and, at two sample rates, for the spring. Their expected results are fixed numbers, so
 * a change in the fitting steps shows up here. The damping fit also runs on made-up bands, and the
 * 4x4 solver is tried alone with good and bad matrices.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "dsp/models/tank/ir_spectrum_auto_fitter.h"
#include "dsp/models/tank/reference_measurements.h"

namespace varnholt::dsp {
namespace {

TEST(IrSpectrumAutoFitter, PlateFitEndsAtLowerDispersionBound) {
    const FittedAcousticProfile p = IrSpectrumAutoFitter::fit1957SteelPlateReference();
    // Exact equality fits here, because a search stopped by its bound returns the bound itself and
    // not a nearby value.
    EXPECT_DOUBLE_EQ(p.dispersion, 15.0);
    EXPECT_NEAR(p.delayFitError, 0.042, 5e-4);
    EXPECT_NEAR(p.dampConst, 1.4415, 5e-4);
    EXPECT_NEAR(p.dampInvFreq, 0.3861, 5e-4);
    EXPECT_NEAR(p.dampLinear, 0.4733, 5e-4);
    EXPECT_NEAR(p.dampQuadratic, 0.0689, 5e-4);
    EXPECT_NEAR(p.t60FitError, 0.018, 5e-4);
    // The plate fit leaves the spring-only fields at their starting values.
    EXPECT_DOUBLE_EQ(p.chirp[0], -0.85);
    EXPECT_DOUBLE_EQ(p.echoDelaySeconds[1], 0.0325);
}

struct SpringCase {
    double rate;
    std::array<double, 4> chirp;
    double baseDelayMs;
};

class IrSpectrumSpringFit : public ::testing::TestWithParam<SpringCase> {};

TEST_P(IrSpectrumSpringFit, ChirpAndEchoDelays) {
    const SpringCase c = GetParam();
    const FittedAcousticProfile p = IrSpectrumAutoFitter::fitHelicalSpringReference(c.rate);
    EXPECT_NEAR(p.dampConst, 2.1764, 5e-4);
    EXPECT_NEAR(p.dampInvFreq, 0.3362, 5e-4);
    EXPECT_DOUBLE_EQ(p.dampLinear, 0.0);  // held at its floor
    EXPECT_NEAR(p.dampQuadratic, 0.4210, 5e-4);
    EXPECT_NEAR(p.t60FitError, 0.041, 5e-4);
    EXPECT_DOUBLE_EQ(p.dispersion, 4250.0);
    // The chirp iteration has not converged after its fixed count, so only
    // a few decimals are meaningful.
    for (int g = 0; g < 4; ++g) EXPECT_NEAR(p.chirp[g], c.chirp[g], 5e-4) << g;
    // The two echoes sit at 0.94 and 1.07 times one base delay, so dividing by 0.94 recovers it.
    // At 48 kHz the base of 28.1 ms gives 26.4 ms and 30.1 ms, the values the next test expects.
    const double baseMs = p.echoDelaySeconds[0] * 1000.0 / 0.94;
    EXPECT_NEAR(baseMs, c.baseDelayMs, 0.1);
    EXPECT_NEAR(p.echoDelaySeconds[1] / p.echoDelaySeconds[0], 1.07 / 0.94, 1e-12);
    EXPECT_NEAR(p.delayFitError, 0.006, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Rates, IrSpectrumSpringFit,
                         ::testing::Values(SpringCase{48000.0, {-0.868, -0.846, -0.823, -0.627}, 28.1},
                                           SpringCase{96000.0, {-0.932, -0.920, -0.907, -0.792}, 28.2}));

TEST(IrSpectrumAutoFitter, SpringEchoDelaysAt48k) {
    const FittedAcousticProfile p = IrSpectrumAutoFitter::fitHelicalSpringReference(48000.0);
    EXPECT_NEAR(p.echoDelaySeconds[0], 0.0264, 1e-4);
    EXPECT_NEAR(p.echoDelaySeconds[1], 0.0301, 1e-4);
}

TEST(IrSpectrumAutoFitter, DampingFitRecoversAnExactCurve) {
    // Decay times generated from a known curve are matched with no error.
    const double c[4] = {1.2, 0.5, 0.3, 0.04};
    std::array<BandMeasurement, 8> data{};
    const double freqs[8] = {50, 120, 300, 700, 1500, 3000, 6000, 11000};
    for (int j = 0; j < 8; ++j) {
        const double f = freqs[j];
        // An amplitude decay rate becomes a 60 dB time through ln(1000), as 60 dB is a ratio of
        // 1000. At 1500 Hz the terms are 1.2 + 0.033 + 0.45 + 0.09 = 1.773, so the band decays in
        // 6.908 / 1.773 = 3.90 s.
        const double sigma = c[0] + c[1] * 100.0 / f + c[2] * f / 1000.0 + c[3] * (f / 1000.0) * (f / 1000.0);
        data[j] = {f, std::log(1000.0) / sigma, 0.0};
    }
    FittedAcousticProfile p;
    IrSpectrumAutoFitter::fitDampingCurveLeastSquares(data, p);
    EXPECT_NEAR(p.dampConst, c[0], 1e-6);
    EXPECT_NEAR(p.dampInvFreq, c[1], 1e-6);
    EXPECT_NEAR(p.dampLinear, c[2], 1e-6);
    EXPECT_NEAR(p.dampQuadratic, c[3], 1e-6);
    EXPECT_LT(p.t60FitError, 1e-6);
}

TEST(IrSpectrumAutoFitter, DampingFitKeepsFloors) {
    // Decay that grows with frequency asks for negative coefficients; the fit
    // must hold them at their floors and stay finite.
    std::array<BandMeasurement, 4> data{{{100, 0.5, 0}, {1000, 2.0, 0}, {4000, 6.0, 0}, {9000, 9.0, 0}}};
    FittedAcousticProfile p;
    IrSpectrumAutoFitter::fitDampingCurveLeastSquares(data, p);
    // A constant term of at least 0.02, with the other three not negative, keeps the decay rate
    // positive at every frequency, so no fitted decay time goes beyond 6.908 / 0.02 = 345 s.
    EXPECT_GE(p.dampConst, 0.02);
    EXPECT_GE(p.dampInvFreq, 0.0);
    EXPECT_GE(p.dampLinear, 0.0);
    EXPECT_GE(p.dampQuadratic, 0.0);
    EXPECT_TRUE(std::isfinite(p.t60FitError));
    EXPECT_GT(p.t60FitError, 0.1);
}

TEST(IrSpectrumAutoFitter, SolveSpd4x4SolvesASymmetricSystem) {
    // Each diagonal entry exceeds the sum of the others in its row, so the matrix is positive
    // definite. The right side is built from the wanted answer; its first entry is 4 - 2 + 0.25 +
    // 0.6 = 2.85.
    const double m[4][4] = {{4, 1, 0.5, 0.2}, {1, 3, 0.3, 0.1}, {0.5, 0.3, 2, 0.4}, {0.2, 0.1, 0.4, 1.5}};
    const double want[4] = {1.0, -2.0, 0.5, 3.0};
    double rhs[4] = {};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) rhs[i] += m[i][j] * want[j];
    }
    double x[4] = {};
    ASSERT_TRUE(IrSpectrumAutoFitter::solveSpd4x4(m, rhs, x));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], want[i], 1e-12);
}

TEST(IrSpectrumAutoFitter, SolveSpd4x4ReadsOnlyTheLowerTriangle) {
    // The 99s would spoil the result if the solver read anything above the diagonal.
    double m[4][4] = {{4, 99, 99, 99}, {1, 3, 99, 99}, {0.5, 0.3, 2, 99}, {0.2, 0.1, 0.4, 1.5}};
    const double rhs[4] = {1, 2, 3, 4};
    double x[4] = {};
    ASSERT_TRUE(IrSpectrumAutoFitter::solveSpd4x4(m, rhs, x));
    // Check against the symmetric matrix built from the lower triangle.
    for (int i = 0; i < 4; ++i) {
        double s = 0.0;
        for (int j = 0; j < 4; ++j) s += (j <= i ? m[i][j] : m[j][i]) * x[j];
        EXPECT_NEAR(s, rhs[i], 1e-12);
    }
}

struct BadMatrixCase {
    const char* name;
    double m[4][4];
};

class IrSpectrumSolveSpdFailure : public ::testing::TestWithParam<BadMatrixCase> {};

TEST_P(IrSpectrumSolveSpdFailure, ReturnsFalseAndLeavesSolution) {
    const BadMatrixCase& c = GetParam();
    const double rhs[4] = {1, 1, 1, 1};
    // Marker values: a failed solve must not leave a partial result in x.
    double x[4] = {7, 7, 7, 7};
    EXPECT_FALSE(IrSpectrumAutoFitter::solveSpd4x4(c.m, rhs, x));
    for (double v : x) EXPECT_EQ(v, 7.0);
}

// A positive-definite factorisation needs each pivot above zero. singular_late passes three pivots
// and fails only at the last, 1 - 1 * 1 = 0. The nan case needs a check that rejects NaN, for
// which a plain pivot <= 0 is false.
INSTANTIATE_TEST_SUITE_P(
    Matrices, IrSpectrumSolveSpdFailure,
    ::testing::Values(BadMatrixCase{"zero_leading", {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
                      BadMatrixCase{"negative_leading", {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
                      BadMatrixCase{"singular_late", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}}},
                      BadMatrixCase{"nan", {{1, 0, 0, 0}, {0, NAN, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}),
    [](const ::testing::TestParamInfo<BadMatrixCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace varnholt::dsp
