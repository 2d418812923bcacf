// The tank's per-sample step against a plain double-precision transcription
// of it: the cascade force of the old z inside the predicted velocities, the
// auxiliary system solved for the change of z by Cholesky, then the corrected
// step. The tank folds the old z's force into the solve and solves in closed
// form; a slip in that algebra (a sign, a missing half, the wrong band's
// coefficients) shows as a difference of the cascade's order, far above float
// rounding, once the tension is strong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/models/tank/ir_spectrum_auto_fitter.h"
#include "tests/dsp/models/tank/tank_test_support.h"

namespace varnholt::dsp {
namespace {

using tank_test::makeTank;
using tank_test::Tank;

// Double-precision state and the tank's own tables.
struct ReferenceStep {
    // The loops below walk four bands of 256 modes, so the vectors must hold 1024 entries.
    static constexpr int kN = Tank::kModes;
    // Tables, time step and frozen flag are read from the live tank at each step, so the tank must
    // outlive this object. Only q, v, z, the coefficients and the counter are its own.
    const Tank& t;
    std::vector<double> q, v;
    double z[4] = {};
    // Differs from the tension of every case, so the first call to process fills a and b.
    double cachedTension = -1.0;
    // Row k belongs to z[k] and the column to a band. a scales the force that grows with
    // displacement, b the fixed injection pattern; b is non-zero only on its diagonal.
    double a[4][4] = {}, b[4][4] = {};
    int counter = 0;

    // Takes a snapshot of the tank's motion, so build it after the displacements are seeded and
    // before the first sample. The counter is copied too, so that both sides re-anchor z on the
    // same samples.
    explicit ReferenceStep(const Tank& tank) : t(tank), q(kN), v(kN) {
        for (int i = 0; i < kN; ++i) {
            q[i] = tank.modeDisplacement[i];
            v[i] = tank.modeVelocity[i];
        }
        std::copy(tank.cascadeZ, tank.cascadeZ + 4, z);
        counter = tank.sampleCounter;
    }

    void process(double mid, double side, double tension, double& left, double& right) {
        if (std::fabs(tension - cachedTension) > 1e-4) {
            cachedTension = tension;
            const double s = std::max(tension, 0.0);
            // Negative tension counts as 0, and at 0 both scales vanish and the cascade is off. At
            // 120, mu is sqrt(240) = 15.49 and beta is sqrt(120) = 10.95, so a[1][0] becomes 280 *
            // 15.49 = 4338 and b[1][1] becomes 16 * 10.95 = 175.
            const double mu = s > 1e-12 ? std::sqrt(2.0 * s) : 0.0;
            const double beta = s > 1e-12 ? std::sqrt(s) : 0.0;
            const double rows[4][4] = {{1, 1, 1, 1}, {280, 25, 0, 0}, {65, 85, 12, 0}, {25, 35, 22, 4}};
            const double diag[4] = {0, 16, 38, 88};
            for (int k = 0; k < 4; ++k) {
                for (int c = 0; c < 4; ++c) {
                    a[k][c] = rows[k][c] * mu;
                    b[k][c] = k == c ? diag[k] * beta : 0.0;
                }
            }
        }
        const double T = t.timeStep;
        const double h = 0.5 * T;
        std::vector<double> p(kN);
        double s1[4] = {}, s2[4] = {}, s3[4] = {}, s4[4] = {};
        for (int band = 0; band < 4; ++band) {
            // Collects the old z into two factors for the band: f multiplies each mode's weighted
            // displacement, g its injection weight.
            double f = 0.0, g = 0.0;
            for (int k = 0; k < 4; ++k) {
                f += a[k][band] * z[k];
                g += b[k][band] * z[k];
            }
            for (int i = 256 * band; i < 256 * (band + 1); ++i) {
                const double d = t.invDiag[i], c = t.tensionWeight[i], w = t.bandInjection[i];
                const double force = mid * t.driveMid[i] + side * t.driveSide[i];
                // Frozen, the tank's stiffness is the one its rounded D implies.
                const double w2 = t.frozen ? (1.0 - d) / (h * h * d) : t.modeOmegaSq[i];
                // Velocity at the middle of the step if z kept its old value. The frozen stiffness
                // above inverts d = 1 / (1 + h * h * w2): for d = 0.8, h * h * w2 is 0.2 / 0.8 =
                // 0.25.
                p[i] = d * (v[i] - h * (w2 * q[i] + f * c * q[i] + g * w - force));
                // These four sums are all the solve needs from the band's 256 modes. s1 and s2 go
                // into the matrix, s3 and s4 into the right-hand side.
                s1[band] += d * c * q[i] * c * q[i];
                s2[band] += w * d * c * q[i];
                s3[band] += p[i] * c * q[i];
                s4[band] += w * p[i];
            }
        }
        double m[4][4] = {}, r[4] = {};
        // Starting from the identity keeps the system solvable when the coefficients are 0: then m
        // stays the identity and r stays 0.
        for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
        for (int band = 0; band < 4; ++band) {
            double av[4], ev[4] = {};
            for (int k = 0; k < 4; ++k) av[k] = h * a[k][band];
            // Only one entry is set, because b is diagonal: a band's injection acts through the z
            // of the same index.
            ev[band] = h * b[band][band];
            for (int i = 0; i < 4; ++i) {
                r[i] += s3[band] * av[i] + s4[band] * ev[i];
                for (int j = 0; j < 4; ++j) {
                    m[i][j] += s1[band] * av[i] * av[j] + s2[band] * (av[i] * ev[j] + ev[i] * av[j]) +
                               t.bandInjectionEnergy[band] * ev[i] * ev[j];
                }
            }
        }
        double x[4] = {};
        // x is half the change of z over the step. Without tension it stays 0, and a failed solve
        // sets it back to 0, so the step then falls back to the predicted velocities and z does
        // not move.
        if (cachedTension > 1e-12 && !IrSpectrumAutoFitter::solveSpd4x4(m, r, x)) x[0] = x[1] = x[2] = x[3] = 0.0;
        // Every 16th step re-anchors. While frozen, the short circuit also keeps the counter from
        // advancing, so the count resumes where it stood.
        const bool reanchor = !t.frozen && (++counter & 15) == 0;
        double sumL = 0.0, sumR = 0.0, ec[4] = {}, ew[4] = {};
        for (int band = 0; band < 4; ++band) {
            double lambda = 0.0;
            // Turns the solved x back into the band's two force factors, the same roles f and g
            // had for the old z.
            for (int k = 0; k < 4; ++k) lambda += h * a[k][band] * x[k];
            const double nu = h * b[band][band] * x[band];
            for (int i = 256 * band; i < 256 * (band + 1); ++i) {
                const double d = t.invDiag[i], c = t.tensionWeight[i], w = t.bandInjection[i];
                // The corrected mid-step velocity. It needs the old q, so it must be computed
                // before q moves.
                const double u = p[i] - d * (lambda * c * q[i] + nu * w);
                q[i] += T * u;
                // u is the mean of the old and new velocity, so the new one is 2u - v: with v =
                // 1.0 and u = 0.9 it becomes 0.8.
                v[i] = 2.0 * u - v[i];
                sumL += u * t.pickupL[i];
                sumR += u * t.pickupR[i];
                // Summed from the q just updated, so that the re-anchoring target belongs to the
                // end of the step, like the z it corrects.
                ec[band] += c * q[i] * q[i];
                ew[band] += w * q[i];
            }
        }
        for (int k = 0; k < 4; ++k) z[k] += 2.0 * x[k];
        if (reanchor) {
            for (int k = 0; k < 4; ++k) {
                double target = 0.0;
                // The value of z that the displacements themselves imply. z is otherwise only
                // accumulated step by step and could drift from it; the pull closes 0.4 percent of
                // the gap, so a gap of 1.0 shrinks to 0.996.
                for (int band = 0; band < 4; ++band) target += 0.5 * a[k][band] * ec[band] + b[k][band] * ew[band];
                z[k] += 0.004 * (target - z[k]);
            }
        }
        left = 0.16 * sumL;
        right = 0.16 * sumR;
    }
};

struct StepCase {
    const char* name;
    double rate;
    double tension;
    double drive;    // loudness of the noise bursts
    double struck;   // starting displacement of the 64 lowest modes
    bool frozen;
    int samples;     // short enough that float and double runs have not drifted apart
};

class TankStepReference : public ::testing::TestWithParam<StepCase> {};

TEST_P(TankStepReference, FollowsTheDirectFormOfTheStep) {
    const StepCase c = GetParam();
    for (TankKernelIsa isa : {TankKernelIsa::Baseline, TankKernelIsa::Avx2Fma}) {
        auto tank = makeTank(TankTopology::SteelPlate, c.rate, 1.2, 0.3);
        // A kernel that cannot be selected on this machine is skipped without a failure.
        if (!tank->selectKernelIsa(isa)) continue;
        // Created anew for each kernel, so both see the same displacements and the same noise.
        tank_test::Lcg rng;
        if (c.frozen) {
            tank->frozen = true;
            tank->refreshPrecomputedDiagonal();
        }
        for (int i = 0; i < 64; ++i) tank->modeDisplacement[i] = static_cast<float>(c.struck * rng.next());
        ReferenceStep ref(*tank);
        // The same run without the cascade: the cascade's share of the output.
        auto linear = makeTank(TankTopology::SteelPlate, c.rate, 1.2, 0.3);
        if (c.frozen) {
            linear->frozen = true;
            linear->refreshPrecomputedDiagonal();
        }
        std::copy(tank->modeDisplacement, tank->modeDisplacement + Tank::kModes, linear->modeDisplacement);
        double peak = 0.0, worst = 0.0, cascadeShare = 0.0, zPeak = 0.0, zWorst = 0.0;
        for (int n = 0; n < c.samples; ++n) {
            // Noise runs for the first 200 of every 1000 samples; in a run of 1500 that is 0 to
            // 199 and 1000 to 1199.
            const bool burst = n % 1000 < 200;
            const double mid = burst ? c.drive * rng.next() : 0.0;
            const double side = burst ? 0.3 * c.drive * rng.next() : 0.0;
            double l, r, lr, rr, ll, rl;
            tank->processSampleMidSide(mid, side, c.tension, l, r);
            // The reference gets the drive already rounded to float, so that this rounding does
            // not count as a difference between the two steps.
            ref.process(static_cast<float>(mid), static_cast<float>(side), c.tension, lr, rr);
            linear->processSampleMidSide(mid, side, 0.0, ll, rl);
            peak = std::max({peak, std::fabs(lr), std::fabs(rr)});
            worst = std::max({worst, std::fabs(l - lr), std::fabs(r - rr)});
            cascadeShare = std::max({cascadeShare, std::fabs(lr - ll), std::fabs(rr - rl)});
            for (int k = 0; k < 4; ++k) {
                zPeak = std::max(zPeak, std::fabs(ref.z[k]));
                zWorst = std::max(zWorst, std::fabs(tank->cascadeZ[k] - ref.z[k]));
            }
        }
        ASSERT_GT(peak, 0.0);
        // The comparison means something only where the cascade shapes the output.
        EXPECT_GT(cascadeShare, 1e-2 * peak) << static_cast<int>(isa);
        // The limit sits 100 times below the least cascade share accepted above. For a peak of 2.0
        // the cascade must contribute more than 0.02 and the two runs may differ by less than
        // 0.0002.
        EXPECT_LT(worst, 1e-4 * peak) << static_cast<int>(isa);
        EXPECT_LT(zWorst, 1e-3 * zPeak) << static_cast<int>(isa);
        std::printf("%s isa %d: peak %.4g, cascade %.3g, largest difference %.3g, z %.3g of %.3g\n", c.name,
                    static_cast<int>(isa), peak, cascadeShare, worst, zWorst, zPeak);
    }
}

// The frozen case has no drive, so its output comes from the struck modes alone.
INSTANTIATE_TEST_SUITE_P(Cases, TankStepReference,
                         ::testing::Values(StepCase{"struck_48k", 48000.0, 120.0, 2.0, 0.6, false, 1500},
                                           StepCase{"struck_96k", 96000.0, 120.0, 2.0, 0.6, false, 1500},
                                           StepCase{"frozen_48k", 48000.0, 120.0, 0.0, 1.0, true, 1500}),
                         [](const ::testing::TestParamInfo<StepCase>& i) { return std::string(i.param.name); });

// The single-band first pass keeps the cascade force of its own coefficients
// in the predicted velocities and the sums, as the direct form has it.
TEST(TankBandKernel, FollowsTheDirectFormInEveryBand) {
    auto t = makeTank(TankTopology::HelicalSpring, 48000.0, 2.0, 0.0);
    tank_test::Lcg rng;
    for (int i = 0; i < Tank::kModes; ++i) {
        t->modeDisplacement[i] = static_cast<float>(1e-2 * rng.next());
        t->modeVelocity[i] = static_cast<float>(rng.next());
        t->strikeShape[i] = static_cast<float>(0.2 * rng.next());
    }
    for (int i = 0; i < Tank::kBowModes; ++i) t->bowShape[i] = static_cast<float>(0.3 * rng.next());
    const float h = static_cast<float>(0.5 * t->timeStep);
    // f and g are handed in directly, so the kernel is tested with cascade forces of known size
    // and no solve is involved.
    const float mid = 0.7f, side = -0.3f, strike = 40.0f, bow = 2.5f, f = 900.0f, g = -35.0f;
    std::vector<float> scratch(Tank::kModes, 0.0f);
    for (int band = 0; band < 4; ++band) {
        double s1, s2, s3, s4;
        t->pass1BandKernel(256 * band, true, bow, true, strike, true, mid, side, h, f, g, scratch.data(), s1, s2, s3,
                           s4);
        double w1 = 0.0, w2 = 0.0, w3 = 0.0, w4 = 0.0, scale3 = 0.0, scale4 = 0.0, worstP = 0.0, peakP = 0.0;
        for (int i = 256 * band; i < 256 * (band + 1); ++i) {
            const double d = t->invDiag[i], c = t->tensionWeight[i], q = t->modeDisplacement[i];
            // Band 0 has no injection, matching the 0 at the head of the diagonal in
            // ReferenceStep. Its s2 and s4 must therefore be exactly 0, and g must not matter
            // there.
            const double w = band == 0 ? 0.0 : t->bandInjection[i];
            double force = mid * t->driveMid[i] + side * t->driveSide[i] + strike * t->strikeShape[i];
            if (band == 0 && i < Tank::kBowModes) force += bow * t->bowShape[i];
            const double p = d * (t->modeVelocity[i] -
                                  h * (t->modeOmegaSq[i] * q + f * c * q + (band == 0 ? 0.0 : g) * w - force));
            worstP = std::max(worstP, std::fabs(p - scratch[i]));
            peakP = std::max(peakP, std::fabs(p));
            w1 += d * c * q * c * q;
            w2 += w * d * c * q;
            w3 += p * c * q;
            w4 += w * p;
            // Terms of s3 and s4 can have either sign and cancel. Terms of 1000 and -999 add up to
            // 1 but carry the rounding of 1000, so the tolerance follows the sum of magnitudes.
            scale3 += std::fabs(p * c * q);
            scale4 += std::fabs(w * p);
        }
        EXPECT_LT(worstP, 1e-5 * peakP) << band;
        EXPECT_NEAR(s1, w1, 1e-5 * w1) << band;
        EXPECT_NEAR(s2, w2, 1e-5 * std::fabs(w1)) << band;
        EXPECT_NEAR(s3, w3, 1e-5 * scale3) << band;
        // In band 0 the scale is 0, and the tiny addend keeps the tolerance above zero.
        EXPECT_NEAR(s4, w4, 1e-5 * scale4 + 1e-300) << band;
        if (band == 0) {
            EXPECT_EQ(s2, 0.0);
            EXPECT_EQ(s4, 0.0);
        }
    }
}

}  // namespace
}  // namespace varnholt::dsp
