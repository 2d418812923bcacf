#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/models/tank/tank_mode_kernels.h"
#include "tests/dsp/models/tank/tank_test_support.h"

namespace varnholt::dsp {
namespace {

using tank_test::makeTank;
using tank_test::Tank;

struct KernelArrays {
    static constexpr int kN = 256;
    std::vector<float> q, v, w2, c, w, d, mid, side, strike, bow, pl, pr;
    explicit KernelArrays(uint32_t seed) {
        tank_test::Lcg rng;
        rng.s = seed;
        auto fill = [&](std::vector<float>& a, double lo, double hi) {
            a.resize(kN);
            for (float& x : a) x = static_cast<float>(lo + (hi - lo) * 0.5 * (rng.next() + 1.0));
        };
        fill(q, -1e-3, 1e-3);
        fill(v, -1.0, 1.0);
        fill(w2, 1e4, 8e9);
        fill(c, 0.0, 2.0);
        fill(w, -0.2, 0.2);
        fill(d, 0.3, 1.0);
        fill(mid, -16.0, 16.0);
        fill(side, -20.0, 20.0);
        fill(strike, -0.25, 0.25);
        fill(bow, -0.5, 0.5);
        fill(pl, -1.0, 1.0);
        fill(pr, -1.0, 1.0);
    }
};

bool relClose(double a, double b, double scale, double tol) { return std::fabs(a - b) <= tol * scale; }

TEST(TankKernels, WideAndBaselineVariantsAgree) {
    if (!cpuSupportsAvx2Fma()) GTEST_SKIP() << "no AVX2/FMA on this processor";
    const TankModeKernels& base = tankModeKernels(TankKernelIsa::Baseline);
    const TankModeKernels& wide = tankModeKernels(TankKernelIsa::Avx2Fma);
    ASSERT_NE(&base, &wide);
    KernelArrays k(99u);
    for (int side = 0; side < 2; ++side) {
        for (int strike = 0; strike < 2; ++strike) {
            for (int bow = 0; bow < 2; ++bow) {
                for (int inject = 0; inject < 2; ++inject) {
                    std::vector<float> pa(KernelArrays::kN), pb(KernelArrays::kN);
                    TankPass1Args a{k.q.data(), k.v.data(), k.w2.data(), k.c.data(), k.w.data(), k.d.data(),
                                    k.mid.data(), k.side.data(), k.strike.data(), k.bow.data(), pa.data(),
                                    KernelArrays::kN, 48, 0.7f, -0.4f, 300.0f, 5.0f, 1.0f / 96000.0f, 20.0f, -3.0f};
                    TankPass1Sums sa{}, sb{};
                    base.pass1[side][strike][bow][inject](a, sa);
                    a.predicted = pb.data();
                    wide.pass1[side][strike][bow][inject](a, sb);
                    double scale = 0.0;
                    for (float p : pa) scale = std::max(scale, static_cast<double>(std::fabs(p)));
                    for (int i = 0; i < KernelArrays::kN; ++i) ASSERT_TRUE(relClose(pa[i], pb[i], scale, 1e-5)) << i;
                    EXPECT_TRUE(relClose(sa.s1, sb.s1, std::fabs(sa.s1), 1e-5));
                    EXPECT_TRUE(relClose(sa.s2, sb.s2, std::fabs(sa.s1) + std::fabs(sa.s2), 1e-5));
                    EXPECT_TRUE(relClose(sa.s3, sb.s3, std::fabs(sa.s3) + 1e-3, 1e-4));
                    EXPECT_TRUE(relClose(sa.s4, sb.s4, std::fabs(sa.s4) + 1e-3, 1e-4));
                }
            }
        }
    }
    for (int reanchor = 0; reanchor < 2; ++reanchor) {
        for (int inject = 0; inject < 2; ++inject) {
            std::vector<float> qa = k.q, va = k.v, qb = k.q, vb = k.v;
            TankPass2Args a{qa.data(), va.data(), k.v.data(), k.d.data(), k.c.data(), k.w.data(),
                            k.pl.data(), k.pr.data(), KernelArrays::kN, 0.05f, -0.02f, 1.0f / 48000.0f};
            TankPass2Sums sa{}, sb{};
            base.pass2[reanchor][inject](a, sa);
            a.displacement = qb.data();
            a.velocity = vb.data();
            wide.pass2[reanchor][inject](a, sb);
            for (int i = 0; i < KernelArrays::kN; ++i) {
                ASSERT_TRUE(relClose(qa[i], qb[i], 1e-3, 1e-5)) << i;
                ASSERT_TRUE(relClose(va[i], vb[i], 1.0, 1e-5)) << i;
            }
            EXPECT_TRUE(relClose(sa.left, sb.left, 10.0, 1e-5));
            EXPECT_TRUE(relClose(sa.right, sb.right, 10.0, 1e-5));
            EXPECT_TRUE(relClose(sa.ec, sb.ec, 1e-4, 1e-4));
            EXPECT_TRUE(relClose(sa.ew, sb.ew, 1e-2, 1e-4));
        }
    }
}

class TankIsaAgreement : public ::testing::TestWithParam<TankTopology> {};

TEST_P(TankIsaAgreement, WholeTankMatchesWithinFloatRounding) {
    if (!cpuSupportsAvx2Fma()) GTEST_SKIP() << "no AVX2/FMA on this processor";
    auto base = makeTank(GetParam());
    auto wide = makeTank(GetParam());
    ASSERT_TRUE(base->selectKernelIsa(TankKernelIsa::Baseline));
    ASSERT_TRUE(wide->selectKernelIsa(TankKernelIsa::Avx2Fma));
    EXPECT_EQ(base->kernelIsa(), TankKernelIsa::Baseline);
    EXPECT_EQ(wide->kernelIsa(), TankKernelIsa::Avx2Fma);
    for (Tank* t : {base.get(), wide.get()}) {
        tank_test::crash(*t, 1.1);
        tank_test::bow(*t, true, 0.2, 0.3);
        tank_test::bow(*t, true, 0.6, 0.7);
    }
    tank_test::Lcg rng;
    double peak = 0.0, worst = 0.0;
    for (int n = 0; n < 6000; ++n) {
        const double m = 0.3 * rng.next();
        const double s = 0.1 * rng.next();
        double lb, rb, lw, rw;
        base->processSampleMidSide(m, s, 40.0, lb, rb);
        wide->processSampleMidSide(m, s, 40.0, lw, rw);
        peak = std::max({peak, std::fabs(lb), std::fabs(rb)});
        worst = std::max({worst, std::fabs(lb - lw), std::fabs(rb - rw)});
    }
    EXPECT_GT(peak, 1e-3);
    EXPECT_LT(worst, 1e-4 * peak);
    std::printf("baseline vs AVX2: peak %.4g, largest difference %.3g\n", peak, worst);
}

INSTANTIATE_TEST_SUITE_P(Topologies, TankIsaAgreement,
                         ::testing::Values(TankTopology::HelicalSpring, TankTopology::SteelPlate));

TEST(TankKernels, BaselineCanAlwaysBeForced) {
    auto t = makeTank(TankTopology::SteelPlate);
    EXPECT_TRUE(t->selectKernelIsa(TankKernelIsa::Baseline));
    EXPECT_EQ(t->kernelIsa(), TankKernelIsa::Baseline);
    EXPECT_EQ(t->selectKernelIsa(TankKernelIsa::Avx2Fma), cpuSupportsAvx2Fma());
    EXPECT_EQ(bestTankKernelIsa(), cpuSupportsAvx2Fma() ? TankKernelIsa::Avx2Fma : TankKernelIsa::Baseline);
    // A fresh tank picks the widest kernel available.
    EXPECT_EQ(makeTank(TankTopology::SteelPlate)->kernelIsa(), bestTankKernelIsa());
}

}  // namespace
}  // namespace varnholt::dsp
