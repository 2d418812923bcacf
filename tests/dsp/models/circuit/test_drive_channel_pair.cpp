// Both channels as the two lanes of one vector must give what each channel
// gives on its own: bit for bit on the baseline kernel (the lanes run the
// scalar operations in the scalar order), to rounding on AVX2/FMA. A lane
// that reads the other's state, a state field left out of the load or store,
// or a lane whose Newton loop stops with the other's shows as a mismatch.
#include "dsp/models/circuit/drive_channel_pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "tests/dsp/models/circuit/circuit_test_signals.h"

namespace varnholt::dsp {
namespace {

using circuit_isa::KernelIsa;

constexpr double kRate = 192000.0;

// Music-like material, a hard-driven passage, steps into grid conduction,
// silence and a few non-finite samples; the right side is another mix, so
// the lanes' solvers need different iteration counts.
std::vector<double> stream(bool right) {
    std::vector<double> x;
    std::mt19937 rng(right ? 23 : 7);
    std::normal_distribution<double> noise(0.0, 0.05);
    const double f = right ? 1.37 : 1.0;
    for (long i = 0; i < 12000; ++i)
        x.push_back(test::sineAt(0.6, 220.0 * f, kRate, i) + test::sineAt(0.2, 1870.0 / f, kRate, i) + noise(rng));
    for (long i = 0; i < 12000; ++i)
        x.push_back(test::sineAt(right ? 8.0 : 30.0, 110.0 * f, kRate, i) + test::sineAt(6.0, 2500.0, kRate, i));
    for (long i = 0; i < 3000; ++i) x.push_back((i / (right ? 300 : 500)) % 2 == 0 ? 12.0 : -9.0);
    for (long i = 0; i < 3000; ++i) x.push_back(0.0);
    x[right ? 20001 : 20500] = std::numeric_limits<double>::quiet_NaN();
    x[right ? 25000 : 25003] = std::numeric_limits<double>::infinity();
    return x;
}

MultiTopologyDriveChannel prepared(int32_t circuit, double rate) {
    MultiTopologyDriveChannel ch;
    ch.selectCircuit(circuit);
    ch.prepare(rate);
    return ch;
}

struct PairCase {
    int32_t circuit;
    double rate;
    double iron;
    // Every this many blocks the left channel alone runs one block, as the
    // tank path drives only the mid; 0 never.
    int leftAloneEvery;
};

class DriveChannelPair : public ::testing::TestWithParam<KernelIsa> {
   protected:
    void SetUp() override {
        if (GetParam() == KernelIsa::Avx2Fma && !circuit_isa::avx2FmaSupported()) GTEST_SKIP() << "no AVX2/FMA";
        circuit_isa::selectKernelIsa(GetParam());
    }
    void TearDown() override {
        circuit_isa::selectKernelIsa(circuit_isa::avx2FmaSupported() ? KernelIsa::Avx2Fma : KernelIsa::Baseline);
    }
};

TEST_P(DriveChannelPair, EachLaneGivesWhatItsChannelGivesAlone) {
    const bool exact = GetParam() == KernelIsa::Baseline;
    const std::vector<PairCase> cases = {
        {0, kRate, 700.0, 0}, {1, kRate, 700.0, 0}, {2, kRate, 700.0, 0},
        {0, kRate, 1410.0, 5}, {1, kRate, 1410.0, 5}, {2, kRate, 1410.0, 5},
        // Below the lift sections' rate.
        {1, 48000.0, 900.0, 3}, {0, 96000.0, 900.0, 0},
    };
    const std::vector<double> inL = stream(false);
    const std::vector<double> inR = stream(true);
    for (const PairCase& c : cases) {
        const std::string name = "circuit " + std::to_string(c.circuit) + " rate " + std::to_string(c.rate);
        MultiTopologyDriveChannel left = prepared(c.circuit, c.rate);
        MultiTopologyDriveChannel right = prepared(c.circuit, c.rate);
        MultiTopologyDriveChannel refL = left;
        MultiTopologyDriveChannel refR = right;
        double worst = 0.0;
        double peak = 0.0;
        std::size_t i = 0;
        // Block lengths as the engine uses them, and odd ones.
        const int lengths[] = {4, 4, 2, 1, 4, 3, 4};
        for (int block = 0; i < inL.size(); ++block) {
            const int n = static_cast<int>(std::min<std::size_t>(lengths[block % 7], inL.size() - i));
            double yL[4], yR[4];
            if (c.leftAloneEvery > 0 && block % c.leftAloneEvery == 0) {
                // The right channel stands still meanwhile.
                for (int k = 0; k < n; ++k) {
                    const double y = left.processOversampledSample(inL[i + k], c.iron);
                    const double want = refL.processOversampledSample(inL[i + k], c.iron);
                    if (exact) {
                        ASSERT_EQ(y, want) << name << " sample " << i + k;
                    }
                    worst = std::max(worst, std::fabs(y - want));
                }
                i += static_cast<std::size_t>(n);
                continue;
            }
            processDriveChannelPair(left, right, &inL[i], &inR[i], yL, yR, n, c.iron);
            for (int k = 0; k < n; ++k) {
                const double wantL = refL.processOversampledSample(inL[i + k], c.iron);
                const double wantR = refR.processOversampledSample(inR[i + k], c.iron);
                ASSERT_TRUE(std::isfinite(yL[k]) && std::isfinite(yR[k])) << name << " sample " << i + k;
                peak = std::max({peak, std::fabs(wantL), std::fabs(wantR)});
                if (exact) {
                    ASSERT_EQ(yL[k], wantL) << name << " left sample " << i + k;
                    ASSERT_EQ(yR[k], wantR) << name << " right sample " << i + k;
                }
                worst = std::max({worst, std::fabs(yL[k] - wantL), std::fabs(yR[k] - wantR)});
            }
            i += static_cast<std::size_t>(n);
        }
        ASSERT_GT(peak, 0.0) << name;
        EXPECT_LT(worst, 1e-7 * peak) << name;
        // The state stored back is each channel's own.
        EXPECT_NEAR(left.transformer.core.displayB, refL.transformer.core.displayB, 1e-6) << name;
        EXPECT_NEAR(right.transformer.core.displayH, refR.transformer.core.displayH, 1e-6) << name;
        if (exact) {
            EXPECT_EQ(left.transformer.core.displayB, refL.transformer.core.displayB) << name;
            EXPECT_EQ(right.transformer.core.displayH, refR.transformer.core.displayH) << name;
            EXPECT_EQ(left.transformer.core.magnetization, refL.transformer.core.magnetization) << name;
            EXPECT_EQ(right.triode.plateVolts, refR.triode.plateVolts) << name;
            EXPECT_EQ(right.pentode.screenVolts, refR.pentode.screenVolts) << name;
            EXPECT_EQ(left.diodeBridge.nodeVolts, refL.diodeBridge.nodeVolts) << name;
        }
    }
}

// Channels set up differently still each give their own result, and so do
// two channels on a circuit number that has no stage.
TEST_P(DriveChannelPair, ChannelsSetUpDifferentlyRunEachOnItsOwn) {
    const std::vector<double> inL = stream(false);
    const std::vector<double> inR = stream(true);
    struct Mismatch {
        int32_t circuitL, circuitR;
        double rateL, rateR;
    };
    for (const Mismatch& m : {Mismatch{0, 2, kRate, kRate}, Mismatch{1, 1, kRate, 96000.0},
                              Mismatch{7, 1, kRate, kRate}, Mismatch{7, 7, kRate, kRate}}) {
        MultiTopologyDriveChannel left = prepared(m.circuitL, m.rateL);
        MultiTopologyDriveChannel right = prepared(m.circuitR, m.rateR);
        MultiTopologyDriveChannel refL = left;
        MultiTopologyDriveChannel refR = right;
        for (std::size_t i = 0; i + 4 <= 8000; i += 4) {
            double yL[4], yR[4];
            processDriveChannelPair(left, right, &inL[i], &inR[i], yL, yR, 4, 1000.0);
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(yL[k], refL.processOversampledSample(inL[i + k], 1000.0)) << m.circuitL;
                ASSERT_EQ(yR[k], refR.processOversampledSample(inR[i + k], 1000.0)) << m.circuitR;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, DriveChannelPair, ::testing::Values(KernelIsa::Baseline, KernelIsa::Avx2Fma),
                         [](const auto& info) { return info.param == KernelIsa::Baseline ? "baseline" : "avx2fma"; });

}  // namespace
}  // namespace varnholt::dsp
