/*
 * Compares the tank's processing kernels across instruction sets: the two mode passes, the chirp
 * chain and the 4 x 4 solve, each alone, and then the whole tank. For the passes, random blocks
 * and states go through two kernel tables, with separate output arrays so that both see the same
 * input. Baseline is the reference for the wide variants within a tolerance, while AVX-512 must
 * equal AVX2 bit for bit nearly everywhere. Chains and tanks carry state from sample to sample, so
 * those tests keep one instance per variant and feed both the same signal. Kernels the processor
 * cannot run are skipped or left out of the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dsp/models/tank/ir_spectrum_auto_fitter.h"
#include "dsp/models/tank/tank_mode_kernels.h"
#include "tests/dsp/models/tank/tank_test_support.h"

namespace varnholt::dsp {
namespace {

using tank_test::makeTank;
using tank_test::Tank;

// Random coefficient blocks and state for all four bands.
struct KernelArrays {
    // The modes form four bands of 256. Mode i lives in block i / kTankKernelBlock at lane i %
    // kTankKernelBlock, while q, v, strike, bow and injection are flat arrays indexed by i.
    static constexpr int kN = 1024;
    static constexpr int kBlocks = kN / kTankKernelBlock;
    std::vector<float> q, v, strike, bow, injection;
    std::vector<TankModeBlock> blocks;
    // The injection array and the blocks get their size here because the loop below writes them by
    // index. The same seed gives the same data, but adding or moving a draw changes all the values
    // that follow it.
    explicit KernelArrays(uint32_t seed) : injection(kN), blocks(kBlocks) {
        tank_test::Lcg rng;
        rng.s = seed;
        // Maps next(), which runs from -1 to 1, onto lo to hi. For uni(0.3, 1.0) a draw of 0 gives
        // 0.3 + 0.7 * 0.5 = 0.65.
        auto uni = [&](double lo, double hi) { return static_cast<float>(lo + (hi - lo) * 0.5 * (rng.next() + 1.0)); };
        auto fill = [&](std::vector<float>& a, double lo, double hi) {
            a.resize(kN);
            for (float& x : a) x = uni(lo, hi);
        };
        fill(q, -1e-3, 1e-3);
        fill(v, -1.0, 1.0);
        fill(strike, -0.25, 0.25);
        fill(bow, -0.5, 0.5);
        for (int i = 0; i < kN; ++i) {
            TankModeBlock& x = blocks[i / kTankKernelBlock];
            const int k = i % kTankKernelBlock;
            x.invDiag[k] = uni(0.3, 1.0);
            x.stiffness[k] = uni(0.05, 40.0);
            x.tension[k] = uni(0.0, 2.0);
            // Modes 0 to 255 are band 0, which takes no injection.
            injection[i] = i < 256 ? 0.0f : uni(-0.2, 0.2);
            x.driveMid[k] = uni(-16.0, 16.0);
            x.driveSide[k] = uni(-20.0, 20.0);
            // The blocks hold injection times invDiag ready-made, while pass 2 also receives the
            // plain injection array. The two must stay consistent, so this line has to follow both
            // draws.
            x.injectionD[k] = injection[i] * x.invDiag[k];
            x.pickupL[k] = uni(-1.0, 1.0);
            x.pickupR[k] = uni(-1.0, 1.0);
        }
    }

    // D c q per mode, as the first pass leaves it for the second.
    std::vector<float> tensionDisplacement() const {
        std::vector<float> dcq(kN);
        for (int i = 0; i < kN; ++i) {
            const TankModeBlock& b = blocks[i / kTankKernelBlock];
            dcq[i] = b.invDiag[i % kTankKernelBlock] * b.tension[i % kTankKernelBlock] * q[i];
        }
        return dcq;
    }
};

// The caller passes the scale instead of having it taken from a and b, so a result that nearly
// cancels to zero is judged by the size of its terms. A NaN on either side makes the comparison
// false and so fails the check.
bool relClose(double a, double b, double scale, double tol) { return std::fabs(a - b) <= tol * scale; }

bool isaSupported(TankKernelIsa isa) {
    switch (isa) {
        case TankKernelIsa::Baseline: return true;
        case TankKernelIsa::Avx2Fma: return cpuSupportsAvx2Fma();
        case TankKernelIsa::Avx512: return cpuSupportsAvx512();
    }
    // Reached only by a value that matches none of the cases above.
    return false;
}

// Baseline is supported everywhere, so the list is never empty and loops over it test at least one
// kernel.
std::vector<TankKernelIsa> supportedIsas() {
    std::vector<TankKernelIsa> isas;
    for (TankKernelIsa isa : {TankKernelIsa::Baseline, TankKernelIsa::Avx2Fma, TankKernelIsa::Avx512}) {
        if (isaSupported(isa)) isas.push_back(isa);
    }
    return isas;
}

// Covers just the two wide sets this suite is instantiated with. GoogleTest allows only letters,
// digits and underscores in these names, so there is no hyphen.
std::string isaName(const ::testing::TestParamInfo<TankKernelIsa>& i) {
    return i.param == TankKernelIsa::Avx512 ? "avx512" : "avx2fma";
}

class TankWideKernels : public ::testing::TestWithParam<TankKernelIsa> {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running at all. Executing the kernels on a
        // processor without the instructions would end the whole test program with an illegal
        // instruction.
        if (!isaSupported(GetParam())) GTEST_SKIP() << "this processor lacks the instruction set";
    }
};

TEST_P(TankWideKernels, WideAndBaselineVariantsAgree) {
    const TankModeKernels& base = tankModeKernels(TankKernelIsa::Baseline);
    const TankModeKernels& wide = tankModeKernels(GetParam());
    // If the lookup fell back to the baseline table, the test would compare a table with itself
    // and pass.
    ASSERT_NE(&base, &wide);
    KernelArrays k(99u);
    constexpr int kN = KernelArrays::kN;
    const float h = 0.5f / 96000.0f;
    // The three indices are on/off switches that pick one of eight compiled forms of pass 1. All
    // eight are run, since each could go wrong by itself.
    for (int side = 0; side < 2; ++side) {
        for (int strike = 0; strike < 2; ++strike) {
            for (int bow = 0; bow < 2; ++bow) {
                std::vector<float> pa(kN), pb(kN), da(kN), db(kN);
                const TankDrive drive{k.strike.data(), k.bow.data(), 48, 0.7f * h, -0.4f * h, 300.0f * h, 5.0f * h};
                TankPass1Args a{k.blocks.data(), k.q.data(), k.v.data(), pa.data(), da.data(), drive, 0, 4};
                TankPass1Sums sa{}, sb{};
                base.pass1[side][strike][bow](a, sa);
                // Only the output pointers move to the second pair of arrays. The inputs and the
                // drive stay the same, and pa and da keep the baseline's results for the
                // comparison.
                a.predicted = pb.data();
                a.tensionDisp = db.data();
                wide.pass1[side][strike][bow](a, sb);
                double scale = 0.0;
                // A prediction may lie close to zero, so errors are measured against the largest
                // one in the array and not against each value.
                for (float p : pa) scale = std::max(scale, static_cast<double>(std::fabs(p)));
                for (int i = 0; i < kN; ++i) {
                    ASSERT_TRUE(relClose(pa[i], pb[i], scale, 1e-5)) << i;
                    // This output is the product D c q with no addition in it, so a fused
                    // multiply-add has nothing to round differently and the bits must agree.
                    ASSERT_EQ(da[i], db[i]) << i;
                }
                for (int b = 0; b < 4; ++b) {
                    EXPECT_TRUE(relClose(sa.s1[b], sb.s1[b], std::fabs(sa.s1[b]), 1e-5)) << b;
                    // The extra 1e-3 keeps the tolerance above zero when the sum itself is zero or
                    // close to it.
                    EXPECT_TRUE(relClose(sa.s3[b], sb.s3[b], std::fabs(sa.s3[b]) + 1e-3, 1e-4)) << b;
                    if (b == 0) continue;  // band 0 has no injection sums
                    // The injection weights have both signs and s2 may largely cancel, so the size
                    // of s1 is added to the scale.
                    EXPECT_TRUE(relClose(sa.s2[b], sb.s2[b], std::fabs(sa.s1[b]) + std::fabs(sa.s2[b]), 1e-5)) << b;
                    EXPECT_TRUE(relClose(sa.s4[b], sb.s4[b], std::fabs(sa.s4[b]) + 1e-3, 1e-4)) << b;
                }
            }
        }
    }
    const std::vector<float> dcq = k.tensionDisplacement();
    for (int reanchor = 0; reanchor < 2; ++reanchor) {
        // Pass 2 updates displacement and velocity in place. Each kernel therefore starts from its
        // own copy, and k.q and k.v remain intact for the next round.
        std::vector<float> qa = k.q, va = k.v, qb = k.q, vb = k.v;
        TankPass2Args a{k.blocks.data(), k.injection.data(), qa.data(), va.data(), k.v.data(), dcq.data(),
                        {0.05f, 0.01f, -0.03f, 0.2f}, {0.0f, -0.02f, 0.04f, 0.01f}, 1.0f / 48000.0f};
        TankPass2Sums sa{}, sb{};
        base.pass2[reanchor](a, sa);
        a.displacement = qb.data();
        a.velocity = vb.data();
        wide.pass2[reanchor](a, sb);
        for (int i = 0; i < kN; ++i) {
            // The scales are the ranges the data was drawn from: 1e-3 for displacement and 1 for
            // velocity. A displacement may thus differ by 1e-8.
            ASSERT_TRUE(relClose(qa[i], qb[i], 1e-3, 1e-5)) << i;
            ASSERT_TRUE(relClose(va[i], vb[i], 1.0, 1e-5)) << i;
        }
        for (int b = 0; b < 4; ++b) {
            // These scales are fixed numbers, so the limits are absolute: 1e-4 for the outputs,
            // 1e-8 for ec and 1e-6 for ew.
            EXPECT_TRUE(relClose(sa.left[b], sb.left[b], 10.0, 1e-5)) << b;
            EXPECT_TRUE(relClose(sa.right[b], sb.right[b], 10.0, 1e-5)) << b;
            EXPECT_TRUE(relClose(sa.ec[b], sb.ec[b], 1e-4, 1e-4)) << b;
            EXPECT_TRUE(relClose(sa.ew[b], sb.ew[b], 1e-2, 1e-4)) << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Isas, TankWideKernels, ::testing::Values(TankKernelIsa::Avx2Fma, TankKernelIsa::Avx512),
                         isaName);

// The 16-wide passes do per mode what the paired 8-wide passes do, and keep
// their accumulators per half: the same bits everywhere except S4 of pass 1,
// which the 8-wide build accumulates over both blocks of a pair in one chain.
// A bow count that ends inside a pair must leave the odd block's modes alone.
TEST(TankKernels, Avx512MatchesAvx2) {
    if (!cpuSupportsAvx512()) GTEST_SKIP() << "no AVX-512 on this processor";
    const TankModeKernels& narrow = tankModeKernels(TankKernelIsa::Avx2Fma);
    const TankModeKernels& wide = tankModeKernels(TankKernelIsa::Avx512);
    ASSERT_NE(&narrow, &wide);
    KernelArrays k(7u);
    constexpr int kN = KernelArrays::kN;
    const float h = 0.5f / 48000.0f;
    // With 16 modes to a pair of blocks, 8 and 40 end in the middle of a pair (40 = 2 * 16 + 8),
    // while 48 and 256 end on a pair boundary. The first two show whether the wide kernel bows
    // eight modes too many.
    for (int bowCount : {8, 40, 48, 256}) {
        for (int side = 0; side < 2; ++side) {
            for (int strike = 0; strike < 2; ++strike) {
                for (int bow = 0; bow < 2; ++bow) {
                    SCOPED_TRACE(::testing::Message() << "bowCount " << bowCount << " side " << side << " strike "
                                                      << strike << " bow " << bow);
                    std::vector<float> pa(kN), pb(kN), da(kN), db(kN);
                    const TankDrive drive{k.strike.data(), k.bow.data(), bowCount, 0.3f * h, 0.8f * h, -200.0f * h,
                                          9.0f * h};
                    TankPass1Args a{k.blocks.data(), k.q.data(), k.v.data(), pa.data(), da.data(), drive, 0, 4};
                    TankPass1Sums sa{}, sb{};
                    narrow.pass1[side][strike][bow](a, sa);
                    a.predicted = pb.data();
                    a.tensionDisp = db.data();
                    wide.pass1[side][strike][bow](a, sb);
                    for (int i = 0; i < kN; ++i) {
                        ASSERT_EQ(pa[i], pb[i]) << i;
                        ASSERT_EQ(da[i], db[i]) << i;
                    }
                    for (int b = 0; b < 4; ++b) {
                        EXPECT_EQ(sa.s1[b], sb.s1[b]) << b;
                        EXPECT_EQ(sa.s2[b], sb.s2[b]) << b;
                        EXPECT_EQ(sa.s3[b], sb.s3[b]) << b;
                        // s4 is the one sum the two builds add up in a different order, so it
                        // alone gets a tolerance.
                        EXPECT_TRUE(relClose(sa.s4[b], sb.s4[b], std::fabs(sa.s4[b]) + 1e-3, 1e-5)) << b;
                    }
                }
            }
        }
    }
    const std::vector<float> dcq = k.tensionDisplacement();
    for (int reanchor = 0; reanchor < 2; ++reanchor) {
        std::vector<float> qa = k.q, va = k.v, qb = k.q, vb = k.v;
        TankPass2Args a{k.blocks.data(), k.injection.data(), qa.data(), va.data(), k.v.data(), dcq.data(),
                        {-0.02f, 0.03f, 0.1f, -0.2f}, {0.0f, 0.05f, -0.01f, 0.03f}, 1.0f / 96000.0f};
        TankPass2Sums sa{}, sb{};
        narrow.pass2[reanchor](a, sa);
        a.displacement = qb.data();
        a.velocity = vb.data();
        wide.pass2[reanchor](a, sb);
        // Compares the whole vectors, so one differing bit pattern that changes a value is enough
        // to stop the test, and so is a NaN.
        ASSERT_EQ(qa, qb);
        ASSERT_EQ(va, vb);
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(sa.left[b], sb.left[b]) << b;
            EXPECT_EQ(sa.right[b], sb.right[b]) << b;
            EXPECT_EQ(sa.ec[b], sb.ec[b]) << b;
            EXPECT_EQ(sa.ew[b], sb.ew[b]) << b;
        }
    }
}

// The kernels' grouped chirp chain against the chain's own section-by-section
// form, on every instruction set.
TEST(TankKernels, ChirpKernelMatchesTheChain) {
    const std::vector<TankKernelIsa> isas = supportedIsas();
    const double chirp[4] = {-0.85, -0.74, -0.58, -0.36};
    for (TankKernelIsa isa : isas) {
        auto ref = std::make_unique<QuadDispersiveChirpChain160>();
        auto ker = std::make_unique<QuadDispersiveChirpChain160>();
        ref->configureSections(chirp);
        ker->configureSections(chirp);
        // The pointers lead into ker itself, so each kernel call advances that chain's state. ref
        // needs to be a separate object, otherwise every sample would be filtered twice.
        const TankChirpArgs args{&ker->sectionC1[0][0], &ker->sectionC2[0][0], &ker->groupC1[0][0][0],
                                 &ker->stateS1[0][0], &ker->stateS2[0][0]};
        tank_test::Lcg rng;
        double peak = 0.0, worst = 0.0;
        for (int n = 0; n < 4000; ++n) {
            float a[4], b[4];
            // A burst of 64 noise samples is followed by 3936 of silence. The long tail depends on
            // the recursive state alone, where small rounding differences have time to grow.
            for (int l = 0; l < 4; ++l) a[l] = b[l] = static_cast<float>(n < 64 ? rng.next() : 0.0);
            ref->processLanes(a);
            tankModeKernels(isa).chirp(args, b);
            for (int l = 0; l < 4; ++l) {
                peak = std::max(peak, static_cast<double>(std::fabs(a[l])));
                worst = std::max(worst, static_cast<double>(std::fabs(a[l] - b[l])));
            }
        }
        // A chain that put out nothing would satisfy the next check with no difference at all, so
        // a real output level is required first.
        EXPECT_GT(peak, 0.05);
        EXPECT_LT(worst, 1e-5 * peak) << static_cast<int>(isa);
    }
}

// The AVX-512 chirp kernel takes a group of four sections per vector and
// builds the sections' inputs by a lane shift; per section and lane it does
// the 8-wide form's operations, so both chains stay equal bit for bit, in
// their outputs and in every state, through an impulse and its ringing.
TEST(TankKernels, Avx512ChirpMatchesAvx2BitForBit) {
    if (!cpuSupportsAvx512()) GTEST_SKIP() << "no AVX-512 on this processor";
    const TankModeKernels& narrow = tankModeKernels(TankKernelIsa::Avx2Fma);
    const TankModeKernels& wide = tankModeKernels(TankKernelIsa::Avx512);
    const double chirp[4] = {-0.85, -0.74, -0.58, -0.36};
    auto a = std::make_unique<QuadDispersiveChirpChain160>();
    auto b = std::make_unique<QuadDispersiveChirpChain160>();
    a->configureSections(chirp);
    b->configureSections(chirp);
    // Passes each two- or three-dimensional table as a pointer to its first element. The struct
    // owns nothing and is valid only as long as the chain it points into.
    const auto argsOf = [](QuadDispersiveChirpChain160& c) {
        return TankChirpArgs{&c.sectionC1[0][0], &c.sectionC2[0][0], &c.groupC1[0][0][0], &c.stateS1[0][0],
                             &c.stateS2[0][0]};
    };
    tank_test::Lcg rng;
    for (int n = 0; n < 600; ++n) {
        float la[4], lb[4];
        // Distinct lanes, so that a lane mixed into another would show.
        for (int l = 0; l < 4; ++l) la[l] = lb[l] = static_cast<float>(n < 32 ? rng.next() * (l + 1) : 0.0);
        narrow.chirp(argsOf(*a), la);
        wide.chirp(argsOf(*b), lb);
        for (int l = 0; l < 4; ++l) ASSERT_EQ(la[l], lb[l]) << "sample " << n << " lane " << l;
    }
    // Comparing the states as well catches a difference that has not yet reached the output after
    // 600 samples.
    for (int k = 0; k < QuadDispersiveChirpChain160::kSections; ++k) {
        for (int l = 0; l < 4; ++l) {
            ASSERT_EQ(a->stateS1[k][l], b->stateS1[k][l]) << k << " " << l;
            ASSERT_EQ(a->stateS2[k][l], b->stateS2[k][l]) << k << " " << l;
        }
    }
}

// The tank's closed-form solve of its 4 x 4 system against the Cholesky solve
// of the fitter: the same solution on every system the tank can form (the
// identity plus a positive semi-definite part, from tiny to large), and the
// same refusals, leaving the solution untouched.
struct SolveCase {
    // m holds the full symmetric matrix. solvable says whether both solvers must accept it, which
    // they do only if it is positive definite.
    const char* name;
    double m[4][4];
    bool solvable;
};

class TankSymmetricSolve : public ::testing::TestWithParam<SolveCase> {};

TEST_P(TankSymmetricSolve, MatchesTheCholeskySolve) {
    const SolveCase& c = GetParam();
    double lower[10];
    for (int r = 0; r < 4; ++r) {
        // Packs the lower triangle row by row into ten values: element (2, 1) goes to 2 * 3 / 2 +
        // 1 = 4 and (3, 3) to 9. The kernel gets this form, the fitter the full matrix.
        for (int k = 0; k <= r; ++k) lower[r * (r + 1) / 2 + k] = c.m[r][k];
    }
    const double rhs[4] = {0.3, -1.2, 2.5, 0.7};
    // The nines are markers: a refused system must leave them in place.
    double want[4] = {9, 9, 9, 9};
    // Checks the reference solver first. Were it to misjudge a case, comparing the kernels with
    // want would mean nothing.
    ASSERT_EQ(IrSpectrumAutoFitter::solveSpd4x4(c.m, rhs, want), c.solvable);
    for (TankKernelIsa isa : supportedIsas()) {
        double y[4] = {9, 9, 9, 9};
        EXPECT_EQ(tankModeKernels(isa).solve(lower, rhs, y), c.solvable) << static_cast<int>(isa);
        if (!c.solvable) {
            for (double v : y) EXPECT_EQ(v, 9.0);
            continue;
        }
        // Both solves are backward stable: a small residual, and solutions
        // that agree to within the conditioning (at most the norm of M here,
        // whose eigenvalues are all at least 1).
        double norm = 0.0, scale = 0.0, residual = 0.0;
        for (int r = 0; r < 4; ++r) {
            double row = 0.0, my = 0.0;
            for (int k = 0; k < 4; ++k) {
                row += std::fabs(c.m[r][k]);
                my += c.m[r][k] * y[k];
            }
            // The largest sum of absolute values in a row is the infinity norm of M, which the
            // limits below grow with.
            norm = std::max(norm, row);
            scale = std::max(scale, std::fabs(want[r]));
            residual = std::max(residual, std::fabs(my - rhs[r]));
        }
        // The limit follows the size of the terms: M times the solution, plus 3 to cover the
        // right-hand side, whose largest entry is 2.5.
        EXPECT_LT(residual, 1e-14 * (norm * scale + 3.0)) << static_cast<int>(isa);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(y[i], want[i], 1e-14 * norm * scale) << i << " isa " << static_cast<int>(isa);
        }
    }
}

// I + g g' + h h' with g, h scaled: what the cascade's outer products give.
constexpr SolveCase identityPlus(const char* name, double s) {
    // Adding outer products to the identity cannot push an eigenvalue below 1, so these systems
    // are solvable for any moderate s. With s = 1e-3 the last diagonal element is 1 + 1.73e-6, and
    // with s = 300 the second is 1 + 330 * 330 + 60 * 60 = 112501.
    const double g[4] = {0.3 * s, 1.1 * s, -0.4 * s, 0.2 * s};
    const double h[4] = {0.05 * s, -0.2 * s, 0.7 * s, 1.3 * s};
    SolveCase c{name, {}, true};
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) c.m[r][k] = (r == k ? 1.0 : 0.0) + g[r] * g[k] + h[r] * h[k];
    }
    return c;
}

// The refused systems fail at different stages of the elimination. Two have a first pivot of 0 or
// -1, and two look fine until the last pivot, which becomes 1 - 1 * 1 = 0 or 1 - 2 * 2 = -3. The
// NaN case needs a test that asks for a positive pivot, because asking whether the pivot is zero
// or less is false for NaN.
INSTANTIATE_TEST_SUITE_P(
    Systems, TankSymmetricSolve,
    ::testing::Values(identityPlus("near_identity", 1e-3), identityPlus("moderate", 1.0),
                      identityPlus("strong_cascade", 300.0),
                      SolveCase{"general_spd", {{4, 1, 0.5, 0.2}, {1, 3, 0.3, 0.1}, {0.5, 0.3, 2, 0.4}, {0.2, 0.1, 0.4, 1.5}}, true},
                      SolveCase{"zero_leading", {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, false},
                      SolveCase{"negative_leading", {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, false},
                      SolveCase{"singular_late", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 1}}, false},
                      SolveCase{"negative_late_pivot", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 2}, {0, 0, 2, 1}}, false},
                      SolveCase{"nan", {{1, 0, 0, 0}, {0, NAN, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, false}),
    [](const ::testing::TestParamInfo<SolveCase>& i) { return std::string(i.param.name); });

class TankIsaAgreement : public ::testing::TestWithParam<std::tuple<TankTopology, TankKernelIsa>> {};

TEST_P(TankIsaAgreement, WholeTankMatchesWithinFloatRounding) {
    const auto [topology, isa] = GetParam();
    if (!isaSupported(isa)) GTEST_SKIP() << "this processor lacks the instruction set";
    auto base = makeTank(topology);
    auto wide = makeTank(topology);
    // A tank starts on the widest set available, so the reference must be moved to Baseline
    // explicitly. Otherwise both tanks could run the same kernels.
    ASSERT_TRUE(base->selectKernelIsa(TankKernelIsa::Baseline));
    ASSERT_TRUE(wide->selectKernelIsa(isa));
    EXPECT_EQ(base->kernelIsa(), TankKernelIsa::Baseline);
    EXPECT_EQ(wide->kernelIsa(), isa);
    // Both tanks receive the same gestures in the same order, a crash and two bows, so strike and
    // bow terms take part in the comparison.
    for (Tank* t : {base.get(), wide.get()}) {
        tank_test::crash(*t, 1.1);
        tank_test::bow(*t, true, 0.2, 0.3);
        tank_test::bow(*t, true, 0.6, 0.7);
    }
    tank_test::Lcg rng;
    double peak = 0.0, worst = 0.0;
    for (int n = 0; n < 6000; ++n) {
        // Each input is drawn once and given to both tanks. Drawing inside the two calls would
        // feed them different signals.
        const double m = 0.3 * rng.next();
        const double s = 0.1 * rng.next();
        double lb, rb, lw, rw;
        base->processSampleMidSide(m, s, 40.0, lb, rb);
        wide->processSampleMidSide(m, s, 40.0, lw, rw);
        peak = std::max({peak, std::fabs(lb), std::fabs(rb)});
        worst = std::max({worst, std::fabs(lb - lw), std::fabs(rb - rw)});
    }
    EXPECT_GT(peak, 1e-3);
    // The limit is looser than for single kernels, because rounding differences stay in the state
    // and carry on through 6000 samples.
    EXPECT_LT(worst, 1e-4 * peak);
    std::printf("baseline vs %s: peak %.4g, largest difference %.3g\n",
                isa == TankKernelIsa::Avx512 ? "AVX-512" : "AVX2", peak, worst);
}

INSTANTIATE_TEST_SUITE_P(Topologies, TankIsaAgreement,
                         ::testing::Combine(::testing::Values(TankTopology::HelicalSpring, TankTopology::SteelPlate),
                                            ::testing::Values(TankKernelIsa::Avx2Fma, TankKernelIsa::Avx512)));

TEST(TankKernels, BaselineCanAlwaysBeForced) {
    auto t = makeTank(TankTopology::SteelPlate);
    EXPECT_TRUE(t->selectKernelIsa(TankKernelIsa::Baseline));
    EXPECT_EQ(t->kernelIsa(), TankKernelIsa::Baseline);
    // The return value has to match what the processor offers. On a machine with these sets the
    // tank really changes kernels here, which is why it is put back to Baseline before the refusal
    // is tested.
    EXPECT_EQ(t->selectKernelIsa(TankKernelIsa::Avx2Fma), cpuSupportsAvx2Fma());
    EXPECT_EQ(t->selectKernelIsa(TankKernelIsa::Avx512), cpuSupportsAvx512());
    // A refused instruction set leaves the tank on the one it had.
    EXPECT_TRUE(t->selectKernelIsa(TankKernelIsa::Baseline));
    // The cast makes a value outside the named instruction sets, so the refusal can be tested on
    // any processor, even one that supports them all.
    EXPECT_EQ(t->selectKernelIsa(static_cast<TankKernelIsa>(7)), false);
    EXPECT_EQ(t->kernelIsa(), TankKernelIsa::Baseline);
    // AVX-512 implies the AVX2/FMA kernels can run too.
    EXPECT_TRUE(!cpuSupportsAvx512() || cpuSupportsAvx2Fma());
    // The widest set has to be asked for first: a processor with AVX-512 also passes the AVX2 test
    // and would otherwise end up on the narrower kernels.
    EXPECT_EQ(bestTankKernelIsa(), cpuSupportsAvx512()    ? TankKernelIsa::Avx512
                                   : cpuSupportsAvx2Fma() ? TankKernelIsa::Avx2Fma
                                                          : TankKernelIsa::Baseline);
    // A fresh tank picks the widest kernel available.
    EXPECT_EQ(makeTank(TankTopology::SteelPlate)->kernelIsa(), bestTankKernelIsa());
}

}  // namespace
}  // namespace varnholt::dsp
